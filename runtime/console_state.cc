#include "runtime/console_state.h"

namespace quill {

// Made when the program starts, in zeroed memory rather than the program's
// data: its constructor is no constant expression, and sets only the few
// fields that start with a value.
ConsoleState consoleState;

}  // namespace quill
