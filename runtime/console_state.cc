#include "runtime/console_state.h"

#include "runtime/made_at_start.h"

namespace quill {

// Made when the program starts rather than kept in its data: all but a few
// bytes of it are zero.
ConsoleState consoleState = MadeAtStart<ConsoleState>();

}  // namespace quill
