#include "runtime/windows/clock.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(WindowsClock, TicksBecomeWholeMicrosecondsNeverRoundedUp) {
  struct Case {
    std::int64_t ticks;
    std::int64_t frequency;
    std::int64_t microseconds;
  };
  const Case cases[] = {
      {10'000'000, 10'000'000, 1'000'000},  // the usual 10 MHz counter: a second
      {1, 10'000'000, 0},                   // a tenth of a microsecond is none yet
      {9, 10'000'000, 0},
      {10, 10'000'000, 1},
      {1'400'009, 10'000'000, 140'000},   // the animation's step, not a tick early
      {3'579'545, 3'579'545, 1'000'000},  // the old ACPI counter
      {3'579'544, 3'579'545, 999'999},
      // Months of uptime on a 3 GHz counter: no overflow of the product.
      {std::int64_t{3'000'000'000} * 86'400 * 90, 3'000'000'000,
       std::int64_t{86'400} * 90 * 1'000'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MicrosecondsFromTicks(c.ticks, c.frequency), c.microseconds) << c.ticks;
  }
}

}  // namespace
}  // namespace quill
