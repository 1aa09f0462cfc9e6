// The terminal seam on POSIX systems: the terminal's settings for a session
// and for typed input, its size, raw writes and key reads, and the clock.
// The signals are in signals.cc. POSIX with Linux's extras where the system
// has them (SIGPWR, SIGSTKFLT), each under its own #ifdef.
#include "runtime/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "runtime/posix/errno_table.h"
#include "runtime/posix/terminal_session.h"
#include "runtime/stop_request.h"
#include "runtime/terminal_restore.h"
#include "runtime/text_mode.h"

namespace quill {

namespace {

// Everything below is read by signal handlers; it is written only while
// those signals are blocked or before the handlers are installed.
int terminalHandle = -1;
bool sessionActive = false;
bool typedInputActive = false;
bool haveSavedSettings = false;
struct termios savedSettings {};

void WriteRestoreSequence() {
  const RestoreText restore = CurrentRestoreSequence();
  const char* text = restore.text;
  std::size_t length = restore.length;
  while (length > 0) {
    ssize_t written = write(terminalHandle, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

int SetSettings(const struct termios& settings) {
  while (tcsetattr(terminalHandle, TCSANOW, &settings) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int RestoreSettings() { return haveSavedSettings ? SetSettings(savedSettings) : 0; }

struct termios RunSettings() {
  struct termios settings = savedSettings;
  settings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  return settings;
}

struct termios TypedInputSettings() {
  struct termios settings = RunSettings();
  settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | IEXTEN));
  settings.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  settings.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z is the DOS end of input
  return settings;
}

void ApplySessionSettings() {
  if (!haveSavedSettings) return;
  SetSettings(typedInputActive ? TypedInputSettings() : RunSettings());
}

}  // namespace

void LeaveTerminalTidy() {
  if (!sessionActive) return;
  WriteRestoreSequence();
  RestoreSettings();
}

void ResumeTerminalSession() {
  if (sessionActive) ApplySessionSettings();
}

void BeginTerminalSession(FileHandle handle) {
  SignalBlock block;
  terminalHandle = static_cast<int>(handle);
  haveSavedSettings = tcgetattr(terminalHandle, &savedSettings) == 0;
  ClearRestoreSequence();
  sessionActive = true;
  typedInputActive = false;
  ApplySessionSettings();
  InstallSessionSignals();
}

DosError EndTerminalSession() {
  SignalBlock block;
  if (!sessionActive) return DosError::None;
  typedInputActive = false;
  const int restoreErrno = RestoreSettings();
  const DosError error =
      restoreErrno == 0 ? DosError::None : DosErrorFromErrno(restoreErrno, IoDirection::Write);
  sessionActive = false;
  UninstallSessionSignals();
  return error;
}

void BeginTypedInput() {
  SignalBlock block;
  if (!sessionActive) return;
  typedInputActive = true;
  ApplySessionSettings();
}

void EndTypedInput() {
  SignalBlock block;
  if (!sessionActive || !typedInputActive) return;
  typedInputActive = false;
  ApplySessionSettings();
}

void DiscardTypedKeys() {
  if (terminalHandle >= 0 && isatty(terminalHandle)) tcflush(terminalHandle, TCIFLUSH);
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

bool IsTerminal(FileHandle handle) { return isatty(static_cast<int>(handle)) == 1; }

void MeasureTerminal(FileHandle handle, int& columns, int& rows) {
  struct winsize size {};
  columns = ScreenColumns;
  rows = DefaultScreenRows;
  if (ioctl(static_cast<int>(handle), TIOCGWINSZ, &size) == 0) {
    if (size.ws_col > 0) columns = size.ws_col;
    if (size.ws_row > 0) rows = size.ws_row;
  }
}

// A terminal does not say which colours it draws in: the DOS default.
std::uint8_t TerminalNormalAttribute(FileHandle) { return LightGreyOnBlack; }

FileOutcome WriteTerminalBytes(FileHandle handle, const char* bytes, std::size_t count) {
  const ssize_t written = write(static_cast<int>(handle), bytes, count);
  if (written >= 0) return {FileStatus::Done, DosError::None, static_cast<std::uint32_t>(written)};
  if (written < 0 && errno == EINTR) return {FileStatus::Interrupted, DosError::None, 0};
  // Another process made the terminal non-blocking: a stopped terminal
  // answers so instead of holding the write.
  if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return {FileStatus::NotReady, DosError::None, 0};
  }
  return {FileStatus::Failed, DosErrorFromErrno(errno, IoDirection::Write), 0};
}

bool WaitUntilTerminalTakes(FileHandle handle, int& waitLeftMs) {
  while (waitLeftMs > 0) {
    struct pollfd target {};
    target.fd = static_cast<int>(handle);
    target.events = POLLOUT;
    const std::int64_t start = MonotonicUs() / 1000;
    const int ready = poll(&target, 1, waitLeftMs);
    const std::int64_t spent = MonotonicUs() / 1000 - start;
    waitLeftMs = spent >= waitLeftMs ? 0 : waitLeftMs - static_cast<int>(spent);
    if (ready > 0) return (target.revents & POLLOUT) != 0;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
  return false;
}

FileOutcome ReadTerminalKey(FileHandle handle, std::uint8_t& key) {
  const ssize_t got = read(static_cast<int>(handle), &key, 1);
  if (got >= 0) return {FileStatus::Done, DosError::None, static_cast<std::uint32_t>(got)};
  if (errno == EINTR) return {FileStatus::Interrupted, DosError::None, 0};
  return {FileStatus::Failed, DosErrorFromErrno(errno, IoDirection::Read), 0};
}

// SIGWINCH tells (signals.cc).
bool TerminalSizeChanged(FileHandle) { return false; }

// A terminal on standard input is someone's: cron and services start with
// none.
bool KeyboardReachable(FileHandle) { return true; }

bool TerminalKeyWaiting(FileHandle handle, int waitMs) {
  struct pollfd source {};
  source.fd = static_cast<int>(handle);
  source.events = POLLIN;
  // A signal meanwhile: the key is taken as it stands, and the signal acted on.
  return poll(&source, 1, waitMs) > 0 && (source.revents & POLLIN) != 0;
}

std::int64_t MonotonicUs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool SleepUntilUs(std::int64_t deadlineUs) {
  struct timespec until {};
  until.tv_sec = static_cast<time_t>(deadlineUs / 1000000);
  until.tv_nsec = static_cast<long>(deadlineUs % 1000000) * 1000L;
  // An absolute deadline: a signal that cuts the sleep short cannot shorten the wait.
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != EINTR;
}

}  // namespace quill
