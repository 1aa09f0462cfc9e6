#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

ProgramRun RunShell(const std::string& directory, const std::string& shellCommand) {
  TempDir scratch;
  const std::string outputPath = scratch / "stdout";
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
  return RunShell(directory, "exec \"$PROGRAM\"");
}

int RunWithStandardOutput(const std::string& directory, int output, int controlling) {
  const std::string script = PausesSetting() + "cd " + ShellQuote(directory) +
                             " || exit 99; exec " + ShellQuote(ProgramPath());
  const pid_t child = fork();
  if (child == 0) {
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    if (controlling >= 0) ioctl(controlling, TIOCSCTTY, 0);
    dup2(output, STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDERR_FILENO);
    closefrom(3);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  for (int waitedMs = 0; waitpid(child, &status, WNOHANG) != child; waitedMs += 10) {
    if (waitedMs > 20000) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace quill::testing
