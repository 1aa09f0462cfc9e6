# The unit tests that build on every system, beside the code they test; each
# system's test list adds its seam's own.
set(QUILL_PORTABLE_UNIT_TESTS
  ../runtime/screen_test.cc
  ../runtime/key_decoder_test.cc
  ../runtime/text_file_test.cc
  ../runtime/terminal_output_test.cc
  ../runtime/output_sink_test.cc
  ../runtime/console_test.cc
  ../app/area_config_test.cc
  ../app/master_list_test.cc
)

# The unit tests of what pauses, in a binary of their own that records the
# pauses instead of sleeping them (tests/support/recorded_pauses.cc).
set(QUILL_RECORDED_PAUSE_TESTS
  ../presentation/credits_test.cc
)
