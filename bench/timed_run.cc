/*
 * Times a shell script from just before its spawn until its wait returns, with processor time from
 * that same wait, so other children's usage stays out.
 */
#include "bench/timed_run.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

extern char** environ;

namespace quill::bench {

namespace {

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

Measured TimeShellCommand(const std::string& script) {
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  Measured measured;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    // The status is still -1 here, which no caller can take for success.
    return measured;
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  measured.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measured.processorSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  // The raw wait status, not the exit code: `exit 1` gives 256.
  measured.status = status;
  return measured;
}

}  // namespace quill::bench
