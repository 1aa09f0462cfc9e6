// A system call that may block in the kernel (a write to a terminal that
// takes fewer bytes than it is given, the open of a FIFO that waits for its
// writer), made so that it always ends: a POSIX timer's signal cuts it short
// (EINTR, or the count done so far) after a limit, and at once when a stop
// or redraw request arrives while it is under way, also just before it
// blocks.
#pragma once

#include <signal.h>
#include <time.h>

namespace quill {

/// Makes the timer, on real-time signal `signalNumber`, whose handler must
/// pass the timer's own arrivals to IsBlockingCallTimer. False where the
/// system has no such timer: calls then block as they would.
bool MakeBlockingCallTimer(int signalNumber);

/// Gives the timer up: its signal cannot reach the program (held by a mask
/// that cannot be changed). Calls are then made as where there is none.
void ForgetBlockingCallTimer();

/// Whether a signal with `info` came from the timer (SI_TIMER, its tag).
bool IsBlockingCallTimer(const siginfo_t* info);

/// A request arrived (called by the signal handlers): a blocking call under
/// way is cut short at once. Signal-safe.
void CutBlockingCallShort();

/// What BeginBlockingCall changed, for EndBlockingCall to put back.
struct BlockingCall {
  struct itimerspec previous {};
  bool outerUnderWay = false;  // a call this one interrupted (a signal's restore)
  bool timed = false;          // the timer was set: `previous` is to be put back
  bool limitFailed = false;    // a limit was asked for, and the timer could not be set
};

/// From here to EndBlockingCall one blocking call is made. With `limitMs` at
/// 0 or more it is cut short once that has passed, and every 20 ms after
/// (so that one not yet blocked when the time came is cut short too); with
/// -1 only by a request, one that is pending already included. Nests, and
/// signal-safe. Where there is no timer, a limit asked for is `limitFailed`.
BlockingCall BeginBlockingCall(int limitMs);
void EndBlockingCall(const BlockingCall& call);

}  // namespace quill
