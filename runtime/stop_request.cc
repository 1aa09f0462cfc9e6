/*
 * Holds the process-wide stop and redraw flags; a reset clears all but the redraw request.
 */
#include "runtime/stop_request.h"

namespace quill {

std::atomic<int> breakRequested = 0;
std::atomic<int> endingSignal = 0;
std::atomic<int> terminalRedrawRequested = 0;
bool programEnding = false;

void ResetStopRequests() {
  breakRequested = 0;
  endingSignal = 0;
  programEnding = false;
}

}  // namespace quill
