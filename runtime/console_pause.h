// The console's pauses.
#pragma once

namespace quill {

/// Waits `delayMs` milliseconds, all of them even when signals arrive; the
/// screen is drawn again meanwhile when the terminal asks for it. An ending
/// signal ends the wait at once, with DosError::StopPending left pending.
void PauseMs(int delayMs);

}  // namespace quill
