// The timer that bounds a blocking call, on a real timer and a real read
// that blocks: an empty pipe whose writer stays. A guard (SIGALRM, 3 s)
// ends a read that the timer failed to cut short, so that the test fails
// instead of hanging; where a request is to cut the call short within
// milliseconds, the guard comes after half a second.
#include "runtime/posix/blocking_call.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "runtime/stop_request.h"

namespace quill {
namespace {

volatile sig_atomic_t timerArrivals = 0;
volatile sig_atomic_t guardFired = 0;

void OnTimer(int, siginfo_t* info, void*) {
  if (IsBlockingCallTimer(info)) timerArrivals = timerArrivals + 1;
}
void OnGuard(int) { guardFired = 1; }

class BlockingCallTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A signal no other test's handlers take; neither handler restarts the
    // read it cuts short.
    timerSignal_ = SIGRTMAX - 2;
    struct sigaction action {};
    action.sa_sigaction = OnTimer;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(timerSignal_, &action, &savedTimer_), 0);
    struct sigaction guard {};
    guard.sa_handler = OnGuard;
    sigemptyset(&guard.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &guard, &savedGuard_), 0);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, timerSignal_);
    sigaddset(&signals, SIGALRM);
    ASSERT_EQ(sigprocmask(SIG_UNBLOCK, &signals, &savedMask_), 0);
    ForgetBlockingCallTimer();
    ASSERT_TRUE(MakeBlockingCallTimer(timerSignal_));
    ASSERT_EQ(pipe(pipe_), 0);
    ResetStopRequests();
    timerArrivals = 0;
    guardFired = 0;
  }
  void TearDown() override {
    alarm(0);
    ForgetBlockingCallTimer();
    close(pipe_[0]);
    close(pipe_[1]);
    sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
    sigaction(SIGALRM, &savedGuard_, nullptr);
    sigaction(timerSignal_, &savedTimer_, nullptr);
    ResetStopRequests();
  }

  // A read that blocks until a signal cuts it short: true when the timer
  // did, before the guard came after `guardMs`.
  bool ReadIsCutShortByTheTimer(int guardMs = 3000) {
    guardFired = 0;
    struct itimerval guard {};
    guard.it_value.tv_sec = guardMs / 1000;
    guard.it_value.tv_usec = static_cast<suseconds_t>(guardMs % 1000) * 1000;
    setitimer(ITIMER_REAL, &guard, nullptr);
    char byte = 0;
    const ssize_t read = ::read(pipe_[0], &byte, 1);
    const int error = errno;
    const struct itimerval off {};
    setitimer(ITIMER_REAL, &off, nullptr);
    return read < 0 && error == EINTR && guardFired == 0 && timerArrivals > 0;
  }

  // Keeps the processor busy for `ms` without a call a signal could cut
  // short: the time between the call's start and its block.
  static void BusyFor(int ms) {
    struct timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      struct timespec now {};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= ms) {
        return;
      }
    }
  }

  int timerSignal_ = 0;
  int pipe_[2] = {-1, -1};
  struct sigaction savedTimer_ {};
  struct sigaction savedGuard_ {};
  sigset_t savedMask_{};
};

// A limit that passed before the call blocked (the timer's first arrival
// came while the program was still on its way to the call) still cuts the
// call short: the timer repeats. A limit of 0 is a limit too.
TEST_F(BlockingCallTimer, ALimitThatPassedBeforeTheCallBlockedStillCutsItShort) {
  for (const int limitMs : {0, 5}) {
    SCOPED_TRACE(limitMs);
    timerArrivals = 0;
    const BlockingCall call = BeginBlockingCall(limitMs);
    EXPECT_TRUE(call.timed);
    BusyFor(limitMs + 30);
    EXPECT_GT(timerArrivals, 0) << "the limit passed before the read";
    timerArrivals = 0;
    EXPECT_TRUE(ReadIsCutShortByTheTimer());
    EndBlockingCall(call);
  }
}

// A stop request that comes during a call without a limit (from a signal
// handler, as the break's does) cuts it short, also a call nested in
// another (a handler's restore write inside a read): once the inner call
// has ended, the outer one is still cut short, by its own limit or by a
// request.
TEST_F(BlockingCallTimer, ARequestAndAnOuterCallsLimitOutliveACallNestedInIt) {
  {
    const BlockingCall call = BeginBlockingCall(-1);
    EXPECT_FALSE(call.timed);
    breakRequested = 1;
    CutBlockingCallShort();
    EXPECT_TRUE(ReadIsCutShortByTheTimer(500)) << "a request during the call";
    EndBlockingCall(call);
    breakRequested = 0;
  }
  {
    breakRequested = 1;
    const BlockingCall call = BeginBlockingCall(-1);
    EXPECT_TRUE(ReadIsCutShortByTheTimer(500)) << "a request that came before the call";
    EndBlockingCall(call);
    breakRequested = 0;
  }
  {
    const BlockingCall outer = BeginBlockingCall(50);
    const BlockingCall inner = BeginBlockingCall(10000);
    EndBlockingCall(inner);
    timerArrivals = 0;
    EXPECT_TRUE(ReadIsCutShortByTheTimer()) << "the outer call's limit";
    EndBlockingCall(outer);
  }
  {
    const BlockingCall outer = BeginBlockingCall(-1);
    const BlockingCall inner = BeginBlockingCall(-1);
    EndBlockingCall(inner);
    breakRequested = 1;
    CutBlockingCallShort();
    timerArrivals = 0;
    EXPECT_TRUE(ReadIsCutShortByTheTimer(500)) << "a request after the inner call ended";
    EndBlockingCall(outer);
    breakRequested = 0;
  }
  // A request made during the inner call: the outer one is cut short as
  // the inner one ends.
  {
    const BlockingCall outer = BeginBlockingCall(-1);
    const BlockingCall inner = BeginBlockingCall(10000);
    breakRequested = 1;
    EndBlockingCall(inner);
    timerArrivals = 0;
    EXPECT_TRUE(ReadIsCutShortByTheTimer(500)) << "a request during the inner call";
    EndBlockingCall(outer);
    breakRequested = 0;
  }
  // And with no call under way, the timer is off: a request then starts
  // nothing.
  timerArrivals = 0;
  breakRequested = 1;
  CutBlockingCallShort();
  BusyFor(50);
  EXPECT_EQ(timerArrivals, 0);
}

}  // namespace
}  // namespace quill
