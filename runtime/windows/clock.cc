// The monotonic clock, apart from the terminal and the files that both
// measure waits with it, so that neither calls the other for the time.
#include "runtime/windows/clock.h"

#include <windows.h>

#include "runtime/terminal.h"

namespace quill {

std::int64_t MonotonicUs() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return MicrosecondsFromTicks(now.QuadPart, frequency.QuadPart);
}

}  // namespace quill
