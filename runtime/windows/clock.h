// The Windows clock's counts as microseconds (the pauses' unit).
#pragma once

#include <cstdint>

namespace quill {

/// `ticks` of a counter that runs `frequency` ticks a second, in whole
/// microseconds, rounded down: a deadline reached by this clock is never
/// reached early. In two parts, so that the product cannot overflow.
constexpr std::int64_t MicrosecondsFromTicks(std::int64_t ticks, std::int64_t frequency) {
  return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

}  // namespace quill
