/*
 * One program-wide slot keeps the first error until TakeIoResult empties it, which it does for any
 * error but a stop request.
 */
#include "runtime/io_result.h"

#include "runtime/stop_request.h"

namespace quill {

DosError pendingIoResult = DosError::None;
void (*interruptedWaitHook)() = nullptr;

void SetIoError(DosError error) {
  if (pendingIoResult == DosError::None) pendingIoResult = error;
}

DosError TakeIoResult() {
  if (pendingIoResult == DosError::StopPending) return DosError::None;
  const DosError result = pendingIoResult;
  pendingIoResult = DosError::None;
  return result;
}

bool GoOnUnlessStopRequested() {
  if (!StopRequested()) [[likely]]
    return true;
  // An error already pending stays in the slot; the answer is false all the same.
  SetIoError(DosError::StopPending);
  return false;
}

void SetInterruptedWaitHook(void (*hook)()) { interruptedWaitHook = hook; }

}  // namespace quill
