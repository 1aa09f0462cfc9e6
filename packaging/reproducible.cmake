# Every time stamp of what is shipped: SOURCE_DATE_EPOCH as the build's
# environment gives it (https://reproducible-builds.org/specs/source-date-epoch/),
# else the time of the last commit, so that the same commit packed anywhere
# at any time gives the same archives. Included by CMakeLists.txt; it makes
# the script that cpack reads first (CPACK_PROJECT_CONFIG_FILE).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUILL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                    OUTPUT_VARIABLE QUILL_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
set(QUILL_CPACK_SETTINGS ${CMAKE_CURRENT_BINARY_DIR}/CPackReproducible.cmake)
if(QUILL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  file(WRITE ${QUILL_CPACK_SETTINGS}
       "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
       "  set(ENV{SOURCE_DATE_EPOCH} ${QUILL_SOURCE_DATE_EPOCH})\n"
       "endif()\n")
else()
  file(WRITE ${QUILL_CPACK_SETTINGS} "# No commit time known: the archives take the time of packing.\n")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${QUILL_CPACK_SETTINGS})
# The modes of what is installed and packed, whatever the umask of the build.
set(QUILL_PROGRAM_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(QUILL_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${QUILL_PROGRAM_PERMISSIONS})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${QUILL_PROGRAM_PERMISSIONS})
