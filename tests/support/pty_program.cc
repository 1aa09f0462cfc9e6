/*
 * Runs a shell command on a pseudo-terminal and lets a test read it, hang it up or wait for it.
 * The constructor forks the shell as a session leader, so its process id also names the session
 * that the destructor ends. Drain gathers output from the master, while WaitForExit collects the
 * exit status and records that in reaped_, which the destructor consults.
 */
#include "tests/support/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

#include "tests/support/process_state.h"
#include "tests/support/run_program.h"
#include "tests/support/shell_quote.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PtyProgram::PtyProgram(const std::string& directory, const std::string& shellCommand) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int slave = -1;
  char name[128] = {};
  // On failure pid_ stays -1, so WaitForExit returns -1 at once and the destructor ends nothing.
  if (openpty(&master_, &slave, name, nullptr, &size) != 0) return;
  slaveName_ = name;
  const std::string script = PausesSetting() + "cd " + ShellQuote(directory) +
                             " || exit 99; PROGRAM=" + ShellQuote(ProgramPath()) + "; " +
                             shellCommand;
  pid_ = fork();
  if (pid_ == 0) {
    ResetSignalsForChild();
    // Must precede TIOCSCTTY: only a session leader without a controlling terminal can take one.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    // Drops the child's copy of the master too; while it stayed open, HangUp would not hang up the
    // slave.
    closefrom(3);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
}

PtyProgram::~PtyProgram() {
  // The shell leads a session of its own: all of it ends with the test.
  EndSession(pid_);
  // Cannot block for long, as EndSession has just sent SIGKILL.
  if (pid_ > 0 && !reaped_) waitpid(pid_, nullptr, 0);
  if (master_ >= 0) close(master_);
}

void PtyProgram::HangUp() {
  if (master_ >= 0) close(master_);
  // Keeps the destructor from closing the descriptor number again.
  master_ = -1;
}

void PtyProgram::Drain(int quietMs, int timeoutMs) {
  const std::int64_t endMs = NowMs() + timeoutMs;
  for (;;) {
    const std::int64_t leftMs = endMs - NowMs();
    if (leftMs <= 0) return;
    struct pollfd terminal {};
    terminal.fd = master_;
    terminal.events = POLLIN;
    // With 50 ms left and quietMs 200, waits only 50.
    const int ready = poll(&terminal, 1, static_cast<int>(leftMs < quietMs ? leftMs : quietMs));
    if (ready <= 0) return;
    char bytes[4096];
    const ssize_t count = read(master_, bytes, sizeof bytes);
    // Linux fails the read with EIO once no slave descriptor is open.
    if (count <= 0) return;
    output_.append(bytes, static_cast<std::size_t>(count));
  }
}

int PtyProgram::WaitForExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  const std::int64_t endMs = NowMs() + timeoutMs;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (NowMs() >= endMs) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reaped_ = true;
  // SIGKILL, number 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

pid_t FirstChild(pid_t pid) {
  std::istringstream children(
      ReadWholeFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  pid_t child = -1;
  if (!(children >> child)) return -1;
  return child;
}

}  // namespace quill::testing
