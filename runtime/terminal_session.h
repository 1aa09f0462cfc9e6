// The process's signals and the terminal's own settings while the program
// draws on it: echo off during the run and the settings restored on every
// way out, signals included.
#pragma once

#include <csignal>
#include <cstddef>

namespace quill {

/// Set by SIGCONT and SIGWINCH: the terminal may show something else now.
extern volatile std::sig_atomic_t terminalRedrawRequested;

/// Records SIGINT as a break request from now on, and, with
/// `endingSignalsToo`, every signal whose default action ends the process
/// (SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, ...) in endingSignal. None of
/// them restarts a system call, so a wait comes back at once to act on it.
void InstallSignalHandlers(bool endingSignalsToo);

/// Turns echo off on the terminal `handle`; SIGTSTP and the fault signals
/// restore it (and write the restore sequence) before they act.
void BeginTerminalSession(int handle);

/// The bytes that leave the terminal tidy (attributes reset, cursor on a
/// fresh line) when a signal ends or stops the program.
void SetRestoreSequence(const char* text, std::size_t length);

/// Restores the terminal's settings, repeated when a signal interrupts it;
/// the session's signals act as usual again. Returns 0, or the errno of a
/// restore that failed.
int EndTerminalSession();

/// While a listing is typed at the terminal: keys arrive one at a time and
/// unechoed (the console shows them), Ctrl-Z is a byte rather than a stop,
/// and the break key still breaks.
void BeginTypedInput();
void EndTypedInput();

/// Ends the process by `signalNumber` as if it had no handler for it.
[[noreturn]] void DieOfSignal(int signalNumber);

/// Discards keys typed but not yet read.
void DiscardTypedKeys();

}  // namespace quill
