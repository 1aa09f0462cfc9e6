// Where the console waits: its pauses, and the redraw that a terminal asks
// for meanwhile.
#include "runtime/console_pause.h"

#include <cstdint>

#include "runtime/console_state.h"
#include "runtime/io_result.h"
#include "runtime/stop_request.h"
#include "runtime/terminal.h"

namespace quill {

void RedrawIfRequested() {
  if (terminalRedrawRequested == 0) return;
  if (consoleState.mode == ConsoleMode::Terminal) {
    ShowOnTerminal();
  } else {
    terminalRedrawRequested = 0;  // nothing here to draw again
  }
}

void PauseMs(int delayMs) {
  if (delayMs <= 0) return;
  // A deadline: a signal that cuts the sleep short cannot shorten the wait.
  const std::int64_t deadlineUs = MonotonicUs() + std::int64_t{delayMs} * 1000;
  while (!SleepUntilUs(deadlineUs)) {
    RedrawIfRequested();
    // A break waits for the next write statement; an ending signal does not.
    if (endingSignal != 0) {
      SetIoError(DosError::StopPending);
      return;
    }
  }
}

}  // namespace quill
