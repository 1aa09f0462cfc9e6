// Runs the built program, or a shell command around it, and reports what it
// wrote on standard output and how it ended.
#pragma once

#include <string>
#include <vector>

#include "tests/support/shell_quote.h"

namespace quill::testing {

/// The built program's path.
std::string ProgramPath();

/// The lines of `text`, without their LF.
std::vector<std::string> Lines(const std::string& text);

struct ProgramRun {
  int exitCode = -1;   // the exit status, or -1 when a signal ended it
  int signal = 0;      // the signal that ended it, 0 when it exited
  std::string output;  // everything it wrote on standard output
};

/// Runs `shellCommand` with /bin/sh in `directory`, standard output into a
/// file; `$PROGRAM` in the command is the built program. Standard input is
/// /dev/null unless the command redirects it.
ProgramRun RunShell(const std::string& directory, const std::string& shellCommand);

/// Runs the program in `directory` with standard output into a file.
ProgramRun RunProgram(const std::string& directory);

}  // namespace quill::testing
