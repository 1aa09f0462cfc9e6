#include "runtime/windows/console_painter.h"

#include "runtime/cp437.h"
#include "runtime/stop_request.h"
#include "runtime/terminal_sequences.h"
#include "runtime/windows/error_table.h"

namespace quill {

namespace {

struct ConsolePainting {
  HANDLE output = INVALID_HANDLE_VALUE;
  bool active = false;
  bool virtualTerminalBlink = false;  // the console takes the blink sequence itself
  COORD origin{};                     // the window's first cell in the buffer
  int columns = 80;
  int rows = 25;
  WORD ownAttribute = 0x07;                   // the console's colours as painting began
  std::uint8_t normalAttribute = 0x07;        // their DOS attribute
  std::uint8_t attribute = LightGreyOnBlack;  // the DOS attribute in use
  int column = 0;                             // the cursor, from 0 inside the window
  int row = 0;
  COORD shownCursor{-1, -1};
};
ConsolePainting painting;

// Keeps the first failure of a console call in the sink. A call that the
// break handler cancelled, or that a window changed under (a place outside
// a buffer that shrank), is no failure of the run: the screen is painted
// whole again at the next drawing.
void Keep(OutputSink& sink, BOOL succeeded) {
  if (succeeded) return;
  const DWORD error = GetLastError();
  if (error == ERROR_OPERATION_ABORTED ||
      (error == ERROR_INVALID_PARAMETER && FollowConsoleWindow())) {
    terminalRedrawRequested = 1;
  } else if (sink.error == DosError::None) {
    sink.error = DosErrorFromWindows(error, IoDirection::Write);
  }
}

// The console attribute that shows a DOS attribute: its colours, but the
// console's own (bright background and all) for the normal attribute.
WORD ConsoleAttribute(std::uint8_t attribute) {
  const auto colours = static_cast<std::uint8_t>(attribute & ~BlinkBit);
  return colours == painting.normalAttribute ? painting.ownAttribute : WORD{colours};
}

// The console buffer position of a cell of the window.
COORD BufferPosition(int column, int row) {
  return {static_cast<SHORT>(painting.origin.X + column),
          static_cast<SHORT>(painting.origin.Y + row)};
}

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
void Erase(OutputSink& sink, int firstColumn, int firstRow, WORD attribute) {
  DWORD done = 0;
  for (int row = firstRow; row < painting.rows; ++row) {
    const int column = row == firstRow ? firstColumn : 0;
    const auto length = static_cast<DWORD>(painting.columns - column);
    Keep(sink, FillConsoleOutputCharacterW(painting.output, L' ', length,
                                           BufferPosition(column, row), &done));
    Keep(sink, FillConsoleOutputAttribute(painting.output, attribute, length,
                                          BufferPosition(column, row), &done));
  }
}

// The window's rows move up `count` rows; the rows that come in are blank.
void ScrollWindow(OutputSink& sink, int count, WORD attribute) {
  const SMALL_RECT window{painting.origin.X, painting.origin.Y,
                          static_cast<SHORT>(painting.origin.X + painting.columns - 1),
                          static_cast<SHORT>(painting.origin.Y + painting.rows - 1)};
  const SMALL_RECT moved{window.Left, static_cast<SHORT>(window.Top + count), window.Right,
                         window.Bottom};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = attribute;
  Keep(sink, ScrollConsoleScreenBufferW(painting.output, &moved, &window, painting.origin, &fill));
}

void MoveCursor(OutputSink&, int row, int column) {
  painting.row = (row < painting.rows ? row : painting.rows) - 1;
  painting.column = (column < painting.columns ? column : painting.columns) - 1;
}

void UseAttribute(OutputSink&, std::uint8_t attribute) { painting.attribute = attribute; }

void PutGlyphs(OutputSink& sink, const Cell* cells, int count) {
  if (count > painting.columns - painting.column) count = painting.columns - painting.column;
  if (count <= 0) return;
  const WORD attribute = ConsoleAttribute(painting.attribute);
  const COORD where = BufferPosition(painting.column, painting.row);
  if ((painting.attribute & BlinkBit) != 0 && painting.virtualTerminalBlink) {
    // Written as text, so that the console applies its blink; the colours
    // are the cell attribute's as for every other cell.
    wchar_t text[ScreenColumns];
    for (int cell = 0; cell < count; ++cell) text[cell] = cp437ToUnicode[cells[cell].glyph];
    DWORD done = 0;
    Keep(sink, SetConsoleCursorPosition(painting.output, where));
    Keep(sink, SetConsoleTextAttribute(painting.output, attribute));
    Keep(sink, WriteSequence(painting.output, BlinkOnSequence));
    Keep(sink, WriteConsoleW(painting.output, text, static_cast<DWORD>(count), &done, nullptr));
    Keep(sink, WriteSequence(painting.output, BlinkOffSequence));
    painting.shownCursor = {-1, -1};
  } else {
    CHAR_INFO row[ScreenColumns] = {};
    for (int cell = 0; cell < count; ++cell) {
      row[cell].Char.UnicodeChar = cp437ToUnicode[cells[cell].glyph];
      row[cell].Attributes = attribute;
    }
    SMALL_RECT region{where.X, where.Y, static_cast<SHORT>(where.X + count - 1), where.Y};
    Keep(sink, WriteConsoleOutputW(painting.output, row, COORD{static_cast<SHORT>(count), 1},
                                   COORD{0, 0}, &region));
  }
  // The last column keeps the cursor: the renderer places it anew after it.
  painting.column += count;
  if (painting.column > painting.columns - 1) painting.column = painting.columns - 1;
}

void Clear(OutputSink& sink) {
  Erase(sink, 0, 0, ConsoleAttribute(painting.attribute));
  painting.column = 0;
  painting.row = 0;
}

void ScrollUp(OutputSink& sink, int count) {
  if (count >= painting.rows) {
    Erase(sink, 0, 0, ConsoleAttribute(painting.attribute));
  } else if (count > 0) {
    ScrollWindow(sink, count, ConsoleAttribute(painting.attribute));
  }
  painting.column = 0;
}

void Ring(OutputSink& sink) {
  DWORD done = 0;
  Keep(sink, WriteConsoleW(painting.output, L"\a", 1, &done, nullptr));
}

void FreshLine(OutputSink& sink, int row, bool scroll) {
  MoveCursor(sink, row, 1);
  if (scroll) ScrollWindow(sink, 1, painting.ownAttribute);
  Erase(sink, 0, painting.row, painting.ownAttribute);
  painting.attribute = painting.normalAttribute;
}

void Show(OutputSink& sink) {
  const COORD cursor = BufferPosition(painting.column, painting.row);
  if (cursor.X == painting.shownCursor.X && cursor.Y == painting.shownCursor.Y) return;
  Keep(sink, SetConsoleCursorPosition(painting.output, cursor));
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

}  // namespace

const Painter consolePainter{MoveCursor, UseAttribute, PutGlyphs, Clear,
                             ScrollUp,   Ring,         FreshLine, Show};

void BeginConsoleDrawing(HANDLE output) {
  painting = ConsolePainting{};
  painting.output = output;
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (GetConsoleScreenBufferInfo(output, &information)) {
    painting.origin = {information.srWindow.Left, information.srWindow.Top};
    painting.columns = information.srWindow.Right - information.srWindow.Left + 1;
    painting.rows = information.srWindow.Bottom - information.srWindow.Top + 1;
    painting.ownAttribute = information.wAttributes & 0xFF;
  }
  painting.normalAttribute = static_cast<std::uint8_t>(painting.ownAttribute & ~BlinkBit);
  painting.attribute = painting.normalAttribute;
  painting.virtualTerminalBlink = TakesVirtualTerminalCodes(output);
  painting.active = true;
}

bool FollowConsoleWindow() {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!painting.active || !GetConsoleScreenBufferInfo(painting.output, &information)) return false;
  const int columns = information.srWindow.Right - information.srWindow.Left + 1;
  const int rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  if (columns == painting.columns && rows == painting.rows) return false;
  painting.origin = {information.srWindow.Left, information.srWindow.Top};
  painting.columns = columns;
  painting.rows = rows;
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
