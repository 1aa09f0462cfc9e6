// Whole runs of the program inside one fuzzing process: the end of the
// program returns to the harness instead of ending the process.
#pragma once

namespace quill::fuzz {

/// Runs the whole program (RunProgram) and returns the exit code it ended
/// with. Every other way the program ends stops the fuzzing run.
int RunProgramToItsEnd();

}  // namespace quill::fuzz
