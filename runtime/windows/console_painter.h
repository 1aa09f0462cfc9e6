// The screen painted onto a Windows console through its cell functions, the
// way a DOS program wrote video memory: the renderer's operations (runs of
// cells, cursor, clears, scrolls) go straight to the console's cells, with
// no escape sequences on the way, and through the API that every Windows
// version and Wine have.
#pragma once

#include <windows.h>

#include <cstdint>

namespace quill {

struct Painter;  // runtime/painter.h

/// A console window as the console tells it: its first cell in the buffer,
/// its size, and the console's colours.
struct ConsoleWindow {
  COORD origin{};
  int columns = 80;
  int rows = 25;
  WORD attributes = 0x07;
};

/// Reads the window of the console `output`; false where it cannot be read
/// (no console), `window` then as it was. The one place the window is
/// measured: painting follows it through this, and the terminal seam asks
/// the painter while it paints.
bool ReadConsoleWindow(HANDLE output, ConsoleWindow& window);

/// The DOS attribute of the console's colours: bit 7, the bright background
/// on Windows but blink in a DOS attribute, left out.
inline std::uint8_t DosAttributeOf(WORD consoleAttributes) {
  return static_cast<std::uint8_t>(consoleAttributes & 0x7F);
}

/// The window's size while painting on it, as painting last followed it.
void PaintedWindowSize(int& columns, int& rows);

/// Starts painting on the console `output`: its window is the screen, and
/// the colours it has now are its own. The DOS attribute of those colours
/// (bit 7, the bright background on Windows, left out: it is blink on DOS)
/// is painted in the console's colours whole, so that `color F0` still
/// shows bright white. Blinking text blinks where the console reads escape
/// codes; elsewhere it is steady (never the bright background).
void BeginConsoleDrawing(HANDLE output);

/// The painter, on the console painting began on; its first failure is
/// kept as a DOS number, until painting begins again.
extern const Painter consolePainter;

/// Takes the console window's size anew; true when it changed since
/// painting began or was last told (the window was resized, or in Windows
/// Terminal the buffer with it). A window only scrolled (the mouse wheel)
/// is no change: the screen stays where it is in the buffer.
bool FollowConsoleWindow();

/// Whether painting has begun on `output`.
bool DrawsOn(HANDLE output);

/// Ends painting: the console's own attribute back; the error of a failure.
DWORD EndConsoleDrawing();

}  // namespace quill
