// A board in a temporary directory, the current directory while a test runs,
// with the file and console services started as the program starts them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "runtime/console.h"
#include "runtime/files.h"
#include "runtime/text_file.h"
#include "tests/support/dos_error_printer.h"
#include "tests/support/scratch_console.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(board_.path());
    StartTextFiles();
    scratch_.emplace(25);
  }
  void TearDown() override {
    CloseConsole();
    scratch_.reset();
    pendingIoResult = DosError::None;
    std::filesystem::current_path(previousDirectory_);
  }

  /// Starts the console as a transcript into the file `name` (relative to the
  /// current directory), for a test whose end is the program's end.
  void TranscriptInto(const std::string& name) {
    OpenedFile opened;
    ASSERT_EQ(OpenFileForWriting(name.c_str(), opened).status, FileStatus::Done);
    StartConsoleFor(ConsoleMode::Transcript, opened.handle, 25);
  }

  /// Row `row` of the console screen as its bytes, trailing blanks trimmed.
  static std::string ScreenRow(int row) { return RowBytes(consoleState.screen, row); }

  TempDir board_;

 private:
  std::filesystem::path previousDirectory_;
  std::optional<ScratchConsole> scratch_;
};

}  // namespace quill::testing
