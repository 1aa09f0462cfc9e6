// Signals that end a batch run, on the built program: the transcript and the
// list are kept as far as they got, and a signal that came ignored stays so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "runtime/dos_error.h"
#include "tests/support/board_files.h"
#include "tests/support/fault_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// A shell command that runs the program on a FIFO as standard input, which
// the program holds the writer of itself, so that it waits in its read; once
// it waits, `signal` is sent to it, then `afterwards` is run. (A background
// job would start with SIGQUIT ignored, so the sender is the background job
// and the program the shell itself.) `before` comes ahead of the program.
std::string SignalWhileWaitingForInput(const std::string& signal, const std::string& afterwards,
                                       const std::string& before = "") {
  return "mkfifo in; exec 3<>in; me=$$; "
         "( until [ -e pcbfiles.lst ] && grep -q '^State:.*S' /proc/$me/status; do sleep 0.05; "
         "done; sleep 0.3; kill -" +
         signal + " $me; " + afterwards + " ) & " + before + "exec \"$PROGRAM\" < in";
}

// A run ended by a terminating signal while it waits for standard input,
// its standard output redirected as in a nightly batch.
class EndingSignals : public Faults, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignals, LeaveTheTranscriptAndTheListAsFarAsTheyGot) {
  if (ProgramIsEmulated && GetParam() >= SIGRTMIN) {
    GTEST_SKIP() << "the emulator gives the real-time signals numbers of its own";
  }
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"", "From a pipe"}}));
  const ProgramRun run =
      RunShell(board_.path(), SignalWhileWaitingForInput(std::to_string(GetParam()), ":"));
  EXPECT_EQ(run.signal, GetParam()) << "the program died of the signal";
  EXPECT_EQ(run.output, "Adding a.lst to pcbfiles.lst\nAdding  to pcbfiles.lst\n");
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n" + Heading("From a pipe"));
}

TEST_F(Faults, ASignalThatCameIgnoredStaysIgnored) {
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"", "From a pipe"}}));
  // Started as nohup starts a job: SIGHUP ignored. The hang-up comes while
  // the program waits for standard input; then the input ends.
  const ProgramRun run = RunShell(
      board_.path(),
      SignalWhileWaitingForInput("HUP", "sleep 0.3; printf 'late\\032' > in", "trap '' HUP; "));
  EXPECT_EQ(run.signal, 0) << "not ended by the hang-up";
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("A") + "first area\r\n" + Heading("From a pipe") + "late");
}

// The signals whose default ends a process, those a kill, a timer or a
// limit sends (SIGTERM, SIGHUP, SIGQUIT, ...) and one real-time signal.
INSTANTIATE_TEST_SUITE_P(EveryEndingSignal, EndingSignals,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGPWR, SIGIO, SIGSTKFLT,
                                           SIGRTMIN + 1));

// A block write that an ending signal cuts short keeps its bytes for the
// last flush: the list holds every block it had, the cut one included. (The
// list's second block write fails with EINTR as SIGTERM arrives.)
TEST_F(Faults, ABlockWriteCutShortByAnEndingSignalIsWrittenAtTheEnd) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  const std::string listing(1000, 'x');
  board_.Write("big.lst", listing);
  board_.Write("pcbfile.cfg", ConfigFor({{"big.lst", "Big"}}));
  const ProgramRun run = RunShell(
      board_.path(),
      "ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o /dev/null -P \"$PWD/pcbfiles.lst\" -e "
      "trace=write -e inject=write:error=EINTR:signal=SIGTERM:when=2 \"$PROGRAM\"");
  // (strace dies of the signal as its program did.)
  EXPECT_EQ(run.signal, SIGTERM) << run.output;
  const std::string full = Heading("Big") + listing;
  EXPECT_EQ(board_.Read("pcbfiles.lst"), full.substr(0, 256)) << "the cut block was dropped";
}

// A mask of signals that could not be given back once (rt_sigprocmask
// failed by strace at its first SIG_SETMASK) is given back all the same:
// left holding every signal, the run would hear no ending signal while it
// waits on a FIFO that has no writer, and wait for ever.
TEST_F(Faults, AMaskThatFailedToComeBackIsGivenBackAllTheSame) {
  if (!StraceReachesTheProgram()) GTEST_SKIP() << "needs strace";
  board_.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"wait.fifo", "Waits"}}));
  // The program (its pid in prog.pid, written by the shell it replaces) is
  // sent SIGTERM once it waits on the FIFO, and SIGKILL if still there 5 s
  // later.
  const auto command = [](const std::string& inject) {
    return "rm -f wait.fifo prog.pid pcbfiles.lst; mkfifo wait.fifo; "
           "( until [ -s prog.pid ] && [ -e pcbfiles.lst ] && "
           "grep -q '^State:.*S' /proc/$(cat prog.pid)/status; do sleep 0.05; done; "
           "sleep 0.3; p=$(cat prog.pid); kill -TERM $p; i=0; "
           "while [ -e /proc/$p ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done; "
           "kill -KILL $p ) "
           "2>/dev/null & ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o trace.out "
           "-e trace=rt_sigprocmask " +
           inject + " sh -c 'echo $$ > prog.pid; exec \"$0\"' \"$PROGRAM\"";
  };
  const ProgramRun traced = RunShell(board_.path(), command(""));
  ASSERT_EQ(traced.signal, SIGTERM) << traced.output;
  const std::vector<std::string> calls = Lines(board_.Read("trace.out"));
  const auto restore = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.find("SIG_SETMASK") != std::string::npos;
  });
  ASSERT_NE(restore, calls.end());
  const ProgramRun run =
      RunShell(board_.path(), command("-e inject=rt_sigprocmask:error=ENOMEM:when=" +
                                      std::to_string(restore - calls.begin() + 1)));
  EXPECT_EQ(run.signal, SIGTERM) << "the ending signal was not heard";
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("A") + "first area\r\n");
}

}  // namespace
}  // namespace quill::testing
