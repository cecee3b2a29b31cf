# Installing the program and its companion by the usual conventions, and
# packaging them: a Debian package on Linux, a zip of the console program
# for Windows.
include(GNUInstallDirs)

install(TARGETS Gauss-SlipV RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # The reader where Debian's python3 finds it under /usr (import gsv_read);
  # gsv-plot and gsv-csv look there beside their own folder too, so that
  # they work from any prefix.
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/plot/gsv-plot ${PROJECT_SOURCE_DIR}/plot/gsv-csv
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/plot/gsv_read.py DESTINATION lib/python3/dist-packages)
  find_program(GZIP gzip REQUIRED)
  # Manual pages and the changelog compressed, as Debian keeps them.
  set(compressed_files "")
  foreach(source man/Gauss-SlipV.1 man/gsv-plot.1 man/gsv-csv.1 debian/changelog)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${source}.gz)
    get_filename_component(folder ${compressed} DIRECTORY)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                       COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${compressed}
                       DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND compressed_files ${compressed})
  endforeach()
  add_custom_target(compressed_documents ALL DEPENDS ${compressed_files})
  list(POP_BACK compressed_files changelog)
  install(FILES ${compressed_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/gauss-slipv)
endif()

set(CPACK_PACKAGE_NAME gauss-slipv)
set(CPACK_PACKAGE_VENDOR "Gauss-SlipV developers")
set(CPACK_PACKAGE_CONTACT "Gauss-SlipV developers <gauss-slipv@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gaussian slip-velocity pulse, its integral, derivative and amplitude spectrum")
set(CPACK_PACKAGE_DESCRIPTION
    "Gauss-SlipV samples a slip-velocity function shaped as a Gaussian pulse,\n integrates and differentiates it, computes its amplitude spectrum beside the\n closed form and writes Gauss_Slip.csv and Gauss_Amp.csv with fixed bytes.\n gsv-plot draws them.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy, python3-matplotlib")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/gauss-slipv")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${GSV_MINGW_ARCH})
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
