// The monotonic clock, apart from the terminal and the files that both
// measure waits with it, so that neither calls the other for the time.
#include <time.h>

#include "runtime/terminal.h"

namespace quill {

std::int64_t MonotonicUs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace quill
