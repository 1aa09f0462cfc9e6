// The terminal and the process's signals, as the console uses them: one of
// the two seams through which the runtime reaches the system (the other is
// files.h). Echo is off during the run and the settings come back on every
// way out, signals included. The implementations are in posix/ (POSIX with
// Linux's extras) and windows/ (the console, its modes and control events).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/files.h"

namespace quill {

/// Whether `handle` is a terminal.
bool IsTerminal(FileHandle handle);

/// The size of the terminal `handle`; 80 by 25 when it cannot be told.
void MeasureTerminal(FileHandle handle, int& columns, int& rows);

/// The DOS attribute in effect on the terminal `handle` as the program
/// starts: light grey on black where it cannot be read (POSIX terminals).
std::uint8_t TerminalNormalAttribute(FileHandle handle);

/// Writes up to `count` bytes to the terminal (or the pipe or file that
/// stands for it), as WriteFileBytes does. With `waitLeftMs` -1, the write
/// takes as long as the terminal does, but a stop request ends it at once
/// (Interrupted, or the count written so far); otherwise it ends within
/// `waitLeftMs`, which is reduced by the time spent.
FileOutcome WriteTerminalBytes(FileHandle handle, const char* bytes, std::size_t count,
                               int& waitLeftMs);

/// Waits until the terminal takes bytes again. With `waitLeftMs` -1, for as
/// long as that takes, but a stop request ends the wait (false). Otherwise
/// at most `waitLeftMs`, which is reduced by the time spent (a terminal that
/// takes bytes now is seen even with nothing left): false when it does not.
bool WaitUntilTerminalTakes(FileHandle handle, int& waitLeftMs);

/// One key typed at a terminal, as the terminal gives it: a byte of the
/// UTF-8 and escape sequences a POSIX terminal sends, or a whole character,
/// as a Windows console gives its keys.
struct TerminalKey {
  char32_t value = 0;
  bool wholeCharacter = false;
};

/// Reads one key typed at the terminal `handle`; a count of 0 is the end of
/// the keys. The wait for a key ends at once for a stop or a redraw request,
/// whenever it comes (Interrupted).
FileOutcome ReadTerminalKey(FileHandle handle, TerminalKey& key);

/// Whether anyone can type at the terminal `input`: not so for a console
/// without a window or on a desktop no one sees (a scheduled run, a
/// service), where a read would wait for ever.
bool KeyboardReachable(FileHandle input);

/// Whether another byte of typed keys arrives within `waitMs` (the rest of a
/// cursor key's escape sequence, where a lone Escape key has none): Done
/// when one does, NotReady when none does, Interrupted when a stop or redraw
/// request came first.
FileStatus TerminalKeyWaiting(FileHandle handle, int waitMs);

/// A monotonic clock in microseconds: fine enough that a pause can end on
/// its very millisecond, never before it.
std::int64_t MonotonicUs();

/// Sleeps until the monotonic clock reads `deadlineUs`: true then, false
/// when a signal cut the sleep short (the deadline stays as it was).
bool SleepUntilUs(std::int64_t deadlineUs);

/// Whether the terminal's size changed where no signal says so (a Windows
/// console's window); always false where SIGWINCH tells.
bool TerminalSizeChanged(FileHandle handle);

/// Records SIGINT as a break request from now on, and every signal whose
/// default action ends the process (SIGTERM, SIGHUP, SIGQUIT, SIGALRM,
/// SIGUSR1, ...) in endingSignal. None of them restarts a system call, so a
/// wait comes back at once to act on it.
void InstallSignalHandlers();

/// Turns echo off on the terminal `handle`; SIGTSTP and the fault signals
/// restore it (and leave the cursor on a fresh line) before they act.
/// Returns the handle to write the terminal through: where the system lets
/// the program open the terminal again, one of its own that never blocks
/// (so that no write waits longer than the console lets it), else `handle`.
/// `handle` may be standard input's terminal while standard output is none:
/// the handle returned then takes the echo of typed keys.
FileHandle BeginTerminalSession(FileHandle handle);

/// Restores the terminal's settings, repeated when a signal interrupts it;
/// the session's signals act as usual again. Returns the error of a restore
/// that failed.
DosError EndTerminalSession();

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
