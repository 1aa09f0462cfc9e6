// The signals of a terminal session (Ctrl-Z, SIGCONT, SIGWINCH, the
// faults), installed by the session (terminal.cc) with what their handlers
// are to do to the terminal: the handlers know no more of the session.
#pragma once

#include <signal.h>

#include "runtime/posix/signal_mask.h"

namespace quill {

/// What a session's signal handlers do to its terminal; both signal-safe.
struct SessionActions {
  /// The restore sequence and the settings given back: before a stop or a
  /// fault acts.
  void (*leaveTidy)() = nullptr;
  /// The session's settings again, back from a stop (the shell may have
  /// reset the terminal meanwhile).
  void (*resume)() = nullptr;
};

/// The handlers of a terminal session, acting through `actions` (kept);
/// called with every signal blocked (SignalBlock).
void InstallSessionSignals(const SessionActions& actions);
void UninstallSessionSignals();

/// Blocks every signal while it lives: the state that handlers read is
/// changed only so.
class SignalBlock {
 public:
  SignalBlock() : held_(HoldEverySignal(previous_)) {}
  ~SignalBlock() {
    if (held_) GiveSignalsBack(previous_);
  }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_{};
  bool held_;
};

}  // namespace quill
