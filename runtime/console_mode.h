// How the console's screen reaches standard output.
#pragma once

#include <cstdint>

namespace quill {

/// How the screen reaches standard output.
enum class ConsoleMode : std::uint8_t {
  Terminal,    // drawn onto a terminal by its painter (VT sequences, a console's cells)
  Transcript,  // plain UTF-8 lines: each row as it scrolls off, the rest at the end
};

}  // namespace quill
