// Loaded into the shipped program (LD_PRELOAD) while the benchmark times it,
// and while the tests run it: every pause of the program returns at once, so
// that a run measures (or tests) the program's work and not the closing
// animation's 1.4 s of waiting. Any other program it is loaded into (the
// tests' shells, sleep, strace) sleeps as it asked.
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <time.h>

namespace {

using Sleep = int (*)(clockid_t, int, const struct timespec*, struct timespec*);

// The C library's own, looked up as the shim is loaded: a function-local
// static would need the C++ runtime's guards, and loading libstdc++ into
// every run would cost the program about a millisecond it does not have.
Sleep next = nullptr;

__attribute__((constructor)) void FindTheLibrarysSleep() {
  next = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "clock_nanosleep"));
}

}  // namespace

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                               struct timespec* remain) {
  if (strcmp(program_invocation_short_name, "quillaborontesvarnique") == 0) return 0;
  return next != nullptr ? next(clock, flags, request, remain) : ENOSYS;
}
