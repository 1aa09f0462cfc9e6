// The break key and the signals in a real terminal emulator (tmux): the
// terminal is left as it was found, and the exit code is the documented one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/dos_error.h"

#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_expect.h"
#include "tests/support/tmux_screen.h"

namespace quill::testing {
namespace {

// The break key and the ending signals at each stage: the terminal is left as
// it was found, and the exit code is the documented one.
class TerminalSignals : public ::testing::Test {
 protected:
  TempDir board_;
};

TEST_F(TerminalSignals, TheBreakKeyWhileTheConfigurationIsOpened) {
  // A FIFO without a writer: the program waits in opening the configuration.
  TmuxSession session(board_.path(), "mkfifo pcbfile.cfg; \"$PROGRAM\"");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("C-c");
  ASSERT_EQ(session.WaitForExit(), 255);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(1), "^C");
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
  EXPECT_FALSE(board_.Exists("pcbfiles.lst"));
}

TEST_F(TerminalSignals, TheBreakKeyDuringTheAnimation) {
  UseRealPauses();
  board_.Write("pcbfile.cfg", "");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("QUAB[VLX].[GOP]"));  // the credit's first drawing
  session.SendKeys("C-c");
  ASSERT_EQ(session.WaitForExit(), 255);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(5), std::string(31, ' ') + "QUAB[VLX].[GOP]^C");
  EXPECT_EQ(screen.cursorRow, 6);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

TEST_F(TerminalSignals, BackFromAStopTheScreenIsDrawnAgainAtOnce) {
  board_.Write("pcbfile.cfg", "\r\nFrom the terminal\r\n");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  const int pid = session.ProgramPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  session.WriteToTerminal("\x1b[H\x1b[2Jsomething else was here");
  ASSERT_TRUE(session.WaitForText("something else"));
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  // The program still waits in its read, and the screen is its own again.
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  const TerminalCapture screen = session.Capture();
  ExpectText(screen, 1, 1, U"Adding  to pcbfiles.lst", White);
  EXPECT_EQ(screen.RowText(2), "");
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  session.WaitForExit();
}

TEST_F(TerminalSignals, AListWriteCutShortByASignalKeepsItsBlock) {
  // The list is a FIFO whose reader takes its bytes only after a while: the
  // program's writes fill the pipe and wait, and a new window size (SIGWINCH)
  // cuts the waiting write short. The block is written again, not lost.
  std::string listing;
  for (int i = 0; listing.size() < std::size_t{200} * 1024; ++i)
    listing += "line " + std::to_string(i) + "\r\n";
  board_.Write("big.lst", listing);
  board_.Write("pcbfile.cfg", ConfigFor({{"big.lst", "Big"}}));
  TmuxSession session(board_.path(),
                      "mkfifo pcbfiles.lst; ( exec 4< pcbfiles.lst; sleep 1.5; cat <&4 > got ) & "
                      "\"$PROGRAM\"; code=$?; wait; (exit $code)");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.Resize(80, 24);
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(board_.Read("got") == Heading("Big") + listing) << "a block is missing";
}

TEST_F(TerminalSignals, BackWithFgWhileAFifoListingWaitsToBeOpenedTheScreenIsDrawnAgain) {
  board_.Write("pcbfile.cfg", "wait.fifo\r\nA FIFO\r\n");
  // A shell with job control, as a sysop's: Ctrl-Z stops the program, the
  // shell writes over its screen, and fg brings it back.
  TmuxSession session(board_.path(),
                      "mkfifo wait.fifo; set -m; \"$PROGRAM\"; "
                      "printf '\\033[H\\033[2Jthe shell wrote here'; sleep 0.3; fg");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("C-z");
  ASSERT_TRUE(session.WaitForText("the shell wrote here"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(1), "") << "the program's cleared screen, drawn again";
  ASSERT_EQ(kill(session.ProgramPid(), SIGTERM), 0);
  session.WaitForExit();
}

TEST_F(TerminalSignals, EndingSignalsInTheMiddleOfACopyRestoreTheTerminal) {
  // Every signal whose default is to end the process, that a user or a batch
  // system may send.
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPROF,
                           SIGVTALRM, SIGPWR, SIGIO, SIGSTKFLT, SIGRTMIN + 1}) {
    // (An emulator gives the real-time signals numbers of its own.)
    if (ProgramIsEmulated && signal >= SIGRTMIN) continue;
    // An empty path reads standard input: here the terminal, where nobody types.
    board_.Write("pcbfile.cfg", "\r\nFrom the terminal\r\n");
    TmuxSession session(board_.path(), "\"$PROGRAM\"; code=$?; printf after; (exit $code)");
    ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
    ASSERT_TRUE(session.WaitUntilProgramWaits());
    ASSERT_EQ(kill(session.ProgramPid(), signal), 0);
    ASSERT_EQ(session.WaitForExit(), 128 + signal) << "died of signal " << signal;
    const TerminalCapture screen = session.Capture();
    EXPECT_EQ(screen.RowText(1), "Adding  to pcbfiles.lst") << signal;
    // The shell goes on at a fresh line (it may first say how the program ended).
    int afterRow = 0;
    for (int row = 2; row <= 4 && afterRow == 0; ++row) {
      if (screen.RowText(row).ends_with("after")) afterRow = row;
    }
    ASSERT_NE(afterRow, 0) << signal;
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(screen.At(column, afterRow).foreground, -1) << signal << ": attributes reset";
      EXPECT_EQ(screen.At(column, afterRow).background, -1) << signal << ": attributes reset";
    }
    EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore()) << signal << ": echo is back on";
  }
}

TEST_F(TerminalSignals, TheBreakKeyEndsACopyThatWouldNeverEnd) {
  // A listing without end and always ready (standard input from /dev/zero):
  // the copy never waits for it.
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"", "Zero"}}));
  board_.Write("a.lst", "first\r\n");
  // (A bound on the list's size, should the break never be taken.)
  // What the shell reads after the run: keys typed with the break are
  // discarded, as DOS empties the keyboard buffer, and never reach it.
  TmuxSession session(board_.path(),
                      "ulimit -f 400000; \"$PROGRAM\" < /dev/zero; code=$?; "
                      "bash -c 'read -r -t 1 line; echo \"read:[$line]\"'; (exit $code)");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  session.SendKeys("C-c 'echo LEAKED' Enter");
  ASSERT_EQ(session.WaitForExit(), 255);
  ASSERT_TRUE(session.WaitForText("read:["));
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(2), "Adding  to pcbfiles.lst");
  EXPECT_EQ(screen.RowText(3), "^C");
  EXPECT_EQ(screen.RowText(4), "read:[]") << "keys typed ahead reached the shell";
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
  const std::string list = board_.Read("pcbfiles.lst");
  const std::string start = Heading("A") + "first\r\n" + Heading("Zero");
  ASSERT_GE(list.size(), start.size());
  EXPECT_EQ(list.substr(0, start.size()), start);
  EXPECT_EQ(list.find_first_not_of('\0', start.size()), std::string::npos);
}

TEST_F(TerminalSignals, TheBreakKeyAfterStoppedOutputStillShowsItsLineAndResetsTheTerminal) {
  board_.Write("pcbfile.cfg", "\r\nFrom the terminal\r\n");
  TmuxSession session(board_.path(), "\"$PROGRAM\"; code=$?; printf after; (exit $code)");
  ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  // Ctrl-S stops the terminal's output; a new size makes the program draw
  // the screen again, and that write waits on the stopped terminal.
  session.SendKeys("C-s");
  session.Resize(80, 24);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.SendKeys("C-c");
  ASSERT_EQ(session.WaitForExit(), 255);
  const TerminalCapture screen = session.Capture();
  int breakRow = 0;
  for (int row = 1; row <= 24 && breakRow == 0; ++row) {
    if (screen.RowText(row) == "^C") breakRow = row;
  }
  ASSERT_NE(breakRow, 0) << "the break's line is shown";
  EXPECT_EQ(screen.RowText(breakRow + 1), "after");
  EXPECT_EQ(screen.At(1, breakRow + 1).foreground, -1) << "attributes reset";
  EXPECT_EQ(screen.At(1, breakRow + 1).background, -1) << "attributes reset";
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

// The last ioctl that sets terminal attributes, as the 1-based count of the
// program's ioctl calls, in a run traced in `directory`.
int LastTerminalSettingCall(const std::string& directory) {
  TmuxSession traced(
      directory,
      "ASAN_OPTIONS=detect_leaks=0 strace -qq -o ioctl.trace -e trace=ioctl \"$PROGRAM\"");
  if (traced.WaitForExit() != 0) return -1;
  const std::string trace = ReadWholeFile(directory + "/ioctl.trace");
  int count = 0;
  int last = -1;
  for (const std::string& line : Lines(trace)) {
    if (line.starts_with("ioctl(")) {
      ++count;
      if (line.find("TCSETS") != std::string::npos) last = count;
    }
  }
  return last;
}

TEST_F(TerminalSignals, TheFinalRestoreIsRepeatedWhenInterruptedAndAFailureIsTheExitCode) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", "");
  const int restore = LastTerminalSettingCall(board_.path());
  ASSERT_GT(restore, 0);
  {
    TmuxSession session(board_.path(),
                        "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=ioctl -e "
                        "inject=ioctl:error=EINTR:when=" +
                            std::to_string(restore) + " \"$PROGRAM\"");
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore()) << "echo is back on";
  }
  TmuxSession session(board_.path(),
                      "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=ioctl -e "
                      "inject=ioctl:error=EIO:when=" +
                          std::to_string(restore) + "+ \"$PROGRAM\"");
  EXPECT_EQ(session.WaitForExit(), ErrorNumber(DosError::DeviceWriteFault));
}

// An ending signal during a pause ends the run at once: the drawing that
// the pause was waiting for never comes. (The signal arrives as the credit's
// second pause begins, the title's five and the credit's first behind it:
// the credit stays in its first colour.)
TEST_F(TerminalSignals, AnEndingSignalDuringAPauseEndsTheRunWithNoFurtherDrawing) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  UseRealPauses();
  board_.Write("pcbfile.cfg", "");
  TmuxSession session(
      board_.path(),
      "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=clock_nanosleep "
      "-e inject=clock_nanosleep:signal=SIGTERM:when=7 \"$PROGRAM\"");
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(5), std::string(31, ' ') + "QUAB[VLX].[GOP]");
  ExpectText(screen, 32, 5, U"QUAB[VLX].[GOP]", DarkGrey);
}

// A new size (SIGWINCH) or a return to the foreground (SIGCONT) that comes
// during a pause is drawn during that pause, not only at the next write
// statement: in the trace, the pause cut short by the signal is followed by
// the drawing, before the rest of the pause is slept.
TEST_F(TerminalSignals, ANewSizeOrAReturnDuringAPauseIsDrawnDuringThePause) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  UseRealPauses();
  board_.Write("pcbfile.cfg", "");
  for (const char* signal : {"SIGWINCH", "SIGCONT"}) {
    SCOPED_TRACE(signal);
    TmuxSession session(board_.path(),
                        std::string("ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.out -e "
                                    "trace=clock_nanosleep,write -e "
                                    "inject=clock_nanosleep:error=EINTR:signal=") +
                            signal + ":when=3 \"$PROGRAM\"");
    ASSERT_EQ(session.WaitForExit(), 0);
    std::istringstream trace(board_.Read("trace.out"));
    std::string line;
    while (std::getline(trace, line) && line.find("(INJECTED)") == std::string::npos) {
    }
    ASSERT_FALSE(trace.eof()) << "the pause was never cut short";
    std::string next;
    while (std::getline(trace, next) && next.starts_with("---")) {
    }
    // (The console writes through a descriptor of its own.)
    EXPECT_TRUE(next.starts_with("write(")) << "after the cut-short pause: " << next;
    const TerminalCapture screen = session.Capture();
    EXPECT_EQ(screen.RowText(5), std::string(31, ' ') + "QUAB[VLX].[GOP]");
  }
}

// Ctrl-Z leaves the terminal as the screen now stands: colours reset and the
// cursor on a fresh line below the last row in use, where the shell writes.
TEST_F(TerminalSignals, CtrlZLeavesTheShellAFreshLineBelowTheScreenAsItStands) {
  board_.Write("a.lst", "x\r\n");
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"wait.fifo", "A FIFO"}}));
  TmuxSession session(board_.path(),
                      "mkfifo wait.fifo; set -m; \"$PROGRAM\"; printf SHELL; sleep 2");
  ASSERT_TRUE(session.WaitForText("Adding a.lst to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  const int pid = session.ProgramPid();
  session.SendKeys("C-z");
  ASSERT_TRUE(session.WaitForText("SHELL"));
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(1), "Adding a.lst to pcbfiles.lst") << "the shell wrote over the screen";
  ExpectShellTextInItsOwnColours(screen, "SHELL", 2, 5);
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);
  session.WaitForExit();
}

// With the screen in use to its last row (keys typed there), the fresh line
// that an ending signal's end, or a fault's handler, leaves the shell comes
// after a line feed: the last row stays as it was, one row up.
TEST_F(TerminalSignals, WithTheLastRowInUseTheShellsFreshLineComesAfterALineFeed) {
  AreaList areas;
  for (int i = 1; i <= 30; ++i) {
    const std::string name = "a" + std::to_string(i) + ".lst";
    board_.Write(name, "x\r\n");
    areas.emplace_back(name, "A");
  }
  areas.emplace_back("", "Typed");  // standard input: the terminal
  board_.Write("pcbfile.cfg", ConfigFor(areas));
  // (SIGILL for the fault: the sanitizers' runtime leaves it to the
  // program, where it reports SIGSEGV itself on the terminal.)
  for (const int signal : {SIGTERM, SIGILL}) {
    TmuxSession session(board_.path(), "ulimit -c 0; \"$PROGRAM\"; printf SHELL; sleep 2");
    ASSERT_TRUE(session.WaitForText("Adding  to pcbfiles.lst"));
    ASSERT_TRUE(session.WaitUntilProgramWaits());
    session.SendKeys("typed");
    ASSERT_TRUE(session.WaitForText("typed"));
    ASSERT_EQ(kill(session.ProgramPid(), signal), 0);
    ASSERT_TRUE(session.WaitForText("SHELL")) << signal;
    const TerminalCapture screen = session.Capture();
    int typedRow = 0;
    int shellRow = 0;
    for (int row = 1; row <= 25; ++row) {
      if (screen.RowText(row) == "typed") typedRow = row;
      if (screen.RowText(row).find("SHELL") != std::string::npos) shellRow = row;
    }
    ASSERT_NE(typedRow, 0) << signal << ": the last row was erased";
    EXPECT_LT(typedRow, 25) << signal << ": no line feed made room";
    EXPECT_EQ(screen.RowText(typedRow - 1), "Adding  to pcbfiles.lst") << signal;
    EXPECT_GT(shellRow, typedRow) << signal;
    EXPECT_EQ(session.WaitForExit(), 0) << signal << ": the shell's own end";
  }
}

}  // namespace
}  // namespace quill::testing
