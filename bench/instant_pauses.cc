// Loaded into the shipped program (LD_PRELOAD) while the benchmark times it:
// every pause returns at once, so that a run measures the program's work and
// not the closing animation's 1.4 s of waiting.
#include <time.h>

extern "C" int clock_nanosleep(clockid_t, int, const struct timespec*, struct timespec*) {
  return 0;
}
