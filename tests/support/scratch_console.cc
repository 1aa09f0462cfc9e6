/*
 * Opens a transcript file in a temporary directory and starts the console on it; if the open
 * fails, the test fails and the handle left unset tells the destructor to close nothing.
 */
#include "tests/support/scratch_console.h"

#include <gtest/gtest.h>

namespace quill::testing {

ScratchConsole::ScratchConsole(int rows) {
  OpenedFile opened;
  const std::string path = dir_ / "transcript";
  if (OpenFileForWriting(path.c_str(), opened).status != FileStatus::Done) {
    ADD_FAILURE() << "no transcript file could be made in " << dir_.path();
    return;
  }
  handle_ = opened.handle;
  StartConsoleFor(ConsoleMode::Transcript, handle_, rows);
}

ScratchConsole::~ScratchConsole() {
  if (handle_ == NoFileHandle) return;
  if (consoleState.sink.handle == handle_) CloseConsole();
  static_cast<void>(CloseFileHandle(handle_, IoDirection::Write));
}

}  // namespace quill::testing
