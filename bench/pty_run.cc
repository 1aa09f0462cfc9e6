// Runs a program on a pseudo-terminal of 80 by 25 and drains what it draws,
// as a sysop's terminal window would: the benchmark's terminal contender,
// with no terminal emulator's own cost on top. Exits with the program's
// status.
//
//     pty_run PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pty_run PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  // Until the program and everything it started close the terminal (EIO).
  char drained[65536];
  while (read(terminal, drained, sizeof drained) > 0) {
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
