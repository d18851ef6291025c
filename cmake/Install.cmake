# Install rules and the Debian package: programs, desktop entry, icons, AppStream metainfo, man page.
# Included at the end of the top-level CMakeLists.txt, so the program targets exist by then if built.

include(GNUInstallDirs)

# The one place the desktop id lives: desktop entry, icon name and metainfo all derive from it.
set(VNTO_APP_ID "example.varnetto.Varnetto")
set(VNTO_RELEASE_DATE "2026-12-15")
# The maker, as the program's version information names it.
set(VNTO_VENDOR "${VNTO_DEFINITION_StringFileInfo_CompanyName}")
# Where the published screenshots (docs/*.png) are served from.
set(VNTO_SCREENSHOT_BASE "${VNTO_HOME_PAGE}docs/" CACHE STRING "Base address of the screenshots")

foreach(program varnetto vnto)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(_vnto_desktop_dir ${CMAKE_BINARY_DIR}/desktop)
configure_file(${CMAKE_SOURCE_DIR}/resources/desktop/varnetto.desktop.in
               ${_vnto_desktop_dir}/${VNTO_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/desktop/varnetto.metainfo.xml.in
               ${_vnto_desktop_dir}/${VNTO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_vnto_desktop_dir}/${VNTO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_vnto_desktop_dir}/${VNTO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the SVG for the scalable folder, and PNGs made from it for the fixed sizes.
set(_vnto_icon_svg ${CMAKE_SOURCE_DIR}/resources/icons/varnetto.svg)
set(_vnto_icon_pngs)
foreach(size 16 22 24 32 48 64 128 256)
  set(_png ${_vnto_desktop_dir}/icons/${size}x${size}/${VNTO_APP_ID}.png)
  file(MAKE_DIRECTORY ${_vnto_desktop_dir}/icons/${size}x${size})
  vnto_render_artwork(${_vnto_icon_svg} ${_png} ${size} ${size})
  list(APPEND _vnto_icon_pngs ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vnto_desktop_icons ALL DEPENDS ${_vnto_icon_pngs})
install(FILES ${_vnto_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VNTO_APP_ID}.svg)

# Folders and the Delphi project types the window opens, for file managers' "Open With".
configure_file(${CMAKE_SOURCE_DIR}/resources/desktop/varnetto.mime.xml.in
               ${_vnto_desktop_dir}/${VNTO_APP_ID}.xml @ONLY)
install(FILES ${_vnto_desktop_dir}/${VNTO_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

install(FILES ${CMAKE_SOURCE_DIR}/resources/completion/vnto
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Debian's documentation: a machine-readable copyright file and a changelog. The package's own
# name, not the project's, names the folder.
string(SUBSTRING "${VNTO_RELEASE_DATE}" 0 4 VNTO_RELEASE_YEAR)
set(VNTO_LICENSE_NAME "proprietary")
set(CPACK_PACKAGE_CONTACT "Varnetto maintainers <varnetto@varnetto.example>")
execute_process(COMMAND date -u -R -d "${VNTO_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE VNTO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _vnto_date_rc)
if(NOT _vnto_date_rc EQUAL 0)
  message(FATAL_ERROR "date cannot read the release date ${VNTO_RELEASE_DATE}")
endif()
set(_vnto_doc_dir ${CMAKE_BINARY_DIR}/doc)
configure_file(${CMAKE_SOURCE_DIR}/resources/package/copyright.in ${_vnto_doc_dir}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/package/changelog.in ${_vnto_doc_dir}/changelog @ONLY)

# Manual pages and the changelog go out compressed, without name or time stamp (gzip -9n), so
# the package is the same bytes from one build to the next.
find_program(VNTO_GZIP gzip REQUIRED)
set(_vnto_compressed)
foreach(source ${CMAKE_SOURCE_DIR}/docs/vnto.1 ${CMAKE_SOURCE_DIR}/docs/varnetto.1 ${_vnto_doc_dir}/changelog)
  get_filename_component(_name ${source} NAME)
  set(_gz ${_vnto_doc_dir}/${_name}.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${VNTO_GZIP} -9n -c ${source} > ${_gz}
    DEPENDS ${source} VERBATIM)
  list(APPEND _vnto_compressed ${_gz})
endforeach()
add_custom_target(vnto_compressed_docs ALL DEPENDS ${_vnto_compressed})
install(FILES ${_vnto_doc_dir}/vnto.1.gz ${_vnto_doc_dir}/varnetto.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_vnto_doc_dir}/copyright ${_vnto_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varnetto)

# Debian package: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME "varnetto")
set(CPACK_PACKAGE_VENDOR "${VNTO_VENDOR}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "source line counter: code, comment, mixed and empty lines")
# One line of the long description per line here: dpkg shows them as written, and Debian asks
# for lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Varnetto reads every source file of a folder tree, or the units of a
Delphi project, and sorts each line into code, comment, mixed or empty.
The window shows the totals, their shares and a per-file table that can
be saved as delimited text. The vnto command does the same from a
terminal.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VNTO_HOME_PAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Linked libraries (libc, libstdc++, the Qt libraries) come from dpkg-shlibdeps, with their
# versions; without it the Qt libraries are named plainly.
find_program(VNTO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VNTO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(_vnto_runtime_packages)
else()
  set(_vnto_runtime_packages libqt6core6 libqt6gui6 libqt6widgets6)
endif()

# Plugins are loaded at run time, so dpkg-shlibdeps cannot see them: name the packages that hold the
# window's X11 platform plugin and JPEG reader (the logos), as dpkg knows them on the build machine.
find_program(VNTO_DPKG_QUERY dpkg-query)
function(_vnto_owner_package file out)
  set(${out} "" PARENT_SCOPE)
  if(VNTO_DPKG_QUERY AND EXISTS "${file}")
    execute_process(COMMAND ${VNTO_DPKG_QUERY} -S "${file}"
                    OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND owner MATCHES "^([^:,]+)")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
  endif()
endfunction()
# A plugin in the package of a library the window links needs no second mention: dpkg-shlibdeps
# names that package already, with its version.
set(_vnto_linked_gui_package "")
if(VNTO_DPKG_SHLIBDEPS AND TARGET varnetto)
  get_target_property(_configs Qt6::Gui IMPORTED_CONFIGURATIONS)
  list(GET _configs 0 _config)
  get_target_property(_gui Qt6::Gui IMPORTED_LOCATION_${_config})
  _vnto_owner_package("${_gui}" _vnto_linked_gui_package)
endif()
set(_vnto_plugins)
if(TARGET varnetto)
  set(_vnto_plugins platforms/libqxcb.so imageformats/libqjpeg.so)
endif()
foreach(plugin ${_vnto_plugins})
  _vnto_owner_package(${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/${plugin} _package)
  if(_package AND NOT _package STREQUAL _vnto_linked_gui_package)
    list(APPEND _vnto_runtime_packages ${_package})
  endif()
endforeach()
list(REMOVE_DUPLICATES _vnto_runtime_packages)
list(JOIN _vnto_runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_GENERATOR "DEB")
include(CPack)
