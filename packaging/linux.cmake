# The Linux installation and its Debian package.

# Installation: the program, its manual page, and beside the licence the
# copyright and changelog files that a Debian package carries. The version in
# the manual page and the changelog is project()'s.
include(GNUInstallDirs)
install(TARGETS quillaborontesvarnique RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        PERMISSIONS ${QUILL_PROGRAM_PERMISSIONS})
set(QUILL_MANUAL ${CMAKE_CURRENT_BINARY_DIR}/man/quillaborontesvarnique.1)
configure_file(doc/quillaborontesvarnique.1.in ${QUILL_MANUAL} @ONLY)
set(QUILL_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)
configure_file(packaging/changelog.in ${QUILL_CHANGELOG} @ONLY)
install(FILES LICENSE packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        PERMISSIONS ${QUILL_FILE_PERMISSIONS})
# The nightly service and timer, templates whose instance names a board's
# directory: installed where systemd finds a package's units (also on a
# system that leaves out documentation), not enabled.
# The service names the program where this install puts it (/usr/bin for
# the package, /usr/local/bin for an install there): made as it installs.
set(QUILL_SYSTEMD_SERVICE ${CMAKE_CURRENT_BINARY_DIR}/systemd/quillaborontesvarnique@.service)
install(CODE "set(QUILL_INSTALLED_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/packaging/systemd/quillaborontesvarnique@.service.in\"
                 \"${QUILL_SYSTEMD_SERVICE}\" @ONLY)")
install(FILES ${QUILL_SYSTEMD_SERVICE} packaging/systemd/quillaborontesvarnique@.timer
        DESTINATION lib/systemd/system PERMISSIONS ${QUILL_FILE_PERMISSIONS})
# The examples the manual page points to: the colour schemes and the sample
# board (a board to try the program on).
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILE_PERMISSIONS ${QUILL_FILE_PERMISSIONS}
        DIRECTORY_PERMISSIONS ${QUILL_PROGRAM_PERMISSIONS})
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  # Manual pages and changelogs go compressed, as Debian's policy wants them.
  # Made here, as the files they come from are (a change of those configures
  # again): whatever a build made, or did not make, cpack finds them.
  set(QUILL_MANUAL_GZ ${QUILL_MANUAL}.gz)
  set(QUILL_CHANGELOG_GZ ${QUILL_CHANGELOG}.gz)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nkf ${QUILL_MANUAL} ${QUILL_CHANGELOG}
                  RESULT_VARIABLE quill_gzip_result)
  if(NOT quill_gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the manual page and the changelog")
  endif()
  install(FILES ${QUILL_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          PERMISSIONS ${QUILL_FILE_PERMISSIONS})
  install(FILES ${QUILL_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR}
          PERMISSIONS ${QUILL_FILE_PERMISSIONS})
else()
  install(FILES ${QUILL_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          PERMISSIONS ${QUILL_FILE_PERMISSIONS})
  install(FILES ${QUILL_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR}
          PERMISSIONS ${QUILL_FILE_PERMISSIONS})
endif()
# A program linked statically is so on purpose: lintian is told why.
if(QUILL_STATIC_PROGRAM)
  install(FILES packaging/lintian-overrides-static DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME quillaborontesvarnique PERMISSIONS ${QUILL_FILE_PERMISSIONS})
endif()
# (Kept for scripts that build it first: the files exist once configured.)
add_custom_target(manual)

# Packaging: cpack -G DEB in the build directory makes the Debian package.
set(QUILL_PACKAGE_MAINTAINER "Quillaborontesvarnique developers <developers@quillaborontesvarnique.example>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_NAME quillaborontesvarnique)
set(CPACK_PACKAGE_VENDOR "Quillaborontesvarnique")
set(CPACK_PACKAGE_CONTACT ${QUILL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS master file list builder")
# The extended description of the package, one line of the control file each.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Reads the file areas named in pcbfile.cfg and copies each area's listing,"
  "unchanged and in order, into one master file list, pcbfiles.lst, under a"
  "File Area heading, in DOS text conventions (CR LF, 0x1A as end of text,"
  "code page 437). Draws a DOS-style 80-column screen on a terminal and writes"
  "a plain transcript when run in a batch.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILL_PACKAGE_MAINTAINER})
# A build for another processor (the ARM toolchains name theirs) is packaged
# for that architecture.
if(QUILL_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUILL_DEBIAN_ARCHITECTURE})
endif()
# The program needs the C library alone (it is built without exceptions):
# the version it needs is read from the built program as the package is
# made (packaging/debian_depends.cmake.in).
configure_file(packaging/debian_depends.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/debian_depends.cmake.in
               @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/debian_depends.cmake
     INPUT ${CMAKE_CURRENT_BINARY_DIR}/debian_depends.cmake.in)
# Read by cpack after the time stamps' settings (packaging/reproducible.cmake).
file(APPEND ${QUILL_CPACK_SETTINGS} "include(\"${CMAKE_CURRENT_BINARY_DIR}/debian_depends.cmake\")\n")
include(CPack)
