// The screen's escape codes drawn onto a Windows console through its cell
// functions, the way ANSI.SYS drew them on DOS: the terminal renderer above
// the seam stays one for every system, and the console is reached through
// the API that every Windows version and Wine have.
//
// The codes taken are those the renderer writes: CUP (ESC [ row ; column H),
// SGR 0, 5, 30-37, 90-97 and 40-47, ED 0 and 2 (ESC [ J, ESC [ 2 J), CR, LF
// (which scrolls the window on its last row), BEL, and UTF-8 text. Anything
// else is left out.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace quill {

/// Starts drawing on the console `output`: its window is the screen, and the
/// attribute in effect now is the one SGR 0 gives back. Blinking text is
/// drawn with the console's own virtual-terminal blink where it takes such
/// sequences; otherwise it is drawn without blinking (never as the bright
/// background that bit 7 of a Windows attribute is).
void BeginConsoleDrawing(HANDLE output);

/// Draws `count` bytes of escape codes and text; the error of the console
/// function that failed, 0 when all were drawn.
DWORD DrawConsoleBytes(const char* bytes, std::size_t count);

/// Takes the console window's place and size anew; true when they changed
/// since drawing began or was last told (the window was resized, or in
/// Windows Terminal the buffer with it).
bool FollowConsoleWindow();

/// Whether drawing has begun on `output`.
bool DrawsOn(HANDLE output);

/// Ends drawing: the console's own attribute back; the error of a failure.
DWORD EndConsoleDrawing();

}  // namespace quill
