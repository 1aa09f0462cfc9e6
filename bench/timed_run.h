// A shell command run and timed, for the benchmarks: its wall time, its
// processor time (user and system, its processes together) and its status.
#pragma once

#include <string>

namespace quill::bench {

struct Measured {
  double seconds = 0;
  double processorSeconds = 0;  // user and system, the command's processes together
  int status = -1;
};

/// Runs `script` with /bin/sh and waits for it.
Measured TimeShellCommand(const std::string& script);

}  // namespace quill::bench
