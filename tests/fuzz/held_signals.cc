/*
 * Timer, mask and dispositions are saved in that order and put back in the reverse order.
 */
#include "tests/fuzz/held_signals.h"

namespace quill::fuzz {

HeldSignals::HeldSignals() {
  const itimerval noTimer{};
  setitimer(ITIMER_REAL, &noTimer, &savedTimer_);
  sigset_t everything;
  sigfillset(&everything);
  sigprocmask(SIG_BLOCK, &everything, &savedMask_);
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, nullptr, &saved_[signal]);
}

HeldSignals::~HeldSignals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &saved_[signal], nullptr);
  }
  // Unblocked only after the dispositions are back, so a signal still pending meets the restored
  // one.
  sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
  setitimer(ITIMER_REAL, &savedTimer_, nullptr);
}

}  // namespace quill::fuzz
