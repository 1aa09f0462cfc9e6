#include "runtime/terminal_session.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/break_request.h"

namespace quill {

volatile std::sig_atomic_t breakRequested = 0;
volatile std::sig_atomic_t terminalRedrawRequested = 0;

namespace {

// Everything below is read by signal handlers; it is written only while
// those signals are blocked or before the handlers are installed.
int terminalHandle = -1;
bool sessionActive = false;
bool haveSavedSettings = false;
struct termios savedSettings {};
char restoreSequence[64] = {};
std::size_t restoreLength = 0;

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

void WriteRestoreSequence() {
  const char* text = restoreSequence;
  std::size_t length = restoreLength;
  while (length > 0) {
    ssize_t written = write(terminalHandle, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void RestoreSettings() {
  if (haveSavedSettings) tcsetattr(terminalHandle, TCSANOW, &savedSettings);
}

void ApplyRunSettings() {
  if (!haveSavedSettings) return;
  struct termios settings = savedSettings;
  settings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  tcsetattr(terminalHandle, TCSANOW, &settings);
}

void OnBreak(int) { breakRequested = 1; }

void OnRedraw(int signalNumber) {
  terminalRedrawRequested = 1;
  // Back from a stop: the shell may have reset the terminal meanwhile.
  if (signalNumber == SIGCONT && sessionActive) ApplyRunSettings();
}

// Acts on `signalNumber` as if the program had no handler for it.
void RaiseAsDefault(int signalNumber) {
  std::signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
}

void OnEndingSignal(int signalNumber) {
  const int savedErrno = errno;
  if (sessionActive) {
    WriteRestoreSequence();
    RestoreSettings();
  }
  if (signalNumber == SIGTSTP) {
    RaiseAsDefault(SIGTSTP);  // stops here until SIGCONT
    std::signal(SIGTSTP, OnEndingSignal);
    if (sessionActive) ApplyRunSettings();
    terminalRedrawRequested = 1;
    errno = savedErrno;
    return;
  }
  RaiseAsDefault(signalNumber);
}

// Installs `handler` unless the signal came ignored: a job started in the
// background or under nohup keeps ignoring what its starter meant it to.
void Install(int signalNumber, void (*handler)(int), bool restart) {
  struct sigaction previous {};
  if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(signalNumber, &action, nullptr);
}

void Uninstall(int signalNumber) {
  struct sigaction previous {};
  if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
    std::signal(signalNumber, SIG_DFL);
  }
}

class SignalBlock {
 public:
  SignalBlock() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

void InstallBreakHandler() {
  breakRequested = 0;
  // No SA_RESTART: a read that waits on a pipe or a terminal must come back
  // so that the break can end the program.
  Install(SIGINT, OnBreak, false);
}

void BeginTerminalSession(int handle) {
  SignalBlock block;
  terminalHandle = handle;
  haveSavedSettings = tcgetattr(handle, &savedSettings) == 0;
  restoreSequence[0] = '\0';
  restoreLength = 0;
  sessionActive = true;
  ApplyRunSettings();
  for (int signalNumber : endingSignals) Install(signalNumber, OnEndingSignal, true);
  Install(SIGTSTP, OnEndingSignal, true);
  // Without SA_RESTART: a read or a pause that waits comes back, so that the
  // screen is drawn again at once, not only at the next write.
  Install(SIGCONT, OnRedraw, false);
  Install(SIGWINCH, OnRedraw, false);
}

void SetRestoreSequence(const char* text, std::size_t length) {
  SignalBlock block;
  if (length > sizeof restoreSequence) length = sizeof restoreSequence;
  std::memcpy(restoreSequence, text, length);
  restoreLength = length;
}

void EndTerminalSession() {
  SignalBlock block;
  if (!sessionActive) return;
  RestoreSettings();
  sessionActive = false;
  for (int signalNumber : endingSignals) Uninstall(signalNumber);
  Uninstall(SIGTSTP);
  Uninstall(SIGCONT);
  Uninstall(SIGWINCH);
}

void DiscardTypedKeys() {
  if (terminalHandle >= 0 && isatty(terminalHandle)) tcflush(terminalHandle, TCIFLUSH);
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace quill
