// The sleep of the console's pauses, apart from the rest of the terminal
// seam: tests that record the pauses link their own in its place.
#include <time.h>

#include <cerrno>

#include "runtime/terminal.h"

namespace quill {

bool SleepUntilUs(std::int64_t deadlineUs) {
  struct timespec until {};
  until.tv_sec = static_cast<time_t>(deadlineUs / 1000000);
  until.tv_nsec = static_cast<long>(deadlineUs % 1000000) * 1000L;
  // An absolute deadline: a signal that cuts the sleep short cannot shorten the wait.
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != EINTR;
}

}  // namespace quill
