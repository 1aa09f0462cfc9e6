// Runs the built program, or a shell command around it, and reports what it
// wrote on standard output and how it ended.
#pragma once

#include <string>
#include <vector>

#include "tests/support/shell_quote.h"

namespace quill::testing {

/// The built program's path (for a build for another processor, a script
/// that runs it under its emulator). Where the program is linked statically
/// (no preloaded shim can make its pauses instant), the runs of a test that
/// did not call UseRealPauses run its copy with an instant sleep.
std::string ProgramPath();

/// The built program's executable file itself (ELF sections, stripping).
std::string ProgramBinary();

/// A shell command that runs the executable `program` (an installed or
/// unpacked copy of the program): quoted, under the emulator where the
/// program is built for another processor.
std::string CommandFor(const std::string& program);

/// Whether the program is built for another processor and runs under an
/// emulator (qemu-user), which has descriptors and real-time signals of its
/// own, and which no tool of this machine's (strace, valgrind) sees into.
#ifdef QUILL_EMULATED
inline constexpr bool ProgramIsEmulated = true;
#else
inline constexpr bool ProgramIsEmulated = false;
#endif

/// Whether strace, started on ProgramPath(), traces the program's own system
/// calls and can make them fail: it is installed, and the program is this
/// processor's own (under an emulator it would trace the emulator's).
bool StraceReachesTheProgram();

/// The runs of this test (RunShell, TmuxSession) pause as the program asks.
/// Every other test's runs have instant pauses (a preloaded shim), so that
/// the suite does not wait out the closing animation; a test about the
/// pauses, or that acts during one, calls this first.
void UseRealPauses();

/// What starts a shell command so that the program's pauses are as this
/// test wants them: an export of the shim, or nothing.
std::string PausesSetting();

/// The lines of `text`, without their LF.
std::vector<std::string> Lines(const std::string& text);

struct ProgramRun {
  int exitCode = -1;   // the exit status, or -1 when a signal ended it
  int signal = 0;      // the signal that ended it, 0 when it exited
  std::string output;  // everything it wrote on standard output
};

/// Runs `shellCommand` with /bin/sh in `directory`, standard output into a
/// file; `$PROGRAM` in the command is the built program. Standard input is
/// /dev/null unless the command redirects it. The shell starts in a session
/// of its own with every signal at its default and unblocked; a run that
/// takes more than 90 s fails the test and is ended, all it started with it.
ProgramRun RunShell(const std::string& directory, const std::string& shellCommand);

/// Runs the program in `directory` with standard output into a file.
ProgramRun RunProgram(const std::string& directory);

/// The glyphs of code page 437's upper half (0x80 to 0xFF, in order) as
/// UTF-8, by Python's cp437 codec: a table written apart from the
/// program's. Empty where python3 cannot be run.
std::string Cp437UpperHalfByPython(const std::string& directory);

/// In a child about to exec the program: every signal at its default and
/// none blocked, whatever the test runner was started with (SIGINT ignored
/// under nohup or as a script's background job), as from a fresh shell.
void ResetSignalsForChild();

/// Runs the program in `directory` with standard input /dev/null and
/// standard output the descriptor `output` (a pipe, a terminal the test
/// made), in a session of its own whose controlling terminal is
/// `controlling` (-1: none), every signal at its default. Its exit status
/// (128 + a signal's number after a signal), or -1 when it did not end
/// within 90 s (a failure of the test; its session is ended then).
int RunWithStandardOutput(const std::string& directory, int output, int controlling = -1);

}  // namespace quill::testing
