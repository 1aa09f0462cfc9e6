// The console started as the program starts it with standard output
// redirected: into a transcript, here a file of its own in a temporary
// directory, for tests that write to the console and look at its screen.
#pragma once

#include <string>

#include "runtime/console.h"
#include "runtime/console_state.h"
#include "runtime/files.h"
#include "runtime/text_mode.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {

class ScratchConsole {
 public:
  /// Starts the console with a screen of `rows` rows.
  explicit ScratchConsole(int rows = DefaultScreenRows);
  /// Closes the console (when it is still the one open) and its file.
  ~ScratchConsole();
  ScratchConsole(const ScratchConsole&) = delete;
  ScratchConsole& operator=(const ScratchConsole&) = delete;

  /// The transcript's bytes so far.
  std::string Transcript() const { return dir_.Read("transcript"); }

 private:
  TempDir dir_;
  FileHandle handle_ = NoFileHandle;
};

}  // namespace quill::testing
