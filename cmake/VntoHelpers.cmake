# Shared wiring for executables and tests, so each target states only what is its own.

# Sanitizer runtime settings for every test; leak reports from Qt's own one-time allocations are
# suppressed in one short, commented file. The window suites take their own race suppressions.
function(vnto_sanitizer_env out tsan_suppressions)
  set(${out}
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    # die_after_fork=0: tests start git through QProcess while threads of theirs exist.
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=${tsan_suppressions}"
    PARENT_SCOPE)
endfunction()
vnto_sanitizer_env(VNTO_SANITIZER_ENV "${CMAKE_SOURCE_DIR}/tests/tsan.supp")
vnto_sanitizer_env(VNTO_WINDOW_SANITIZER_ENV "${CMAKE_SOURCE_DIR}/tests/tsan-window.supp")

# Under Wine, the heap is checked at every call and a fault is reported rather than left to
# corrupt it; a suite whose run reports one fails, although Wine lets the program go on. The
# loader's errors stay on, so a program that cannot start says why.
function(vnto_wine_heap_checks test)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "WINEDEBUG=-all,err+module,warn+heap")
    set_property(TEST ${test} PROPERTY FAIL_REGULAR_EXPRESSION ":heap:")
  endif()
endfunction()

# Everything we link into a program or test binary (the version block among them).
function(vnto_executable_setup target)
  if(WIN32)
    # Windows programs keep their version (and icon) as resources, where the system looks.
    target_link_libraries(${target} PRIVATE vnto_version_resource)
  else()
    # An object library, so the linker keeps the block although no code refers to it.
    target_link_libraries(${target} PRIVATE vnto_version_block)
  endif()
endfunction()

# vnto_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [WINDOW])
# Widgets run under the offscreen platform unless the test sets QT_QPA_PLATFORM itself; WINDOW
# marks a suite of the window program, for its race suppressions.
# Suites whose fixtures are Linux's own file system or processes (FIFOs, sockets, links, file owners,
# names that differ only in case, file-size limits, an X server, bash): a Windows build keeps their
# targets out of "all" and labels them "linux", so the Wine run can leave them out by name.
set(VNTO_LINUX_ONLY_TESTS
  tst_foldersearch tst_ignorerules tst_projectparser tst_vnto tst_vnto_codebase tst_vnto_revision tst_hostileinput
  tst_mainwindow tst_mainwindow_screen tst_badinput tst_completion)

function(vnto_add_test)
  cmake_parse_arguments(T "WINDOW" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  set(sanitizer_env ${VNTO_SANITIZER_ENV})
  if(T_WINDOW)
    set(sanitizer_env ${VNTO_WINDOW_SANITIZER_ENV})
  endif()
  if(WIN32 AND T_NAME IN_LIST VNTO_LINUX_ONLY_TESTS)
    message(STATUS "${T_NAME}: left out of the Windows build (its fixtures need Linux's file system)")
    add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
    list(APPEND T_LABELS linux)
  else()
    add_executable(${T_NAME} ${T_SOURCES})
  endif()
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  vnto_executable_setup(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${sanitizer_env}"
    LABELS "${T_LABELS}"
    TIMEOUT 300)
  vnto_wine_heap_checks(${T_NAME})
endfunction()
