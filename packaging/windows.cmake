# The Windows zip: the program, and a README and the licence as plain text
# with CR LF line ends, for unpacking beside the board.

install(TARGETS quillaborontesvarnique RUNTIME DESTINATION . PERMISSIONS ${QUILL_PROGRAM_PERMISSIONS})
set(QUILL_WINDOWS_README ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
set(QUILL_WINDOWS_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
configure_file(packaging/README-windows.txt.in ${QUILL_WINDOWS_README} @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE ${QUILL_WINDOWS_LICENSE} @ONLY NEWLINE_STYLE CRLF)
install(FILES ${QUILL_WINDOWS_README} ${QUILL_WINDOWS_LICENSE} DESTINATION .
        PERMISSIONS ${QUILL_FILE_PERMISSIONS})
# The examples: the colour schemes (Windows Terminal's, PuTTY's) and the
# sample board, to try the program on.
install(DIRECTORY examples/ DESTINATION examples FILE_PERMISSIONS ${QUILL_FILE_PERMISSIONS})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quillaborontesvarnique)
set(CPACK_PACKAGE_VENDOR "Quillaborontesvarnique")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS master file list builder")
set(CPACK_STRIP_FILES OFF)  # the zip holds the very executable the tests ran
include(CPack)
