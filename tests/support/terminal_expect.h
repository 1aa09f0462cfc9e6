// What the terminal tests expect of a screen that tmux shows: text in a
// colour, the DOS colours beside it, the terminal's own below the program's.
#pragma once

#include <string>

#include "tests/support/tmux_screen.h"

namespace quill::testing {

// Colours as tmux reports them, in ANSI order.
inline constexpr int White = 15;
inline constexpr int DarkGrey = 8;
inline constexpr int BrightRed = 9;  // DOS light red, 12
inline constexpr int Black = 0;

/// Expects `text` at (column, row) in the given foreground colour on black.
void ExpectText(const TerminalCapture& screen, int column, int row, const std::u32string& text,
                int foreground);

/// Cells of the DOS screen beside the text: drawn in colours of their own on
/// black (a blank's foreground is the attribute it was written or scrolled
/// in), never in the terminal's defaults, so they look the same on any theme.
void ExpectDosBackgroundFrom(const TerminalCapture& screen, int column, int row);

/// Below the program's screen, from the prompt's fresh line on: the
/// terminal's own colours.
void ExpectDefaultColoursFrom(const TerminalCapture& screen, int column, int row);

/// The shell's own `text`, written once the program stopped or ended: found
/// on one of the rows `firstRow` to `lastRow` (the fresh line left for it),
/// in the terminal's own colours; false, with a failure, where it is not.
bool ExpectShellTextInItsOwnColours(const TerminalCapture& screen, const std::string& text,
                                    int firstRow, int lastRow);

/// The code points of UTF-8 `text`.
std::u32string Utf32(const std::string& text);

}  // namespace quill::testing
