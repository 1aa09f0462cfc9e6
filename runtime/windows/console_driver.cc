#include "runtime/windows/console_driver.h"

#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "runtime/text_mode.h"

namespace quill {

namespace {

constexpr WORD ForegroundBits = 0x0F;
constexpr WORD BackgroundBits = 0x70;
constexpr WORD BackgroundIntensity = 0x80;

// An ANSI colour's DOS number (the permutation is its own inverse).
WORD DosColor(int ansi) { return static_cast<WORD>(AnsiFromDosColor[ansi]); }

enum class ParseState : std::uint8_t { Text, Escape, Parameters };

struct Driver {
  HANDLE output = INVALID_HANDLE_VALUE;
  bool active = false;
  bool virtualTerminalBlink = false;  // the console takes ESC [ 5 m itself
  COORD origin{};                     // the window's first cell in the buffer
  int columns = 80;
  int rows = 25;
  WORD startAttribute = 0x07;
  WORD attribute = 0x07;
  bool blink = false;
  int column = 0;  // the cursor, counted from 0 inside the window
  int row = 0;
  COORD shownCursor{-1, -1};
  DWORD error = 0;  // the first console function that failed

  ParseState state = ParseState::Text;
  int parameters[4] = {};
  int parameterCount = 0;
  char32_t codePoint = 0;
  int continuationBytes = 0;

  // Text on its way to one row, all in one attribute.
  wchar_t run[256] = {};
  int runLength = 0;
  int runColumn = 0;
  int runRow = 0;
  WORD runAttribute = 0;
  bool runBlink = false;
};
Driver driver;

// Keeps the error of the first console call that failed.
void KeepFirstFailure(BOOL succeeded) {
  if (!succeeded && driver.error == 0) driver.error = GetLastError();
}

// The console buffer position of a cell of the window.
COORD BufferPosition(int column, int row) {
  return {static_cast<SHORT>(driver.origin.X + column), static_cast<SHORT>(driver.origin.Y + row)};
}

void FlushRun() {
  if (driver.runLength == 0) return;
  const COORD where = BufferPosition(driver.runColumn, driver.runRow);
  const auto length = static_cast<DWORD>(driver.runLength);
  DWORD done = 0;
  if (driver.runBlink && driver.virtualTerminalBlink) {
    // Written as text, so that the console applies its blink; the colours
    // are the cell attribute's as for every other cell.
    KeepFirstFailure(SetConsoleCursorPosition(driver.output, where));
    KeepFirstFailure(SetConsoleTextAttribute(driver.output, driver.runAttribute));
    KeepFirstFailure(WriteConsoleW(driver.output, L"\x1b[5m", 4, &done, nullptr));
    KeepFirstFailure(WriteConsoleW(driver.output, driver.run, length, &done, nullptr));
    KeepFirstFailure(WriteConsoleW(driver.output, L"\x1b[25m", 5, &done, nullptr));
    driver.shownCursor = {-1, -1};
  } else {
    KeepFirstFailure(WriteConsoleOutputCharacterW(driver.output, driver.run, length, where, &done));
    KeepFirstFailure(
        FillConsoleOutputAttribute(driver.output, driver.runAttribute, length, where, &done));
  }
  driver.runLength = 0;
}

void PutCharacter(wchar_t character) {
  const bool continues = driver.runLength > 0 && driver.runRow == driver.row &&
                         driver.runColumn + driver.runLength == driver.column &&
                         driver.runAttribute == driver.attribute &&
                         driver.runBlink == driver.blink &&
                         driver.runLength < static_cast<int>(sizeof driver.run / sizeof(wchar_t));
  if (!continues) {
    FlushRun();
    driver.runColumn = driver.column;
    driver.runRow = driver.row;
    driver.runAttribute = driver.attribute;
    driver.runBlink = driver.blink;
  }
  driver.run[driver.runLength++] = character;
  // The last column keeps the cursor: the renderer places it anew after it.
  if (driver.column < driver.columns - 1) ++driver.column;
}

// Blanks from `first` (inclusive) to `last` (exclusive), counted cell by
// cell through the window, in the current attribute.
void Erase(int firstColumn, int firstRow, int lastRow) {
  DWORD done = 0;
  for (int row = firstRow; row < lastRow; ++row) {
    const int column = row == firstRow ? firstColumn : 0;
    const auto length = static_cast<DWORD>(driver.columns - column);
    KeepFirstFailure(FillConsoleOutputCharacterW(driver.output, L' ', length,
                                                 BufferPosition(column, row), &done));
    KeepFirstFailure(FillConsoleOutputAttribute(driver.output, driver.attribute, length,
                                                BufferPosition(column, row), &done));
  }
}

void LineFeed() {
  if (driver.row < driver.rows - 1) {
    ++driver.row;
    return;
  }
  // On the window's last row the window's text moves up one row, and the
  // new last row is blank in the current attribute, as a terminal does it.
  const SMALL_RECT window{driver.origin.X, driver.origin.Y,
                          static_cast<SHORT>(driver.origin.X + driver.columns - 1),
                          static_cast<SHORT>(driver.origin.Y + driver.rows - 1)};
  const SMALL_RECT moved{window.Left, static_cast<SHORT>(window.Top + 1), window.Right,
                         window.Bottom};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = driver.attribute;
  KeepFirstFailure(
      ScrollConsoleScreenBufferW(driver.output, &moved, &window, driver.origin, &fill));
}

int Parameter(int index, int otherwise) {
  return index < driver.parameterCount && driver.parameters[index] > 0 ? driver.parameters[index]
                                                                       : otherwise;
}

void SelectGraphicRendition() {
  const int count = driver.parameterCount == 0 ? 1 : driver.parameterCount;
  for (int i = 0; i < count; ++i) {
    const int code = i < driver.parameterCount ? driver.parameters[i] : 0;
    if (code == 0) {
      driver.attribute = driver.startAttribute;
      driver.blink = false;
    } else if (code == 5) {
      driver.blink = true;
    } else if (code >= 30 && code <= 37) {
      driver.attribute =
          static_cast<WORD>((driver.attribute & ~ForegroundBits) | DosColor(code - 30));
    } else if (code >= 90 && code <= 97) {
      driver.attribute =
          static_cast<WORD>((driver.attribute & ~ForegroundBits) | DosColor(code - 90) | 0x08);
    } else if (code >= 40 && code <= 47) {
      driver.attribute = static_cast<WORD>(
          (driver.attribute & ~(BackgroundBits | BackgroundIntensity)) | DosColor(code - 40) << 4);
    }
  }
}

void EndSequence(char final) {
  driver.state = ParseState::Text;
  switch (final) {
    case 'H': {
      FlushRun();
      const int row = Parameter(0, 1);
      const int column = Parameter(1, 1);
      driver.row = (row < driver.rows ? row : driver.rows) - 1;
      driver.column = (column < driver.columns ? column : driver.columns) - 1;
      break;
    }
    case 'm':
      SelectGraphicRendition();
      break;
    case 'J':
      FlushRun();
      if (Parameter(0, 0) == 2) {
        Erase(0, 0, driver.rows);
      } else {
        Erase(driver.column, driver.row, driver.rows);
      }
      break;
    default:
      break;  // no code the renderer writes
  }
}

void TakeControl(char byte) {
  switch (byte) {
    case '\r':
      driver.column = 0;
      break;
    case '\n':
      FlushRun();
      LineFeed();
      break;
    case '\a': {
      FlushRun();
      DWORD done = 0;
      KeepFirstFailure(WriteConsoleW(driver.output, L"\a", 1, &done, nullptr));
      break;
    }
    case '\x1b':
      driver.state = ParseState::Escape;
      break;
    default:
      break;
  }
}

void TakeTextByte(std::uint8_t byte) {
  if (byte < 0x20) {
    TakeControl(static_cast<char>(byte));
    return;
  }
  if (byte >= 0xC0) {
    driver.codePoint = byte & (byte >= 0xE0 ? 0x0F : 0x1F);
    driver.continuationBytes = byte >= 0xE0 ? 2 : 1;
    return;
  }
  if (byte >= 0x80) {
    driver.codePoint = (driver.codePoint << 6) | (byte & 0x3F);
    if (--driver.continuationBytes == 0) PutCharacter(static_cast<wchar_t>(driver.codePoint));
    return;
  }
  PutCharacter(static_cast<wchar_t>(byte));
}

void TakeByte(std::uint8_t byte) {
  switch (driver.state) {
    case ParseState::Text:
      TakeTextByte(byte);
      break;
    case ParseState::Escape:
      driver.state = byte == '[' ? ParseState::Parameters : ParseState::Text;
      driver.parameterCount = 0;
      driver.parameters[0] = 0;
      break;
    case ParseState::Parameters:
      if (byte >= '0' && byte <= '9') {
        if (driver.parameterCount == 0) driver.parameterCount = 1;
        int& value = driver.parameters[driver.parameterCount - 1];
        if (value < 10000) value = value * 10 + (byte - '0');
      } else if (byte == ';') {
        if (driver.parameterCount == 0) driver.parameterCount = 1;
        if (driver.parameterCount < 4) driver.parameters[driver.parameterCount++] = 0;
      } else {
        EndSequence(static_cast<char>(byte));
      }
      break;
  }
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
  constexpr SHORT probeLength = 3;
  CHAR_INFO saved[probeLength] = {};
  SMALL_RECT region{before.dwCursorPosition.X, before.dwCursorPosition.Y,
                    static_cast<SHORT>(before.dwCursorPosition.X + probeLength - 1),
                    before.dwCursorPosition.Y};
  const BOOL haveSaved =
      ReadConsoleOutputW(output, saved, COORD{probeLength, 1}, COORD{0, 0}, &region);
  DWORD done = 0;
  WriteConsoleW(output, L"\x1b[m", probeLength, &done, nullptr);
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

void BeginConsoleDrawing(HANDLE output) {
  driver = Driver{};
  driver.output = output;
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (GetConsoleScreenBufferInfo(output, &information)) {
    driver.origin = {information.srWindow.Left, information.srWindow.Top};
    driver.columns = information.srWindow.Right - information.srWindow.Left + 1;
    driver.rows = information.srWindow.Bottom - information.srWindow.Top + 1;
    driver.startAttribute = information.wAttributes & 0xFF;
  }
  driver.attribute = driver.startAttribute;
  driver.virtualTerminalBlink = TakesVirtualTerminalCodes(output);
  driver.active = true;
}

bool FollowConsoleWindow() {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (!driver.active || !GetConsoleScreenBufferInfo(driver.output, &information)) return false;
  const COORD origin{information.srWindow.Left, information.srWindow.Top};
  const int columns = information.srWindow.Right - information.srWindow.Left + 1;
  const int rows = information.srWindow.Bottom - information.srWindow.Top + 1;
  if (origin.X == driver.origin.X && origin.Y == driver.origin.Y && columns == driver.columns &&
      rows == driver.rows) {
    return false;
  }
  driver.origin = origin;
  driver.columns = columns;
  driver.rows = rows;
  driver.shownCursor = COORD{-1, -1};
  return true;
}

bool DrawsOn(HANDLE output) { return driver.active && driver.output == output; }

DWORD DrawConsoleBytes(const char* bytes, std::size_t count) {
  driver.error = 0;
  for (std::size_t i = 0; i < count; ++i) TakeByte(static_cast<std::uint8_t>(bytes[i]));
  FlushRun();
  const COORD cursor = BufferPosition(driver.column, driver.row);
  if (cursor.X != driver.shownCursor.X || cursor.Y != driver.shownCursor.Y) {
    KeepFirstFailure(SetConsoleCursorPosition(driver.output, cursor));
    driver.shownCursor = cursor;
  }
  // A place outside a buffer that shrank meanwhile: the window changed under
  // the drawing, which is no failure of the run. The window is taken anew
  // and the screen drawn again at the next statement.
  if (driver.error == ERROR_INVALID_PARAMETER && FollowConsoleWindow()) {
    terminalRedrawRequested = 1;
    driver.error = 0;
  }
  return driver.error;
}

DWORD EndConsoleDrawing() {
  if (!driver.active) return 0;
  driver.active = false;
  driver.error = 0;
  KeepFirstFailure(SetConsoleTextAttribute(driver.output, driver.startAttribute));
  return driver.error;
}

}  // namespace quill
