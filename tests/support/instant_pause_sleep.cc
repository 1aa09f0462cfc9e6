// The program's sleep, instant: linked into the tests' own copy of a
// program that is linked statically (the 32-bit ARM one), which no
// preloaded shim can reach. Every pause is over at once, as with the shim
// (bench/instant_pauses.cc) in the runs of a program linked dynamically.
#include "runtime/terminal.h"

namespace quill {

bool SleepUntilUs(std::int64_t) { return true; }

}  // namespace quill
