/*
 * Exits through std::exit, so automatic objects of the callers are not destroyed.
 */
#include "runtime/process_exit.h"

#include <cstdlib>

namespace quill {

void ExitProcess(int code) { std::exit(code); }

}  // namespace quill
