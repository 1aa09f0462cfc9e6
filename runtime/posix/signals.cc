// The signals of the POSIX terminal seam: the break key and the signals that
// end a process are recorded for the program to act on at a safe point;
// Ctrl-Z, SIGCONT, SIGWINCH and the faults act on the terminal session.
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "runtime/posix/blocking_call.h"
#include "runtime/posix/session_signals.h"
#include "runtime/stop_request.h"
#include "runtime/terminal.h"

namespace quill {

namespace {

// Signals whose default action ends the process and that come from outside
// (a kill, a timer, a limit): recorded, and acted upon at a safe point.
constexpr int endingSignals[] = {
    SIGTERM,   SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGIO,
#ifdef SIGPWR  // Linux's own
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Signals of a fault in the program itself: the process cannot go on to a
// safe point, so their handler restores the terminal at once and dies.
constexpr int faultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// What the session's handlers do to its terminal (none outside a session).
SessionActions sessionActions;

void LeaveTerminalTidy() {
  if (sessionActions.leaveTidy != nullptr) sessionActions.leaveTidy();
}

void ResumeTerminalSession() {
  if (sessionActions.resume != nullptr) sessionActions.resume();
}

// Each request cuts a blocking call short, so that it is acted on at once.
void OnBreak(int) {
  breakRequested = 1;
  CutBlockingCallShort();
}

void OnEndingSignal(int signalNumber, siginfo_t* info, void*) {
  // The blocking call's timer: cutting the call short was all it was for.
  if (IsBlockingCallTimer(info)) return;
  endingSignal = signalNumber;
  CutBlockingCallShort();
}

void OnRedraw(int signalNumber) {
  const int savedErrno = errno;
  terminalRedrawRequested = 1;
  CutBlockingCallShort();
  // Back from a stop: the shell may have reset the terminal meanwhile.
  if (signalNumber == SIGCONT) ResumeTerminalSession();
  errno = savedErrno;
}

void UnblockOnly(int signalNumber) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Acts on `signalNumber` as if the program had no handler for it.
void RaiseAsDefault(int signalNumber) {
  std::signal(signalNumber, SIG_DFL);
  UnblockOnly(signalNumber);
  raise(signalNumber);
}

void OnStop(int) {
  const int savedErrno = errno;
  LeaveTerminalTidy();
  RaiseAsDefault(SIGTSTP);  // stops here until SIGCONT
  std::signal(SIGTSTP, OnStop);
  ResumeTerminalSession();
  terminalRedrawRequested = 1;
  errno = savedErrno;
}

void OnFault(int signalNumber) {
  LeaveTerminalTidy();
  RaiseAsDefault(signalNumber);
}

// Installs `handler` unless the signal came ignored: a job started in the
// background or under nohup keeps ignoring what its starter meant it to.
// With `onlyOverDefault`, a handler someone else installed (a sanitizer's)
// stays too. One call a signal: the handler is set and the action it
// replaced put back where it must stay, with every signal held meanwhile
// (the caller's SignalBlock), so that none meets the wrong action.
void Install(int signalNumber, const struct sigaction& action, bool onlyOverDefault) {
  struct sigaction previous {};
  if (sigaction(signalNumber, &action, &previous) != 0) return;
  if (previous.sa_handler == SIG_IGN || (onlyOverDefault && previous.sa_handler != SIG_DFL)) {
    sigaction(signalNumber, &previous, nullptr);
  }
}

void Install(int signalNumber, void (*handler)(int), bool restart, bool onlyOverDefault = false) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  Install(signalNumber, action, onlyOverDefault);
}

void InstallEnding(int signalNumber) {
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  Install(signalNumber, action, false);
}

bool HandledAsEnding(int signalNumber) {
  struct sigaction current {};
  return sigaction(signalNumber, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
         current.sa_sigaction == OnEndingSignal;
}

// The blocking calls' timer, on the last real-time signal that the program
// handles (one that came ignored would cut no call short) and that a timer
// can be made for (an emulator such as qemu-user has fewer of them than it
// lets a handler be set for); its signal, or 0 where the system has no such
// signal or no timer: the calls then block as they would, or fall back
// where they must end.
int MakeTimerForBlockingCalls() {
#ifdef SIGRTMIN
  for (int signalNumber = SIGRTMAX; signalNumber >= SIGRTMIN; --signalNumber) {
    if (HandledAsEnding(signalNumber) && MakeBlockingCallTimer(signalNumber)) return signalNumber;
  }
#endif
  return 0;
}

// The timer's signal is the program's own: a parent that started it with
// the real-time signals held would leave every blocking call unbounded. Let
// in; where it stays held (or the mask cannot be read), there is no timer.
void LetTimerSignalIn(int signalNumber) {
  UnblockOnly(signalNumber);
  sigset_t now;
  if (sigprocmask(SIG_BLOCK, nullptr, &now) != 0 || sigismember(&now, signalNumber) != 0) {
    ForgetBlockingCallTimer();
  }
}

void Uninstall(int signalNumber, void (*handler)(int)) {
  struct sigaction previous {};
  if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == handler) {
    std::signal(signalNumber, SIG_DFL);
  }
}

}  // namespace

void InstallSignalHandlers() {
  int timerSignal = 0;
  {
    SignalBlock block;
    // No SA_RESTART: a read that waits on a pipe or a terminal must come back
    // so that the break can end the program.
    Install(SIGINT, OnBreak, false);
    for (int signalNumber : endingSignals) InstallEnding(signalNumber);
#ifdef SIGRTMIN  // the real-time signals, where the system has them
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
      InstallEnding(signalNumber);
    }
#endif
    timerSignal = MakeTimerForBlockingCalls();
  }
  if (timerSignal != 0) LetTimerSignalIn(timerSignal);
}

void InstallSessionSignals(const SessionActions& actions) {
  sessionActions = actions;
  // Without SA_RESTART, SIGTSTP's as SIGCONT's: the program is stopped and
  // continued inside the stop's handler, so a wait (a read, the open of a
  // FIFO, a pause) must come back from that handler for the screen to be
  // drawn again at once, not only at the next write; it then goes on.
  Install(SIGTSTP, OnStop, false);
  for (int signalNumber : faultSignals) Install(signalNumber, OnFault, false, true);
  Install(SIGCONT, OnRedraw, false);
  Install(SIGWINCH, OnRedraw, false);
}

void UninstallSessionSignals() {
  Uninstall(SIGTSTP, OnStop);
  for (int signalNumber : faultSignals) Uninstall(signalNumber, OnFault);
  Uninstall(SIGCONT, OnRedraw);
  Uninstall(SIGWINCH, OnRedraw);
  sessionActions = SessionActions{};
}

void DieOfSignal(int signalNumber) {
  RaiseAsDefault(signalNumber);
  // A signal whose default is to stop or to be ignored does not end the
  // process: end it the way its shell would report a signal anyway.
  _exit(128 + signalNumber);
}

}  // namespace quill
