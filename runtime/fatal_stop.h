// The end of the program: the normal end, the fatal stop after a failed
// checked statement, and the error check itself.
#pragma once

#include <cstdint>

#include "runtime/text_file.h"

namespace quill {

/// The number a source file's checked statements report as their unit: each
/// such file declares its own (`constexpr SourceUnit unit{0x0003};`), and the
/// numbers stay the same from build to build.
struct SourceUnit {
  std::uint16_t number = 0;
};

/// Where a checked statement stands in the source: its unit and line.
struct StatementLocation {
  SourceUnit unit;
  std::uint32_t line = 0;
};

/// Closes the console (which acts on a pending break request) and exits with
/// the low 8 bits of `code`.
[[noreturn]] void EndProgram(int code);

/// Closes the console, writes "Runtime error NNN at XXXX:XXXX." CR LF to
/// standard output and exits with the low 8 bits of its number. A stop
/// request (a break, an ending signal) is acted on instead: the break ends
/// the program with 255, an ending signal ends the process by that signal,
/// each after writing out what the list and the screen hold.
[[noreturn]] void FatalStop(DosError error, StatementLocation where);

/// Fatal stop when an error is pending, located at the checked statement:
/// the caller's unit and, by default, the line of the call. (A compiler
/// builtin rather than std::source_location, which not every supported
/// compiler has.) It costs nothing on the per-byte path unless the stop is
/// taken.
inline void CheckIo(SourceUnit unit, std::uint32_t line = __builtin_LINE()) {
  if (pendingIoResult != DosError::None) [[unlikely]] {
    FatalStop(pendingIoResult, {unit, line});
  }
}

/// The location of a checked statement as the fatal stop reports it: the
/// unit of its source file and its line, "UUUU:LLLL" in upper-case
/// hexadecimal. `out` receives 9 characters and a NUL.
void FormatLocation(StatementLocation where, char (&out)[10]);

/// The fatal-stop line for `errorNumber` at `where`, CR LF included; returns
/// its length. `out` has room for it.
std::size_t FormatRuntimeError(std::uint16_t errorNumber, StatementLocation where, char (&out)[40]);

}  // namespace quill
