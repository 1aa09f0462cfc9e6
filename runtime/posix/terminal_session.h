// What the POSIX terminal seam's two files share: the session that the
// signal handlers put right (terminal.cc), and the handlers that the session
// installs (signals.cc).
#pragma once

#include <signal.h>

namespace quill {

/// Writes the restore sequence and gives the terminal its settings back,
/// while a session is active: before a stop or a fault acts. Signal-safe.
void LeaveTerminalTidy();

/// The session's settings again, back from a stop. Signal-safe.
void ResumeTerminalSession();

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
