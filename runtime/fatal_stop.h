// The end of the program: the normal end, the fatal stop after a failed
// checked statement, and the error check itself.
#pragma once

#include <cstdint>

#include "runtime/text_file.h"

namespace quill {

/// Where a checked statement stands, as the fatal stop prints it
/// ("UUUU:SSSS"): the unit of the program it belongs to and its own number
/// there. Each unit names its statements once, as constants beside its
/// procedures; the numbers never follow the source's lines, so that the
/// manual page's table of them holds from build to build.
struct StatementLocation {
  std::uint16_t unit = 0;
  std::uint16_t statement = 0;
  bool operator==(const StatementLocation&) const = default;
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

/// The pending error met at the checked statement `where`: a fatal stop,
/// except for a transcript that could not be written while a file is open
/// for writing. The log is not worth the list: that failure is held back
/// (the transcript writes nothing more) until no file is open for writing,
/// and the run then stops with the first such failure and its statement.
void StopForPendingError(StatementLocation where);

/// Fatal stop when an error is pending, located at the checked statement
/// `where` (see StopForPendingError). It costs nothing on the per-byte path
/// unless an error is pending.
inline void CheckIo(StatementLocation where) {
  if (pendingIoResult != DosError::None) [[unlikely]] {
    StopForPendingError(where);
  }
}

/// The location of a checked statement as the fatal stop reports it,
/// "UUUU:SSSS" in upper-case hexadecimal. `out` receives 9 characters and a NUL.
void FormatLocation(StatementLocation where, char (&out)[10]);

}  // namespace quill
