// The fuzzing process's signals kept from the code under test: a target
// that starts the console has the program's handlers installed, which would
// take libFuzzer's own (its SIGALRM times inputs out) and end the whole
// fuzzing process as the program's end by that signal.
#pragma once

#include <signal.h>
#include <sys/time.h>

namespace quill::fuzz {

/// While one lives, libFuzzer's timer is held and every signal waits; at
/// its end every signal's disposition, the mask and the timer are as before.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  itimerval savedTimer_{};
  sigset_t savedMask_{};
  struct sigaction saved_[NSIG] {};
};

}  // namespace quill::fuzz
