// A board in a temporary directory, the current directory while a test runs,
// with the file and console services started as the program starts them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "runtime/console.h"
#include "runtime/text_file.h"
#include "tests/support/dos_error_printer.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previousDirectory_, sizeof previousDirectory_), nullptr);
    ASSERT_EQ(chdir(board_.path().c_str()), 0);
    StartTextFiles();
    StartConsoleFor(ConsoleMode::ModelOnly, -1, 25);
  }
  void TearDown() override {
    CloseConsole();
    pendingIoResult = DosError::None;
    ASSERT_EQ(chdir(previousDirectory_), 0);
  }

  /// Starts the console as a transcript into the file `name` (relative to the
  /// current directory),
  /// for a test whose end is the program's end.
  void TranscriptInto(const std::string& name) {
    StartConsoleFor(ConsoleMode::Transcript,
                    ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 25);
  }

  /// Row `row` of the console screen as its bytes, trailing blanks trimmed.
  static std::string ScreenRow(int row) { return RowBytes(ConsoleScreen(), row); }

  TempDir board_;

 private:
  char previousDirectory_[4096] = {};
};

}  // namespace quill::testing
