# Installing the program and its companion by the usual conventions, and
# packaging them: a Debian package on Linux, a zip of the console program
# for Windows.
include(GNUInstallDirs)
option(GSV_DEBIAN_PACKAGE "Install what only the Debian package holds (the package preset)" OFF)

# The maintainer is whoever builds the package, named as Debian's tools name
# them (DEBFULLNAME and DEBEMAIL). The team has no public address: without
# them the package names the team alone and invents no address (the
# changelog's trailer keeps its brackets, empty, as its syntax asks), and
# the package's lintian overrides say so.
if(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(GSV_PACKAGE_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  set(GSV_CHANGELOG_MAINTAINER "${GSV_PACKAGE_MAINTAINER}")
  set(GSV_ADDRESS_OVERRIDES "")
else()
  set(GSV_PACKAGE_MAINTAINER "Gauss-SlipV developers")
  set(GSV_CHANGELOG_MAINTAINER "${GSV_PACKAGE_MAINTAINER} <>")
  set(GSV_ADDRESS_OVERRIDES "# Built without DEBFULLNAME and DEBEMAIL: the team has no public address,
# and the package names the team without inventing one.
gauss-slipv: malformed-contact Maintainer *
# The changelog's trailer: the team's name, and no invented address.
gauss-slipv: bogus-mail-host-in-debian-changelog ${GSV_CHANGELOG_MAINTAINER} *")
endif()
configure_file(${PROJECT_SOURCE_DIR}/debian/gauss-slipv.lintian-overrides.in
               ${CMAKE_CURRENT_BINARY_DIR}/debian/gauss-slipv.lintian-overrides @ONLY)

install(TARGETS Gauss-SlipV RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # Without the compilers' version notes, as Debian's own programs are
  # (the package's strip keeps them).
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Gauss-SlipV\" COMMAND_ERROR_IS_FATAL ANY)")
  # The reader where Debian's python3 finds it under /usr (import gsv_read);
  # gsv-plot and gsv-csv look there beside their own folder too, so that
  # they work from any prefix.
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/plot/gsv-plot ${PROJECT_SOURCE_DIR}/plot/gsv-csv
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/plot/gsv_read.py DESTINATION lib/python3/dist-packages)
  find_program(GZIP gzip REQUIRED)
  # Manual pages and the changelog compressed, as Debian keeps them.
  set(compressed_files "")
  # The changelog names the package's maintainer (below).
  configure_file(${PROJECT_SOURCE_DIR}/debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
  foreach(source man/Gauss-SlipV.1 man/gsv-plot.1 man/gsv-csv.1 debian/changelog)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${source}.gz)
    set(original ${PROJECT_SOURCE_DIR}/${source})
    if(source STREQUAL "debian/changelog")
      set(original ${CMAKE_CURRENT_BINARY_DIR}/${source})
    endif()
    get_filename_component(folder ${compressed} DIRECTORY)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                       COMMAND ${GZIP} -9 -n -c ${original} > ${compressed}
                       DEPENDS ${original} VERBATIM)
    list(APPEND compressed_files ${compressed})
  endforeach()
  add_custom_target(compressed_documents ALL DEPENDS ${compressed_files})
  list(POP_BACK compressed_files changelog)
  install(FILES ${compressed_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # What only the Debian package holds (its copyright file in Debian's
  # form, its changelog, lintian's overrides): not for another prefix,
  # where the licence goes as it stands.
  if(GSV_DEBIAN_PACKAGE)
    install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/gauss-slipv)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/gauss-slipv.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME gauss-slipv)
  else()
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/gauss-slipv)
  endif()
else()
  # The zip: the console program, a README and the licence texts, the
  # notices of the runtime libraries linked into it among them.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
               ${PROJECT_SOURCE_DIR}/packaging/windows/LICENSE.txt)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt readme)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/LICENSE.txt notices)
  # The runtime libraries' own copyright files, from the cross compiler's
  # Debian packages, as they came with the libraries linked.
  foreach(package mingw-w64-common gcc-mingw-w64-base)
    set(file /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file}: the notices of the runtime libraries linked into the program")
    endif()
    file(READ ${file} notice)
    string(APPEND notices "\n\n==== ${package}: Debian's copyright file of the package that supplied it\n\n${notice}")
  endforeach()
  file(READ /usr/share/common-licenses/GPL-3 gpl)
  string(APPEND notices "\n\n==== The GNU General Public License, version 3\n\n${gpl}")
  # CR LF, as Windows editors expect.
  foreach(name readme notices)
    string(REPLACE "\n" "\r\n" ${name} "${${name}}")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${readme}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt "${notices}")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  # The reader, gsv-csv and gsv-plot as Python scripts, for those who have
  # Python with NumPy and matplotlib; CR LF as well, and named .py so that
  # Windows runs them with Python.
  foreach(script gsv_read.py gsv-csv gsv-plot)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/plot/${script})
    file(READ ${PROJECT_SOURCE_DIR}/plot/${script} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    get_filename_component(stem ${script} NAME_WE)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/python/${stem}.py "${text}")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/python/${stem}.py DESTINATION python)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME gauss-slipv)
set(CPACK_PACKAGE_VENDOR "Gauss-SlipV developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${GSV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gaussian slip-velocity pulse, its integral, derivative and amplitude spectrum")
# Plain lines: CPack indents each by one blank, so that Debian's tools wrap them.
set(CPACK_PACKAGE_DESCRIPTION
    "Gauss-SlipV samples a slip-velocity function shaped as a Gaussian pulse,\nintegrates and differentiates it, computes its amplitude spectrum beside\nthe closed form and writes Gauss_Slip.csv and Gauss_Amp.csv, byte for byte\nthe same on every run. gsv-plot draws them, gsv-csv writes them as plain\nCSV, and the Python module gsv_read reads them exactly.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The C library's version from the program's shared libraries; matplotlib
# from the oldest release the pictures were drawn and checked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy, python3-matplotlib (>= 3.6.3)")
# The reader byte-compiled at install and its compiled files removed with
# the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/debian/postinst ${PROJECT_SOURCE_DIR}/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${GSV_MINGW_ARCH})
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
