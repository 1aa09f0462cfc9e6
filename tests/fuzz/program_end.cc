// The fuzz build's end of the process and its pauses, linked in place of
// the program's own: inside RunProgramToItsEnd the end jumps back to the
// harness, and every pause is over at once. The program's own data holds no
// resources that unwinding would have to free.
#include "tests/fuzz/program_end.h"

#include <csetjmp>

#include "app/program_flow.h"
#include "runtime/process_exit.h"
#include "runtime/terminal.h"
#include "tests/fuzz/fuzz_targets.h"

namespace quill {

namespace {

std::jmp_buf endOfRun;
bool inWholeRun = false;

}  // namespace

// A whole run's animation takes no time here.
bool SleepUntilUs(std::int64_t) { return true; }

void EndProcess(int code) {
  fuzz::Require(inWholeRun, "the program ends only inside a whole run");
  std::longjmp(endOfRun, (code & 0xFF) + 1);
}

namespace fuzz {

int RunProgramToItsEnd() {
  inWholeRun = true;
  const int jumped = setjmp(endOfRun);
  if (jumped == 0) {
    RunProgram();
    Require(false, "the program ends through EndProcess");
  }
  inWholeRun = false;
  return jumped - 1;
}

}  // namespace fuzz
}  // namespace quill
