/*
 * Runs a shell script made of the pause setting, a change of directory and the caller's command,
 * then reports how the shell ended and what went to a scratch file. The pause setting depends on a
 * flag shared by the whole process; nothing here clears it, so it has to be set before the run it
 * is meant for.
 */
#include "tests/support/run_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace quill::testing {

std::string ProgramPath() { return QUILL_PROGRAM_PATH; }

namespace {
bool realPauses = false;
}  // namespace

void UseRealPauses() { realPauses = true; }

std::string PausesSetting() {
#ifdef QUILL_INSTANT_PAUSES_PATH
  if (!realPauses)
    return "LD_PRELOAD=" + ShellQuote(QUILL_INSTANT_PAUSES_PATH) + "; export LD_PRELOAD; ";
#endif
  return "";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    // A final LF adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", "" and "b".
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

ProgramRun RunShell(const std::string& directory, const std::string& shellCommand) {
  TempDir scratch;
  const std::string outputPath = scratch / "stdout";
  // If the directory can't be entered the shell exits with 99 before the output file exists, so
  // the output reads "<missing>".
  const std::string script = PausesSetting() + "cd " + ShellQuote(directory) +
                             " || exit 99; PROGRAM=" + ShellQuote(ProgramPath()) +
                             "; exec </dev/null >" + ShellQuote(outputPath) + "; " + shellCommand;
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  pid_t child = 0;
  ProgramRun run;
  // Only standard input, output and error: descriptors the test runner left
  // open would change what a run with a low descriptor limit can open.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const int spawned =
      posix_spawn(&child, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.output = ReadFileBytes(outputPath);
  return run;
}

ProgramRun RunProgram(const std::string& directory) {
  // exec puts the program in the shell's place, so a signal that ends it is reported as the
  // child's signal.
  return RunShell(directory, "exec \"$PROGRAM\"");
}

}  // namespace quill::testing
