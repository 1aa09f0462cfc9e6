/*
 * Prints a broken fuzz rule to stderr and aborts, which libFuzzer reports as a crash.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_targets.h"

namespace quill::fuzz {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz rule broken: %s\n", what);
  std::abort();
}

}  // namespace quill::fuzz
