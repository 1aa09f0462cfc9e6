// The terminal's language, stated once: every sequence the program sends to
// an ANSI/VT terminal is formed here, from DOS attributes and 1-based
// positions, with small integer formatting (the drawing path calls no printf).
// The renderer, the restore sequence and the tests' terminal model use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill {

/// The introducer of every control sequence the program sends (CSI).
inline constexpr char ControlSequenceIntroducer[] = "\x1b[";

/// Clears the whole terminal and puts the cursor at its top left.
inline constexpr char ClearTerminalSequence[] = "\x1b[H\x1b[2J";

/// The terminal's own colours back (SGR 0).
constexpr char NormalColoursSequence[] = "\x1b[0m";

/// Blinking on and off (SGR 5 and 25): a console that draws its cells
/// through its own functions blinks only through these.
constexpr char BlinkOnSequence[] = "\x1b[5m";
constexpr char BlinkOffSequence[] = "\x1b[25m";

/// The longest sequence each function below writes.
inline constexpr std::size_t MaxCursorPositionLength = 12;  // ESC [ rrrrr ; ccccc H
inline constexpr std::size_t MaxAttributeLength = 13;       // ESC [ 0 ; 9x ; 4x ; 5 m
inline constexpr std::size_t MaxFreshLineLength = 24;

/// Writes the cursor position sequence (CUP) for `row`, `column` to `out`;
/// returns where it ends.
char* PutCursorPosition(char* out, int row, int column);

/// Writes the SGR sequence that selects `attribute`: always its own
/// foreground and background (so the screen looks the same on any theme),
/// bright foregrounds as 90-97, the blink bit as 5; returns where it ends.
char* PutAttribute(char* out, std::uint8_t attribute);

/// Writes the terminal's own colours back and the cursor at the start of
/// `row`, erasing from there down; on the terminal's last row (`scroll`) a
/// line feed makes a fresh row first. Returns where it ends.
char* PutFreshLine(char* out, int row, bool scroll);

}  // namespace quill
