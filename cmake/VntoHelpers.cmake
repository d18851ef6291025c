# Shared wiring for executables and tests, so each target states only what is its own.

# Everything we link into a program or test binary (the version block among them).
function(vnto_executable_setup target)
  # An object library, so the linker keeps the block although no code refers to it.
  target_link_libraries(${target} PRIVATE vnto_version_block)
endfunction()

# vnto_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# Widgets run under the offscreen platform unless the test sets QT_QPA_PLATFORM itself.
function(vnto_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  vnto_executable_setup(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    LABELS "${T_LABELS}"
    TIMEOUT 300)
endfunction()
