#include "runtime/windows/console_painter.h"

#include "runtime/cp437.h"
#include "runtime/painter.h"
#include "runtime/stop_request.h"
#include "runtime/terminal_sequences.h"
#include "runtime/windows/error_table.h"
#include "runtime/windows/handles.h"

namespace quill {

namespace {

struct ConsolePainting {
  HANDLE output = INVALID_HANDLE_VALUE;
  bool active = false;
  bool virtualTerminalBlink = false;    // the console takes the blink sequence itself
  ConsoleWindow window;                 // where painting draws, as last followed
  WORD ownAttribute = 0x07;             // the console's colours as painting began
  std::uint8_t normalAttribute = 0x07;  // their DOS attribute
  COORD shownCursor{-1, -1};            // where the console's cursor was put last
  DosError failure = DosError::None;    // the first console call that failed
};
ConsolePainting painting;

// Keeps the first failure of a console call. A call that the break handler
// cancelled, or that a window changed under (a place outside a buffer that
// shrank), is no failure of the run: the screen is painted whole again at
// the next drawing.
void KeepFirstFailure(BOOL succeeded) {
  if (succeeded) return;
  const DWORD error = GetLastError();
  if (error == ERROR_OPERATION_ABORTED ||
      (error == ERROR_INVALID_PARAMETER && FollowConsoleWindow())) {
    terminalRedrawRequested = 1;
  } else if (painting.failure == DosError::None) {
    painting.failure = DosErrorFromWindows(error, IoDirection::Write);
  }
}

// The console attribute that shows a DOS attribute: its colours, but the
// console's own (bright background and all) for the normal attribute.
WORD ConsoleAttribute(std::uint8_t attribute) {
  const auto colours = static_cast<std::uint8_t>(attribute & ~BlinkBit);
  return colours == painting.normalAttribute ? painting.ownAttribute : WORD{colours};
}

// The console buffer position of a cell of the window, from 0.
COORD BufferPosition(int column, int row) {
  return {static_cast<SHORT>(painting.window.origin.X + column),
          static_cast<SHORT>(painting.window.origin.Y + row)};
}

// A terminal position (from 1) as a cell of the window (from 0), kept
// inside the window as it is now.
int WindowColumn(int column) {
  return (column < painting.window.columns ? column : painting.window.columns) - 1;
}
int WindowRow(int row) { return (row < painting.window.rows ? row : painting.window.rows) - 1; }

// Writes one of the terminal's sequences (ASCII) as console text.
BOOL WriteSequence(HANDLE output, const char* sequence) {
  wchar_t wide[16];
  DWORD length = 0;
  while (sequence[length] != '\0' && length < 16) {
    wide[length] = static_cast<wchar_t>(sequence[length]);
    ++length;
  }
  DWORD done = 0;
  return WriteConsoleW(output, wide, length, &done, nullptr);
}

// Cells blank in `attribute` from the start of `firstRow` (from `firstColumn`
// on it) to the end of the window.
void Erase(int firstColumn, int firstRow, WORD attribute) {
  DWORD done = 0;
  for (int row = firstRow; row < painting.window.rows; ++row) {
    const int column = row == firstRow ? firstColumn : 0;
    const auto length = static_cast<DWORD>(painting.window.columns - column);
    KeepFirstFailure(FillConsoleOutputCharacterW(painting.output, L' ', length,
                                                 BufferPosition(column, row), &done));
    KeepFirstFailure(FillConsoleOutputAttribute(painting.output, attribute, length,
                                                BufferPosition(column, row), &done));
  }
}

// The window's rows move up `count` rows; the rows that come in are blank.
void ScrollWindow(int count, WORD attribute) {
  const SMALL_RECT window{
      painting.window.origin.X, painting.window.origin.Y,
      static_cast<SHORT>(painting.window.origin.X + painting.window.columns - 1),
      static_cast<SHORT>(painting.window.origin.Y + painting.window.rows - 1)};
  const SMALL_RECT moved{window.Left, static_cast<SHORT>(window.Top + count), window.Right,
                         window.Bottom};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = attribute;
  KeepFirstFailure(
      ScrollConsoleScreenBufferW(painting.output, &moved, &window, painting.window.origin, &fill));
}

void PutGlyphs(void*, int row, int column, std::uint8_t dosAttribute, const Cell* cells,
               int count) {
  const int first = WindowColumn(column);
  if (count > painting.window.columns - first) count = painting.window.columns - first;
  if (count <= 0) return;
  const WORD attribute = ConsoleAttribute(dosAttribute);
  const COORD where = BufferPosition(first, WindowRow(row));
  if ((dosAttribute & BlinkBit) != 0 && painting.virtualTerminalBlink) {
    // Written as text, so that the console applies its blink; the colours
    // are the cell attribute's as for every other cell.
    wchar_t text[ScreenColumns];
    for (int cell = 0; cell < count; ++cell) text[cell] = cp437ToUnicode[cells[cell].glyph];
    DWORD done = 0;
    KeepFirstFailure(SetConsoleCursorPosition(painting.output, where));
    KeepFirstFailure(SetConsoleTextAttribute(painting.output, attribute));
    KeepFirstFailure(WriteSequence(painting.output, BlinkOnSequence));
    KeepFirstFailure(
        WriteConsoleW(painting.output, text, static_cast<DWORD>(count), &done, nullptr));
    KeepFirstFailure(WriteSequence(painting.output, BlinkOffSequence));
    painting.shownCursor = {-1, -1};
  } else {
    CHAR_INFO run[ScreenColumns] = {};
    for (int cell = 0; cell < count; ++cell) {
      run[cell].Char.UnicodeChar = cp437ToUnicode[cells[cell].glyph];
      run[cell].Attributes = attribute;
    }
    SMALL_RECT region{where.X, where.Y, static_cast<SHORT>(where.X + count - 1), where.Y};
    KeepFirstFailure(WriteConsoleOutputW(painting.output, run, COORD{static_cast<SHORT>(count), 1},
                                         COORD{0, 0}, &region));
  }
}

void Clear(void*, std::uint8_t attribute) { Erase(0, 0, ConsoleAttribute(attribute)); }

void ScrollUp(void*, int count, std::uint8_t attribute) {
  if (count >= painting.window.rows) {
    Erase(0, 0, ConsoleAttribute(attribute));
  } else if (count > 0) {
    ScrollWindow(count, ConsoleAttribute(attribute));
  }
}

void Ring(void*) {
  DWORD done = 0;
  KeepFirstFailure(WriteConsoleW(painting.output, L"\a", 1, &done, nullptr));
}

void FreshLine(void*, int row, bool scroll) {
  if (scroll) ScrollWindow(1, painting.ownAttribute);
  Erase(0, WindowRow(row), painting.ownAttribute);
}

void Show(void*, int row, int column) {
  const COORD cursor = BufferPosition(WindowColumn(column), WindowRow(row));
  if (cursor.X == painting.shownCursor.X && cursor.Y == painting.shownCursor.Y) return;
  KeepFirstFailure(SetConsoleCursorPosition(painting.output, cursor));
  painting.shownCursor = cursor;
}

// Whether the console reads escape codes in what is written to it: it must
// accept the mode, and a code written must leave the cursor where it was
// (Wine accepts the mode for a screen buffer that is not shown, then prints
// the codes there). The cells the test may have written are put back.
bool TakesVirtualTerminalCodes(HANDLE output) {
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
      !SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!GetConsoleScreenBufferInfo(output, &before)) return false;
  constexpr SHORT probeLength = sizeof NormalColoursSequence - 1;
  CHAR_INFO saved[probeLength] = {};
  SMALL_RECT region{before.dwCursorPosition.X, before.dwCursorPosition.Y,
                    static_cast<SHORT>(before.dwCursorPosition.X + probeLength - 1),
                    before.dwCursorPosition.Y};
  const BOOL haveSaved =
      ReadConsoleOutputW(output, saved, COORD{probeLength, 1}, COORD{0, 0}, &region);
  WriteSequence(output, NormalColoursSequence);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  const bool takes = GetConsoleScreenBufferInfo(output, &after) &&
                     after.dwCursorPosition.X == before.dwCursorPosition.X &&
                     after.dwCursorPosition.Y == before.dwCursorPosition.Y;
  if (!takes) {
    if (haveSaved) WriteConsoleOutputW(output, saved, COORD{probeLength, 1}, COORD{0, 0}, &region);
    SetConsoleCursorPosition(output, before.dwCursorPosition);
    SetConsoleMode(output, mode);
  }
  return takes;
}

DosError Failure(const void*) { return painting.failure; }

}  // namespace

// The console's own state is the painter's: `self` is not used. Every cell
// is painted at its place, so it needs no cursor moves or attributes.
const Painter consolePainter{.putGlyphs = PutGlyphs,
                             .clear = Clear,
                             .scrollUp = ScrollUp,
                             .ring = Ring,
                             .freshLine = FreshLine,
                             .show = Show,
                             .failure = Failure};

const Painter* SystemPainter(FileHandle handle) {
  return DrawsOn(ToHandle(handle)) ? &consolePainter : nullptr;
}

bool ReadConsoleWindow(HANDLE output, ConsoleWindow& window) {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!GetConsoleScreenBufferInfo(output, &information)) return false;
  window.origin = {information.srWindow.Left, information.srWindow.Top};
  window.columns = information.srWindow.Right - information.srWindow.Left + 1;
  window.rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  window.attributes = information.wAttributes & 0xFF;
  return true;
}

void PaintedWindowSize(int& columns, int& rows) {
  columns = painting.window.columns;
  rows = painting.window.rows;
}

void BeginConsoleDrawing(HANDLE output) {
  painting = ConsolePainting{};
  painting.output = output;
  ReadConsoleWindow(output, painting.window);
  painting.ownAttribute = painting.window.attributes;
  painting.normalAttribute = DosAttributeOf(painting.ownAttribute);
  painting.virtualTerminalBlink = TakesVirtualTerminalCodes(output);
  painting.active = true;
}

bool FollowConsoleWindow() {
  ConsoleWindow now = painting.window;
  if (!painting.active || !ReadConsoleWindow(painting.output, now)) return false;
  if (now.columns == painting.window.columns && now.rows == painting.window.rows) return false;
  painting.window = now;
  painting.shownCursor = COORD{-1, -1};
  return true;
}

bool DrawsOn(HANDLE output) { return painting.active && painting.output == output; }

DWORD EndConsoleDrawing() {
  if (!painting.active) return 0;
  painting.active = false;
  return SetConsoleTextAttribute(painting.output, painting.ownAttribute) ? 0 : GetLastError();
}

}  // namespace quill
