#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/process_state.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quill::testing {

namespace {
bool realPauses = false;
}  // namespace

std::string ProgramPath() {
#ifdef QUILL_INSTANT_PAUSES_PROGRAM_PATH
  // A program linked statically: its copy with instant pauses, unless the
  // test is about them.
  if (!realPauses) return QUILL_INSTANT_PAUSES_PROGRAM_PATH;
#endif
  return QUILL_PROGRAM_PATH;
}

std::string ProgramBinary() { return QUILL_PROGRAM_BINARY; }

std::string CommandFor(const std::string& program) {
#ifdef QUILL_EMULATED
  return std::string(QUILL_EMULATOR) + " " + ShellQuote(program);
#else
  return ShellQuote(program);
#endif
}

bool StraceReachesTheProgram() {
#ifdef QUILL_EMULATED
  return false;
#else
  return std::system("strace -V >/dev/null 2>&1") == 0;
#endif
}

void UseRealPauses() { realPauses = true; }

std::string PausesSetting() {
#ifdef QUILL_INSTANT_PAUSES_PATH
#ifdef QUILL_EMULATED
  // For the emulated program only: the shell and the emulator are this
  // machine's own and cannot load it.
  if (!realPauses)
    return "QEMU_SET_ENV=LD_PRELOAD=" + ShellQuote(QUILL_INSTANT_PAUSES_PATH) +
           "; export QEMU_SET_ENV; ";
#else
  if (!realPauses)
    return "LD_PRELOAD=" + ShellQuote(QUILL_INSTANT_PAUSES_PATH) + "; export LD_PRELOAD; ";
#endif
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

namespace {

// How long a run may take before the test gives up on it (below CTest's
// limit, so that the test can still end what it started).
constexpr int RunLimitMs = 90000;

// Waits for `child` at most RunLimitMs; false when it did not end in time.
bool WaitBounded(pid_t child, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RunLimitMs);
  // A pidfd is readable when the child ends: no polling where there is one.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool ended = false;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) {
      ended = true;
      break;
    }
    const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
    if (leftMs <= 0) break;
    if (process >= 0) {
      struct pollfd end {};
      end.fd = process;
      end.events = POLLIN;
      poll(&end, 1, static_cast<int>(leftMs < 1000 ? leftMs : 1000));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (process >= 0) close(process);
  return ended;
}

}  // namespace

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
  // A session of its own, every signal at its default and none blocked:
  // whatever the test runner was started with (SIGINT ignored under nohup,
  // a background job's SIGQUIT), the run starts as from a fresh shell, and
  // all it starts can be ended with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const int spawned =
      posix_spawn(&child, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (!WaitBounded(child, status)) {
    ADD_FAILURE() << "the run did not end within " << RunLimitMs / 1000 << " s: " << shellCommand;
    EndSession(child);
    waitpid(child, &status, 0);
  }
  EndSession(child);  // what the run left behind (a job in the background)
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.output = ReadWholeFile(outputPath);
  return run;
}

std::string Cp437UpperHalfByPython(const std::string& directory) {
  const ProgramRun codec =
      RunShell(directory,
               "python3 -c \"import sys; sys.stdout.buffer.write(bytes(range(0x80, "
               "0x100)).decode('cp437').encode('utf-8'))\"");
  return codec.exitCode == 0 ? codec.output : std::string();
}

ProgramRun RunProgram(const std::string& directory) {
  // exec puts the program in the shell's place, so a signal that ends it is reported as the
  // child's signal.
  return RunShell(directory, "exec \"$PROGRAM\"");
}

void ResetSignalsForChild() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

int RunWithStandardOutput(const std::string& directory, int output, int controlling) {
  const std::string script = PausesSetting() + "cd " + ShellQuote(directory) +
                             " || exit 99; exec " + ShellQuote(ProgramPath());
  const pid_t child = fork();
  if (child == 0) {
    ResetSignalsForChild();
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
  if (!WaitBounded(child, status)) {
    ADD_FAILURE() << "the run did not end within " << RunLimitMs / 1000 << " s";
    EndSession(child);
    waitpid(child, &status, 0);
    return -1;
  }
  EndSession(child);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace quill::testing
