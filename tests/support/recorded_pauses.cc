// The program's sleep, as a test that records the pauses has it: the pause
// is recorded and over at once, the break pressed during it where asked.
#include "tests/support/recorded_pauses.h"

#include <csignal>

#include "runtime/stop_request.h"
#include "runtime/terminal.h"

namespace quill {

namespace testing {
RecordedPauses recordedPauses;
}  // namespace testing

bool SleepUntilUs(std::int64_t deadlineUs) {
  testing::RecordedPauses& pauses = testing::recordedPauses;
  // The pause's length, from its deadline: whole milliseconds, rounded up.
  const std::int64_t leftUs = deadlineUs - MonotonicUs();
  pauses.delaysMs.push_back(static_cast<int>((leftUs + 999) / 1000));
  if (pauses.atEachPause) pauses.atEachPause();
  if (static_cast<int>(pauses.delaysMs.size()) == pauses.breakAtPause) {
    breakRequested = 1;  // as SIGINT would
  }
  return true;
}

}  // namespace quill
