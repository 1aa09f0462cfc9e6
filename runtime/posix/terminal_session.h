// What the POSIX terminal seam's two files share: the session that the
// signal handlers put right (terminal.cc), and the handlers that the session
// installs (signals.cc).
#pragma once

#include <signal.h>
#include <time.h>

namespace quill {

/// Writes the restore sequence and gives the terminal its settings back,
/// while a session is active: before a stop or a fault acts. Signal-safe.
void LeaveTerminalTidy();

/// The session's settings again, back from a stop. Signal-safe.
void ResumeTerminalSession();

/// Bounds a write to a terminal descriptor that may block (the shared one,
/// where the program could not open the terminal again), until
/// EndBoundedWrite: a timer's signal cuts the write short (EINTR, or the
/// count written so far) once `limitMs` has passed, and again every 20 ms
/// until the write ends, so that one that had not yet blocked is cut short
/// too. With `limitMs` -1 the write has no limit until a stop request: one
/// that is there, or that arrives at any moment of the write, starts the
/// timer at once. Nests (a signal's restore during a write): EndBoundedWrite
/// puts the timer back as it was. Signal-safe.
struct BoundedWrite {
  struct itimerspec previous {};
  bool unboundedBefore = false;
  bool timed = false;  // the timer is there: `previous` is to be put back
};
BoundedWrite BeginBoundedWrite(int limitMs);
void EndBoundedWrite(const BoundedWrite& write);

/// The handlers of a terminal session: Ctrl-Z, SIGCONT, SIGWINCH, faults.
void InstallSessionSignals();
void UninstallSessionSignals();

/// Blocks every signal while it lives: the state that handlers read is
/// changed only so.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace quill
