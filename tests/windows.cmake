# The tests of the Windows build, run under Wine: the unit tests that make
# sense on Windows (those that need POSIX facilities are left out, marked
# QUILL_LINUX_TESTS in their files), the Windows seam's own tests, and the
# end-to-end runs of the built executable and of the zip.

# One wineserver for the whole run, so that each test does not pay for Wine
# starting up; the prefix is made once, when the tests are built. The server
# and Wine's own services (started by wineboot) run on as daemons, and must
# hold none of CTest's output pipes, or CTest waits for them to end.
add_custom_command(OUTPUT ${QUILL_WINE_PREFIX}/.made
  COMMAND ${QUILL_WINE_ENV} ${QUILL_WINE} wineboot --init
  COMMAND ${QUILL_WINE_ENV} ${QUILL_WINESERVER} --wait
  COMMAND ${CMAKE_COMMAND} -E touch ${QUILL_WINE_PREFIX}/.made
  VERBATIM)
add_custom_target(wine_prefix ALL DEPENDS ${QUILL_WINE_PREFIX}/.made)
add_test(NAME wineserver_start
  COMMAND ${QUILL_WINE_ENV} sh -c [[
    "$1" --kill 2>/dev/null
    "$1" --persistent </dev/null >/dev/null 2>&1 &&
    exec "$2" wineboot </dev/null >/dev/null 2>&1]] start ${QUILL_WINESERVER} ${QUILL_WINE})
# (A server already gone, as after a repeated run, is as good as stopped.)
add_test(NAME wineserver_stop
  COMMAND ${QUILL_WINE_ENV} sh -c [["$1" --kill 2>/dev/null || true]] stop ${QUILL_WINESERVER})
set_tests_properties(wineserver_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wineserver_stop PROPERTIES FIXTURES_CLEANUP wine)

add_library(quill_test_support STATIC
  support/temp_dir.cc
  support/scratch_console.cc
  support/board_files.cc
  support/vt_terminal.cc
)
target_link_libraries(quill_test_support PUBLIC quill quill_process_exit GTest::gtest)

include(unit_tests.cmake)
add_executable(quill_unit_tests
  ${QUILL_PORTABLE_UNIT_TESTS}
  ../runtime/windows/error_table_test.cc
  ../runtime/windows/files_test.cc
  ../runtime/windows/clock_test.cc
  ../runtime/windows/control_events_test.cc
  ../runtime/windows/console_painter_test.cc
  ../runtime/windows/keys_test.cc
  windows/import_patch.cc
)
target_link_libraries(quill_unit_tests PRIVATE quill_test_support quill_pause_sleep GTest::gtest_main)
add_dependencies(quill_unit_tests wine_prefix)
gtest_discover_tests(quill_unit_tests
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 120
  PROPERTIES FIXTURES_REQUIRED wine)

add_executable(quill_recorded_pause_tests ${QUILL_RECORDED_PAUSE_TESTS} support/recorded_pauses.cc)
target_link_libraries(quill_recorded_pause_tests PRIVATE quill_test_support GTest::gtest_main)
add_dependencies(quill_recorded_pause_tests wine_prefix)
gtest_discover_tests(quill_recorded_pause_tests
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 120
  PROPERTIES FIXTURES_REQUIRED wine)

# The end-to-end runs: the executable under Wine with standard output
# redirected and in tmux, against the same expectations as on Linux.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUILL_WINDOWS_END_TO_END ${CMAKE_CURRENT_SOURCE_DIR}/windows/end_to_end.py)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${QUILL_WINDOWS_END_TO_END} --list
  OUTPUT_VARIABLE QUILL_WINDOWS_CASES
  OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" QUILL_WINDOWS_CASES "${QUILL_WINDOWS_CASES}")
# Starts the program as a scheduler would: in a console without a window.
add_executable(no_window_launcher windows/launcher.cc)
# The program's run with its control handler given a close or a shutdown.
add_executable(control_event_run windows/control_event_run.cc)
target_link_libraries(control_event_run PRIVATE quill quill_process_exit quill_pause_sleep)

foreach(case IN LISTS QUILL_WINDOWS_CASES)
  add_test(NAME windows_end_to_end.${case}
    COMMAND ${QUILL_WINE_ENV} ${Python3_EXECUTABLE} ${QUILL_WINDOWS_END_TO_END}
            --case ${case}
            --program $<TARGET_FILE:quillaborontesvarnique>
            --unit-tests $<TARGET_FILE:quill_unit_tests>
            --launcher $<TARGET_FILE:no_window_launcher>
            --control-event-run $<TARGET_FILE:control_event_run>
            --build-dir ${PROJECT_BINARY_DIR}
            --source-dir ${PROJECT_SOURCE_DIR}
            --wine ${QUILL_WINE})
  set_tests_properties(windows_end_to_end.${case} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120)
endforeach()
