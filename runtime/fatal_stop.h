// The end of the program: the normal end, the fatal stop after a failed
// checked statement, and the error check itself.
#pragma once

#include <cstdint>
#include <source_location>

#include "runtime/text_file.h"

namespace quill {

/// Closes the console (which acts on a pending break request) and exits with
/// the low 8 bits of `code`.
[[noreturn]] void EndProgram(int code);

/// Closes the console, writes "Runtime error NNN at XXXX:XXXX." CR LF to
/// standard output and exits with the low 8 bits of `errorNumber`.
[[noreturn]] void FatalStop(std::uint16_t errorNumber, const std::source_location& where);

/// Fatal stop when an error is pending; `where` names the checked statement.
/// Taken by value: one pointer in a register, and nothing to build on the
/// per-byte path unless the stop is taken.
inline void CheckIo(std::source_location where = std::source_location::current()) {
  if (pendingIoResult != 0) [[unlikely]] FatalStop(pendingIoResult, where);
}

/// The location of a checked statement as the fatal stop reports it: the
/// unit of its source file and its line, "UUUU:LLLL" in upper-case
/// hexadecimal. `out` receives 9 characters and a NUL.
void FormatLocation(const std::source_location& where, char (&out)[10]);

/// The fatal-stop line for `errorNumber` at `where`, CR LF included; returns
/// its length. `out` has room for it.
std::size_t FormatRuntimeError(std::uint16_t errorNumber, const std::source_location& where,
                               char (&out)[40]);

}  // namespace quill
