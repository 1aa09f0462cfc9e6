// The sleep of the console's pauses, apart from the rest of the terminal
// seam: tests that record the pauses link their own in its place.
#include <windows.h>

#include "runtime/terminal.h"
#include "runtime/windows/control_events.h"

namespace quill {

bool SleepUntilUs(std::int64_t deadlineUs) {
  for (std::int64_t now = MonotonicUs(); now < deadlineUs; now = MonotonicUs()) {
    // Whole milliseconds, rounded up: the wait never ends before the deadline.
    const auto waitMs = static_cast<DWORD>((deadlineUs - now + 999) / 1000);
    if (wakeEvent == nullptr) {
      Sleep(waitMs);
    } else if (WaitForSingleObject(wakeEvent, waitMs) == WAIT_OBJECT_0) {
      return false;
    }
  }
  return true;
}

}  // namespace quill
