// A terminal that takes nothing for a while (output stopped with Ctrl-S) in a
// real terminal emulator (tmux): waited for without spinning, and never
// holding a run that was asked to stop.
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
#include "tests/support/process_state.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_expect.h"
#include "tests/support/tmux_screen.h"

namespace quill::testing {
namespace {

class TerminalTakingNothing : public ::testing::Test {
 protected:
  TempDir board_;
};

TEST_F(TerminalTakingNothing, ANonBlockingTerminalStoppedWithCtrlSIsWaitedForAndTheRunCompletes) {
  if (std::system("python3 -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs python3";
  UseRealPauses();  // Ctrl-S comes during the animation
  board_.Write("pcbfile.cfg", "");
  // Another process sets O_NONBLOCK on the terminal the program inherits:
  // a write while output is stopped then fails with EAGAIN instead of waiting.
  TmuxSession session(board_.path(),
                      "python3 -c 'import fcntl, os; fcntl.fcntl(1, fcntl.F_SETFL, "
                      "fcntl.fcntl(1, fcntl.F_GETFL) | os.O_NONBLOCK)'; "
                      "\"$PROGRAM\"; code=$?; printf after; (exit $code)");
  ASSERT_TRUE(session.WaitForText("Finished!"));
  const int pid = session.ProgramPid();
  session.SendKeys("C-s");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const long long before = ProcessorTicks(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // A wait, not a spin: far less than the 70 ticks of a busy 700 ms.
  EXPECT_LT(ProcessorTicks(pid) - before, sysconf(_SC_CLK_TCK) / 4) << "the wait spins";
  session.SendKeys("C-q");
  ASSERT_EQ(session.WaitForExit(), 0);
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(4), "                          Quillaborontesvarnique 1.0\u00DF");
  EXPECT_EQ(screen.RowText(5), "                               QUAB[VLX].[GOP]");
  EXPECT_EQ(screen.RowText(6), "after");
  EXPECT_EQ(screen.At(1, 6).foreground, -1) << "attributes reset";
  EXPECT_EQ(session.SettingsAfter(), session.SettingsBefore());
}

// A terminal that takes nothing (output stopped with Ctrl-S) never holds the
// end of a run that a signal asked to stop: after 2 s it is given up on.
class StoppedTerminal : public TerminalTakingNothing, public ::testing::WithParamInterface<int> {};

TEST_P(StoppedTerminal, AnEndingSignalEndsTheRunAllTheSame) {
  const int signalNumber = GetParam();
  board_.Write("pcbfile.cfg", ConfigFor({{"wait.fifo", "A FIFO"}}));
  TmuxSession session(board_.path(), "mkfifo wait.fifo; \"$PROGRAM\"");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  session.SendKeys("C-s");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int pid = session.ProgramPid();
  ASSERT_EQ(kill(pid, signalNumber), 0);
  // (The shell's own report of the signal waits for Ctrl-Q: the program's
  // end is watched for instead.)
  EXPECT_TRUE(WaitForProcessState(pid, HasEnded)) << "the run still waits for the terminal";
  session.SendKeys("C-q");
  EXPECT_EQ(session.WaitForExit(), 128 + signalNumber);
}

// The same while a drawing of the animation waits for the stopped terminal.
TEST_F(TerminalTakingNothing, AnEndingSignalWhileADrawingWaitsForAStoppedTerminalEndsTheRun) {
  UseRealPauses();
  board_.Write("pcbfile.cfg", "");
  TmuxSession session(board_.path(), "\"$PROGRAM\"");
  ASSERT_TRUE(session.WaitForText("Finished!"));
  const int pid = session.ProgramPid();
  session.SendKeys("C-s");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(WaitForProcessState(pid, HasEnded)) << "the run still waits for the terminal";
  session.SendKeys("C-q");
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedTerminal, ::testing::Values(SIGTERM, SIGHUP, SIGUSR1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST_F(TerminalTakingNothing, CtrlZUnderCtrlSStillStopsTheRun) {
  board_.Write("pcbfile.cfg", ConfigFor({{"wait.fifo", "A FIFO"}}));
  // Job control, so that the program's stop is not discarded.
  TmuxSession session(board_.path(), "mkfifo wait.fifo; set -m; \"$PROGRAM\"");
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  const int pid = session.ProgramPid();
  session.SendKeys("C-s");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  // The restore it writes first waits for the terminal 2 s at most.
  EXPECT_TRUE(WaitForProcessState(pid, IsStopped)) << "the stop's restore still waits";
  session.SendKeys("C-q");
  kill(pid, SIGCONT);
  kill(pid, SIGTERM);
  session.WaitForExit();
}

// The restore that Ctrl-Z's handler writes before the stop gives a terminal
// that takes nothing its 2 s: output started again within them (Ctrl-Q after
// 700 ms), the shell still finds its fresh line, colours reset.
TEST_F(TerminalTakingNothing, CtrlZUnderCtrlSLeavesTheShellItsFreshLineOnceOutputGoesOn) {
  board_.Write("a.lst", "x\r\n");
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"wait.fifo", "A FIFO"}}));
  TmuxSession session(board_.path(),
                      "mkfifo wait.fifo; set -m; \"$PROGRAM\"; printf SHELL; sleep 2");
  ASSERT_TRUE(session.WaitForText("Adding a.lst to pcbfiles.lst"));
  ASSERT_TRUE(session.WaitUntilProgramWaits());
  const int pid = session.ProgramPid();
  session.SendKeys("C-s");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const long long before = ProcessorTicks(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_LT(ProcessorTicks(pid) - before, sysconf(_SC_CLK_TCK) / 4) << "the restore spins";
  session.SendKeys("C-q");
  ASSERT_TRUE(session.WaitForText("SHELL"));
  const TerminalCapture screen = session.Capture();
  EXPECT_EQ(screen.RowText(1), "Adding a.lst to pcbfiles.lst") << "the shell wrote over the screen";
  ExpectShellTextInItsOwnColours(screen, "SHELL", 2, 5);
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);
  session.WaitForExit();
}

}  // namespace
}  // namespace quill::testing
