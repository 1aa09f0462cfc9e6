// The terminal's own settings while the program draws on it: echo off during
// the run and the settings restored on every way out, signals included.
#pragma once

#include <csignal>
#include <cstddef>

namespace quill {

/// Set by SIGCONT and SIGWINCH: the terminal may show something else now.
extern volatile std::sig_atomic_t terminalRedrawRequested;

/// Records SIGINT as a break request from now on.
void InstallBreakHandler();

/// Turns echo off on the terminal `handle` and makes SIGTERM, SIGHUP, SIGQUIT
/// and SIGTSTP restore it (and write the restore sequence) before they act.
void BeginTerminalSession(int handle);

/// The bytes that leave the terminal tidy (attributes reset, cursor on a
/// fresh line) when a signal ends or stops the program.
void SetRestoreSequence(const char* text, std::size_t length);

/// Restores the terminal's settings; the signals act as usual again.
void EndTerminalSession();

/// Discards keys typed but not yet read.
void DiscardTypedKeys();

}  // namespace quill
