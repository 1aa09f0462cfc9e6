// The terminal seam on POSIX systems: the terminal's settings for a session
// and for typed input, its size, raw writes and key reads. The signals are
// in signals.cc (Linux's own among them, SIGPWR and SIGSTKFLT, each under
// its #ifdef), the clock in clock.cc. Linux's extras here: the terminal's
// own writer found through /proc and proved by TIOCGDEV.
#include "runtime/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/painter.h"
#include "runtime/posix/blocking_call.h"
#include "runtime/posix/descriptor_wait.h"
#include "runtime/posix/errno_table.h"
#include "runtime/posix/session_signals.h"
#include "runtime/stop_request.h"
#include "runtime/terminal_restore.h"
#include "runtime/terminal_sequences.h"
#include "runtime/text_mode.h"

namespace quill {

namespace {

// The terminal session. Read by signal handlers: written only while those
// signals are blocked or before the handlers are installed.
struct Session {
  bool active = false;
  int terminal = -1;
  // The terminal again, opened by the program itself and non-blocking: the
  // console writes through it, so that a terminal that takes nothing
  // (Ctrl-S, a pseudo-terminal nobody reads) never holds a write longer
  // than its caller waits. The shared descriptor stays blocking for every
  // other process on it. -1 where the terminal cannot be opened again
  // (another user's, no /proc): the shared descriptor is written, with a
  // wait first.
  int privateWriter = -1;
  bool typedInput = false;
  bool haveSavedSettings = false;
  struct termios savedSettings {};
};
Session session;

// How long a signal's restore waits, in all, for a terminal that takes
// nothing: the time the end of a run waits after a stop request.
constexpr int RestoreWaitMs = 2000;

// Signal-safe: the sequence formed on the stack, then the clock, poll, write
// and the write timer only. Each write waits first until the terminal takes
// bytes, and it and the wait take at most what is left of the restore's
// time, which the clock counts: the waits do not, as signals cut them
// short (the timer of the call the handler interrupted goes on arriving).
void WriteRestoreSequence() {
  const FreshLinePlace place = CurrentRestorePlace();
  if (place.row == 0) return;
  char sequence[MaxFreshLineLength];
  const char* text = sequence;
  auto length = static_cast<std::size_t>(PutFreshLine(sequence, place.row, place.scroll) - text);
  const int target = session.privateWriter >= 0 ? session.privateWriter : session.terminal;
  const std::int64_t deadlineUs = MonotonicUs() + std::int64_t{RestoreWaitMs} * 1000;
  for (std::int64_t leftUs = RestoreWaitMs * 1000L; length > 0 && leftUs > 0;
       leftUs = deadlineUs - MonotonicUs()) {
    const int leftMs = static_cast<int>((leftUs + 999) / 1000);
    struct pollfd terminal {};
    terminal.fd = target;
    terminal.events = POLLOUT;
    const int ready = poll(&terminal, 1, leftMs < 100 ? leftMs : 100);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0 || (terminal.revents & POLLOUT) == 0) continue;
    // (Bounded by the time left: room for fewer bytes than these would hold
    // a blocking write in the kernel.)
    int writeLeftMs = leftMs;
    const FileOutcome written = WriteTerminalBytes(target, text, length, writeLeftMs);
    if (written.status == FileStatus::Interrupted || written.status == FileStatus::NotReady) {
      continue;
    }
    if (written.status == FileStatus::Failed || written.count == 0) return;
    text += written.count;
    length -= written.count;
  }
}

// The terminal's own device number, whatever name the descriptor was opened
// by: /dev/tty and /dev/ptmx are one name for many terminals, and their
// st_rdev tells none apart.
bool TerminalDevice(int descriptor, unsigned int& device) {
#ifdef TIOCGDEV
  return ioctl(descriptor, TIOCGDEV, &device) == 0;
#else
  (void)descriptor;
  (void)device;
  return false;  // no way to prove two descriptors one terminal
#endif
}

// The lowest descriptor the terminal's own writer may take.
constexpr int LowestWriterDescriptor = 10;

// The terminal on `descriptor` opened once more, non-blocking, when the
// description opened is provably the very same terminal (its device, as
// the terminal itself tells it); -1 otherwise. Through /proc, a descriptor
// of /dev/tty opens the program's own controlling terminal, and one of a
// pseudo-terminal's master a new pseudo-terminal: neither is the one given.
int OpenPrivateWriter(int descriptor) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
  const int opened = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return -1;
  // Above the numbers that the board's files take (the configuration, the
  // list, a listing, a directory of the DOS reading): under a descriptor
  // limit the writer must never be what keeps one of them from opening, so
  // that a run on a terminal fails (or not) as the same run in a batch.
  const int writer = fcntl(opened, F_DUPFD_CLOEXEC, LowestWriterDescriptor);
  close(opened);
  if (writer < 0) return -1;
  unsigned int writerDevice = 0;
  unsigned int shared = 0;
  if (!TerminalDevice(writer, writerDevice) || !TerminalDevice(descriptor, shared) ||
      writerDevice != shared) {
    close(writer);
    return -1;
  }
  return writer;
}

int SetSettings(const struct termios& settings) {
  while (tcsetattr(session.terminal, TCSANOW, &settings) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int RestoreSettings() { return session.haveSavedSettings ? SetSettings(session.savedSettings) : 0; }

struct termios RunSettings() {
  struct termios settings = session.savedSettings;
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
  if (!session.haveSavedSettings) return;
  SetSettings(session.typedInput ? TypedInputSettings() : RunSettings());
}

// What the session's signal handlers do; signal-safe.
void LeaveTerminalTidy() {
  if (!session.active) return;
  WriteRestoreSequence();
  RestoreSettings();
}

void ResumeTerminalSession() {
  if (session.active) ApplySessionSettings();
}

}  // namespace

FileHandle BeginTerminalSession(FileHandle handle) {
  SignalBlock block;
  session = Session{};
  session.terminal = static_cast<int>(handle);
  session.privateWriter = OpenPrivateWriter(session.terminal);
  session.haveSavedSettings = tcgetattr(session.terminal, &session.savedSettings) == 0;
  ClearRestorePlace();
  session.active = true;
  ApplySessionSettings();
  InstallSessionSignals(SessionActions{LeaveTerminalTidy, ResumeTerminalSession});
  return session.privateWriter >= 0 ? session.privateWriter : handle;
}

DosError EndTerminalSession() {
  SignalBlock block;
  if (!session.active) return DosError::None;
  session.typedInput = false;
  const int restoreErrno = RestoreSettings();
  const DosError error =
      restoreErrno == 0 ? DosError::None : DosErrorFromErrno(restoreErrno, IoDirection::Write);
  session.active = false;
  UninstallSessionSignals();
  if (session.privateWriter >= 0) close(session.privateWriter);
  session.privateWriter = -1;
  return error;
}

void BeginTypedInput() {
  SignalBlock block;
  if (!session.active) return;
  session.typedInput = true;
  ApplySessionSettings();
}

void EndTypedInput() {
  SignalBlock block;
  if (!session.active || !session.typedInput) return;
  session.typedInput = false;
  ApplySessionSettings();
}

void DiscardTypedKeys() {
  if (session.terminal >= 0 && isatty(session.terminal)) tcflush(session.terminal, TCIFLUSH);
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

const Painter* SystemPainter(FileHandle) { return nullptr; }

FileOutcome WriteTerminalBytes(FileHandle handle, const char* bytes, std::size_t count,
                               int& waitLeftMs) {
  // A blocking descriptor (the shared terminal, a pipe) holds a write that
  // finds less room than it has bytes in the kernel: the blocking call's
  // timer ends it within what is left of the wait, or at a stop request.
  const bool bounded = waitLeftMs >= 0;
  const std::int64_t startUs = bounded ? MonotonicUs() : 0;
  const BlockingCall call = BeginBlockingCall(waitLeftMs);
  const ssize_t written = write(static_cast<int>(handle), bytes, count);
  const int writeErrno = errno;
  EndBlockingCall(call);
  if (bounded) {
    const std::int64_t spentMs = (MonotonicUs() - startUs) / 1000;
    waitLeftMs = spentMs >= waitLeftMs ? 0 : waitLeftMs - static_cast<int>(spentMs);
  }
  if (written >= 0) return {FileStatus::Done, DosError::None, static_cast<std::uint32_t>(written)};
  if (writeErrno == EINTR) return {FileStatus::Interrupted, DosError::None, 0};
  // A non-blocking terminal (the program's own writer, or one another
  // process made so) that takes nothing now answers so.
  if (writeErrno == EAGAIN || writeErrno == EWOULDBLOCK) {
    return {FileStatus::NotReady, DosError::None, 0};
  }
  return {FileStatus::Failed, DosErrorFromErrno(writeErrno, IoDirection::Write), 0};
}

bool WaitUntilTerminalTakes(FileHandle handle, int& waitLeftMs) {
  const bool bounded = waitLeftMs >= 0;
  for (;;) {
    const std::int64_t startUs = MonotonicUs();
    int failedErrno = 0;
    // Unbounded: a stop request wakes the wait (the caller then waits
    // bounded). Bounded: the stop is already known; only the time ends it.
    const DescriptorWait waited =
        WaitForDescriptor(static_cast<int>(handle), POLLOUT, bounded ? waitLeftMs : -1,
                          bounded ? WakeFor::Nothing : WakeFor::Stop, failedErrno);
    if (bounded) {
      const std::int64_t spentMs = (MonotonicUs() - startUs) / 1000;
      waitLeftMs = spentMs >= waitLeftMs ? 0 : waitLeftMs - static_cast<int>(spentMs);
    }
    if (waited == DescriptorWait::Ready) return true;
    // Only a bounded wait that a signal cut short goes on, with what is left.
    if (waited != DescriptorWait::Interrupted || !bounded || waitLeftMs == 0) return false;
  }
}

// A key is read as a terminal's bytes are: the wait wakes for every request,
// also one that came between two keys typed fast or just before the wait,
// and a terminal another process made non-blocking is waited on again. The
// bytes come one at a time, as they are: the keyboard decodes them.
FileOutcome ReadTerminalKey(FileHandle handle, TerminalKey& key) {
  for (;;) {
    const FileOutcome waited = WaitForInput(handle);
    if (waited.status != FileStatus::Done) return waited;
    std::uint8_t byte = 0;
    // (The key the wait saw can be gone by the read: ReadFileBytes is cut
    // short by a request then.)
    const FileOutcome got = ReadFileBytes(handle, &byte, 1);
    key = TerminalKey{byte, false};
    if (got.status != FileStatus::NotReady) return got;
  }
}

// SIGWINCH tells (signals.cc).
bool TerminalSizeChanged(FileHandle) { return false; }

// A terminal on standard input is someone's: cron and services start with
// none.
bool KeyboardReachable(FileHandle) { return true; }

FileStatus TerminalKeyWaiting(FileHandle handle, int waitMs) {
  int failedErrno = 0;
  switch (WaitForDescriptor(static_cast<int>(handle), POLLIN, waitMs, WakeFor::StopOrRedraw,
                            failedErrno)) {
    case DescriptorWait::Ready:
      return FileStatus::Done;
    case DescriptorWait::Interrupted:
      return FileStatus::Interrupted;
    case DescriptorWait::TimedOut:
    case DescriptorWait::Failed:
      break;
  }
  return FileStatus::NotReady;
}

}  // namespace quill
