// Holding every signal for a moment and giving the mask back, for the seam's
// files that must look at what a handler set and act before another signal
// comes. A failed change of the mask is never taken for a done one.
#pragma once

#include <signal.h>

namespace quill {

/// Holds every signal; `previous` is then the mask to give back. False,
/// with nothing held and `previous` unused, when the mask cannot be changed.
inline bool HoldEverySignal(sigset_t& previous) {
  sigset_t all;
  sigfillset(&all);
  return sigprocmask(SIG_BLOCK, &all, &previous) == 0;
}

/// Gives `previous` back. Tried again should it fail: a program left with
/// every signal held would hear no break, no ending signal and no timer.
inline void GiveSignalsBack(const sigset_t& previous) {
  for (int attempt = 0; attempt < 3 && sigprocmask(SIG_SETMASK, &previous, nullptr) != 0;
       ++attempt) {
  }
}

}  // namespace quill
