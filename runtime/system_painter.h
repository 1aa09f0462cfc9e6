// The system's own painter, where the terminal is a console that the system
// draws through functions of its own rather than escape sequences: the
// drawing layer's one question to the terminal seam, answered in posix/ and
// windows/ beside the rest of the seam.
#pragma once

#include "runtime/files.h"
#include "runtime/painter.h"

namespace quill {

/// The painter of the console `handle` (as BeginTerminalSession returned
/// it), or nullptr where the terminal takes the sequences of an ANSI/VT
/// terminal (every POSIX terminal).
const Painter* SystemPainter(FileHandle handle);

}  // namespace quill
