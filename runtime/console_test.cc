#include "runtime/console.h"
#include "runtime/fatal_stop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/files.h"
#include "tests/support/linux_only.h"
#if QUILL_LINUX_TESTS  // Linux only: pipes and signals
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#endif

#include "runtime/stop_request.h"
#include "tests/support/dos_error_printer.h"
#include "tests/support/scratch_console.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_dir.h"

namespace quill {
namespace {

using testing::TempDir;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartTextFiles();
    scratch_.emplace(25);
  }
  void TearDown() override {
    scratch_.reset();
    pendingIoResult = DosError::None;
  }
  static std::string Row(int row) { return testing::RowBytes(consoleState.screen, row); }

  std::optional<testing::ScratchConsole> scratch_;
};

TEST_F(ConsoleTest, SetTextColorKeepsTheBackgroundAndMakesHighColoursBlink) {
  EXPECT_EQ(consoleState.normalAttribute, LightGreyOnBlack);
  EXPECT_EQ(consoleState.screen.currentAttribute, LightGreyOnBlack);
  struct Step {
    std::uint8_t color;
    std::uint8_t attribute;
  };
  for (const Step& step : {Step{140, 0x8C}, Step{8, 0x08}, Step{15, 0x0F}, Step{16, 0x80},
                           Step{30, 0x8E}, Step{0x7F, 0x8F}, Step{0, 0x00}}) {
    SetTextColor(step.color);
    EXPECT_EQ(consoleState.screen.currentAttribute, step.attribute)
        << "SetTextColor " << int(step.color);
  }
  RestoreNormalAttribute();
  EXPECT_EQ(consoleState.screen.currentAttribute, LightGreyOnBlack);
}

TEST_F(ConsoleTest, WriteStatementsFollowTheByteRulesAndTheCurrentAttribute) {
  SetTextColor(140);
  WriteLine(console, "Config File Not Found!");
  EXPECT_EQ(pendingIoResult, DosError::None);
  EXPECT_EQ(Row(1), "Config File Not Found!");
  EXPECT_EQ(consoleState.screen.cells[0][0].attribute, 0x8C);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(consoleState.screen.cursorColumn, 1);
  MoveCursor(5, 26);
  EXPECT_EQ(CursorRow(), 2) << "outside the window: the cursor stays";
  ClearWindow();
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(CursorRow(), 1);
}

TEST(ConsoleTranscript, IsPlainTextRowByRowWithoutEscapeSequences) {
  TempDir dir;
  OpenedFile opened;
  ASSERT_EQ(OpenFileForWriting((dir / "out").c_str(), opened).status, FileStatus::Done);
  const FileHandle handle = opened.handle;
  StartTextFiles();
  StartConsoleFor(ConsoleMode::Transcript, handle, 25);
  for (int i = 1; i <= 30; ++i) WriteLine(console, {"line ", ByteView(std::to_string(i))});
  SetTextColor(15);
  WriteText(console, "path \x1b[2J \xe1");
  MoveCursor(10, 1);
  WriteText(console, "X");
  const ConsoleClosing closing = CloseConsole();
  CloseFileHandle(handle, IoDirection::Write);
  EXPECT_EQ(closing.error, DosError::None);
  EXPECT_FALSE(closing.breakTaken);
  // Each row is in the transcript as the cursor left it: the X, written on
  // a row left long before, is not.
  std::string expected;
  for (int i = 1; i <= 30; ++i) expected += "line " + std::to_string(i) + "\n";
  expected += "path ←[2J ß\n";
  EXPECT_EQ(dir.Read("out"), expected);
}

// A blank row goes into the transcript only once text follows it: rows
// between two texts are kept, also those that scrolled off the model while
// they waited, and a run that ends below blank rows leaves none at the end.
TEST(ConsoleTranscript, BlankRowsAreHeldUntilTextFollows) {
  struct Case {
    const char* what;
    int blanksBetween;  // blank lines after the first text
    bool textAfter;     // and a text after them
  };
  const Case cases[] = {
      {"blank rows between two texts", 3, true},
      {"blank rows that scrolled off while held", 30, true},
      {"blank rows at the end", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    OpenedFile opened;
    ASSERT_EQ(OpenFileForWriting((dir / "out").c_str(), opened).status, FileStatus::Done);
    StartTextFiles();
    StartConsoleFor(ConsoleMode::Transcript, opened.handle, 25);
    WriteLine(console, "first");
    for (int i = 0; i < c.blanksBetween; ++i) WriteLine(console, "");
    if (c.textAfter) WriteText(console, "last");
    CloseConsole();
    CloseFileHandle(opened.handle, IoDirection::Write);
    const std::string expected =
        c.textAfter ? "first\n" + std::string(c.blanksBetween, '\n') + "last\n" : "first\n";
    EXPECT_EQ(dir.Read("out"), expected);
  }
}

// A console started again draws on a terminal it knows nothing of: a start
// after a run that scrolled and coloured the screen draws the same bytes as
// a start after a run that did not, whatever the run before left the view
// knowing.
TEST(ConsoleTerminal, AConsoleStartedAgainKnowsNothingOfTheTerminal) {
  TempDir dir;
  const auto drawOnce = [&dir](const std::string& name, int lines) {
    OpenedFile opened;
    EXPECT_EQ(OpenFileForWriting((dir / name).c_str(), opened).status, FileStatus::Done);
    StartTextFiles();
    StartConsoleFor(ConsoleMode::Terminal, opened.handle, 25);
    for (int line = 0; line < lines; ++line) {
      SetTextColor(static_cast<std::uint8_t>(9 + line % 6));
      WriteLine(console, "same");
    }
    CloseConsole();
    CloseFileHandle(opened.handle, IoDirection::Write);
    return dir.Read(name);
  };
  drawOnce("before", 1);
  const std::string afterAQuietRun = drawOnce("quiet", 1);
  drawOnce("busy", 40);
  EXPECT_EQ(drawOnce("again", 1), afterAQuietRun);
}

#if QUILL_LINUX_TESTS  // Linux only: a closed pipe, SIGINT and other signals
TEST(ConsoleTranscript, AWriteThatFailsIsAnErrorNumber) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  StartTextFiles();
  StartConsoleFor(ConsoleMode::Terminal, pipeEnds[1], 25);
  WriteLine(console, "nobody reads this");
  EXPECT_EQ(TakeIoResult(), DosError::HardwareFailure);
  const ConsoleClosing closing = CloseConsole();
  EXPECT_EQ(closing.error, DosError::HardwareFailure);
  close(pipeEnds[1]);
}

TEST(ConsoleBreak, IsActedUponAtTheEndOfTheNextWriteStatement) {
  TempDir dir;
  EXPECT_EXIT(
      {
        // The break key's signal as a fresh shell gives it, whatever the
        // suite started with (ignored under nohup or in a background job,
        // which the console rightly keeps).
        std::signal(SIGINT, SIG_DFL);
        sigset_t onlyBreak;
        sigemptyset(&onlyBreak);
        sigaddset(&onlyBreak, SIGINT);
        sigprocmask(SIG_UNBLOCK, &onlyBreak, nullptr);
        const int handle = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        StartTextFiles();
        StartConsoleFor(ConsoleMode::Transcript, handle, 25);
        std::raise(SIGINT);
        MoveCursor(1, 1);
        PauseMs(1);
        WriteText(console, "before");
        CheckIo({0x00FF, 1});
        WriteText(console, "never");
        CheckIo({0x00FF, 1});
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(dir.Read("out"), "before^C\n");
}

TEST(ConsolePause, WaitsItsFullTimeThroughSignals) {
  struct sigaction action {};
  // An empty handler is needed, as SIGUSR1 would otherwise end the process.
  action.sa_handler = [](int) {};
  sigaction(SIGUSR1, &action, nullptr);
  // The thread id is captured here, in the pausing thread, so the signals hit the pause itself.
  std::thread interrupter([self = pthread_self()] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pthread_kill(self, SIGUSR1);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  PauseMs(120);
  const auto waited = std::chrono::steady_clock::now() - start;
  interrupter.join();
  EXPECT_GE(waited, std::chrono::milliseconds(120));
}
#endif

}  // namespace
}  // namespace quill
