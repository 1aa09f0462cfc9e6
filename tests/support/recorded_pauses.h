// The console's pauses in a test binary that links recorded_pauses.cc in
// place of the program's sleep (quill_pause_sleep): none sleeps, each is
// recorded, and the break key can be pressed in a chosen one.
#pragma once

#include <functional>
#include <vector>

namespace quill::testing {

struct RecordedPauses {
  std::vector<int> delaysMs;  // each pause's length, in order
  int breakAtPause = 0;       // > 0: the break key is pressed during that pause (1 is the first)
  /// Called as each pause begins, after what came before it was drawn.
  std::function<void()> atEachPause;
};

/// What the pauses so far were; a test starts it afresh.
extern RecordedPauses recordedPauses;

}  // namespace quill::testing
