// The text files' pending error, as DOS's IOResult: the first failure is
// kept, and while one is pending reads and writes do nothing; a stop request
// is left pending the same way. And the waits that a signal cut short, which
// are repeated.
#pragma once

#include "runtime/dos_error.h"
#include "runtime/files.h"

namespace quill {

/// The error of the first failed operation, DosError::None when none is
/// pending; set through SetIoError, which keeps the first.
extern DosError pendingIoResult;

/// Leaves `error` pending, unless an earlier error already is: the first
/// failure is the one reported.
void SetIoError(DosError error);

/// The pending error, which is cleared. A stop request is no error to
/// take: it stays pending, for the end of the program to act on, and
/// DosError::None is returned.
DosError TakeIoResult();

/// True while no break or ending signal was recorded. One that was is left
/// pending as the I/O error (DosError::StopPending), for the end of the
/// program to act on, and the answer is false. Asked at every block
/// transfer, as DOS does with BREAK ON (a copy that never ends can still be
/// ended), and before an interrupted call is repeated.
bool GoOnUnlessStopRequested();

/// Called when a wait of a file (an open, a read, a write) was cut short by a
/// signal and is about to be repeated: the console draws a terminal again
/// that came back from a stop or changed its size.
void SetInterruptedWaitHook(void (*hook)());
extern void (*interruptedWaitHook)();

/// Makes a system call through the files seam, repeated when a signal cut it
/// short; a terminal back from a stop is drawn again meanwhile (the drawing
/// may itself be cut short by the break, so the stop is looked at after it).
/// Interrupted comes back only when the program is to stop.
template <typename Call>
FileOutcome RepeatedWhileInterrupted(Call call) {
  for (;;) {
    const FileOutcome outcome = call();
    if (outcome.status != FileStatus::Interrupted) return outcome;
    if (interruptedWaitHook != nullptr) interruptedWaitHook();
    if (!GoOnUnlessStopRequested()) return outcome;
  }
}

}  // namespace quill
