/*
 * Ends the process through std::exit, which leaves callers' local objects undestroyed.
 */
#include "runtime/process_exit.h"

#include <cstdlib>

namespace quill {

void EndProcess(int code) { std::exit(code); }

}  // namespace quill
