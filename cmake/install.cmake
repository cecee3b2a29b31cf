# Installing the program and its companion by the usual conventions, and
# the zip of the console program for Windows.
include(GNUInstallDirs)

install(TARGETS Gauss-SlipV RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # Without the compilers' version notes, as Debian's own programs are
  # (a plain install would keep them; in the Debian package dh_strip takes
  # them out as well).
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Gauss-SlipV\" COMMAND_ERROR_IS_FATAL ANY)")
  # The companion (the reader, gsv-csv and gsv-plot) is a Python package of
  # its own (pyproject.toml), installed by pip or Debian's pybuild; only its
  # manual pages go here, beside the program's.
  find_program(GZIP gzip REQUIRED)
  # Manual pages compressed, as Debian keeps them.
  set(compressed_files "")
  foreach(page Gauss-SlipV gsv-plot gsv-csv)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
                       COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${compressed}
                       DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 VERBATIM)
    list(APPEND compressed_files ${compressed})
  endforeach()
  add_custom_target(compressed_documents ALL DEPENDS ${compressed_files})
  install(FILES ${compressed_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The licence as it stands (the Debian packages carry debian/copyright
  # instead).
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/gauss-slipv)
else()
  # The zip: the console program, a README and the licence texts: the
  # program's, and the notices of what the linker's map shows linked into
  # it (tools/windows-notices, which stops the build on an object whose
  # library's terms packaging/windows/notice-terms does not know).
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt readme)
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" readme "${readme}")
  # CR LF, as Windows editors expect.
  string(REPLACE "\n" "\r\n" readme "${readme}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${readme}")
  set(link_map ${CMAKE_CURRENT_BINARY_DIR}/Gauss-SlipV.map)
  target_link_options(Gauss-SlipV PRIVATE "LINKER:-Map=${link_map}")
  file(GLOB notices ${PROJECT_SOURCE_DIR}/packaging/windows/LICENSES/*
                    ${PROJECT_SOURCE_DIR}/packaging/windows/notice-terms)
  find_program(GSV_HOST_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(GSV_HOST_PYTHON python3 REQUIRED)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
    COMMAND ${GSV_HOST_PYTHON} ${PROJECT_SOURCE_DIR}/tools/windows-notices ${link_map}
            --write ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
    DEPENDS Gauss-SlipV ${PROJECT_SOURCE_DIR}/tools/windows-notices ${PROJECT_SOURCE_DIR}/packaging/windows/LICENSE.txt
            ${notices} VERBATIM)
  add_custom_target(windows_notices ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  # The companion as a wheel, for those who have Python: `py -m pip install`
  # gives the reader, gsv-csv and gsv-plot. Built from a copy of its
  # sources, so that the build leaves nothing in the checkout.
  # Debian's interpreter (found above), which has pip, setuptools and
  # wheel (tools/install-deps), before any other on the path.
  set(wheel ${CMAKE_CURRENT_BINARY_DIR}/python/gsv_read-${PROJECT_VERSION}-py3-none-any.whl)
  file(GLOB companion_sources ${PROJECT_SOURCE_DIR}/plot/gsv_read/*.py)
  add_custom_command(
    OUTPUT ${wheel}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/companion
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/companion/plot/gsv_read
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/pyproject.toml ${CMAKE_CURRENT_BINARY_DIR}/companion/
    COMMAND ${CMAKE_COMMAND} -E copy ${companion_sources} ${CMAKE_CURRENT_BINARY_DIR}/companion/plot/gsv_read/
    COMMAND ${GSV_HOST_PYTHON} -m pip wheel --quiet --no-index --no-build-isolation --no-deps
            -w ${CMAKE_CURRENT_BINARY_DIR}/python ${CMAKE_CURRENT_BINARY_DIR}/companion
    DEPENDS ${PROJECT_SOURCE_DIR}/pyproject.toml ${companion_sources} VERBATIM)
  add_custom_target(companion_wheel ALL DEPENDS ${wheel})
  install(FILES ${wheel} DESTINATION python)
endif()

# The Windows zip (CPack); the Debian packages are built by debian/rules.
set(CPACK_PACKAGE_NAME gauss-slipv)
set(CPACK_PACKAGE_VENDOR "Gauss-SlipV developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gaussian slip-velocity pulse, its integral, derivative and amplitude spectrum")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
if(WIN32)
  set(CPACK_SYSTEM_NAME windows-${GSV_MINGW_ARCH})
endif()
include(CPack)
