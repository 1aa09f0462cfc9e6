#include "runtime/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/cp437.h"
#include "runtime/stop_request.h"

namespace quill {

namespace {

// DOS colour numbers in ANSI order: DOS counts blue, green, cyan, red;
// ANSI red, green, yellow, blue.
constexpr int ansiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void Append(OutputSink& sink, const char* text) { SinkAppend(sink, text, std::strlen(text)); }

void MoveTerminalCursor(TerminalView& view, int column, int row, OutputSink& sink) {
  if (view.cursorColumn == column && view.cursorRow == row) return;
  char sequence[16];
  int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  SinkAppend(sink, sequence, static_cast<std::size_t>(length));
  view.cursorColumn = column;
  view.cursorRow = row;
}

void UseAttribute(TerminalView& view, std::uint8_t attribute, std::uint8_t normalAttribute,
                  OutputSink& sink) {
  if (view.attribute == attribute) return;
  char sequence[24];
  SinkAppend(sink, sequence, SelectAttribute(attribute, normalAttribute, sequence));
  view.attribute = attribute;
}

void ForgetTerminal(TerminalView& view, std::uint8_t normalAttribute) {
  for (auto& row : view.shown) {
    for (Cell& cell : row) cell = Cell{' ', normalAttribute};
  }
}

bool IsBlank(std::uint8_t glyph) { return glyph == ' ' || glyph == 0x00 || glyph == 0xFF; }

std::int64_t MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A write cut short by a stop request is tried again once the terminal takes
// bytes again (the break key restarts output that Ctrl-S stopped), but only
// for a bounded time in all: a terminal that takes nothing at all must not
// keep the program from its end.
bool WaitUntilWritable(OutputSink& sink) {
  while (sink.stopWaitLeftMs > 0) {
    struct pollfd target {};
    target.fd = sink.handle;
    target.events = POLLOUT;
    const std::int64_t start = MonotonicMs();
    const int ready = poll(&target, 1, sink.stopWaitLeftMs);
    const std::int64_t spent = MonotonicMs() - start;
    sink.stopWaitLeftMs =
        spent >= sink.stopWaitLeftMs ? 0 : sink.stopWaitLeftMs - static_cast<int>(spent);
    if (ready > 0) return (target.revents & POLLOUT) != 0;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
  return false;
}

}  // namespace

void SinkAppend(OutputSink& sink, const char* text, std::size_t length) {
  while (length > 0) {
    if (sink.error != 0) return;
    if (sink.length == sizeof sink.bytes) SinkFlush(sink);
    std::size_t room = sizeof sink.bytes - sink.length;
    std::size_t count = length < room ? length : room;
    std::memcpy(sink.bytes + sink.length, text, count);
    sink.length += count;
    text += count;
    length -= count;
  }
}

void SinkFlush(OutputSink& sink) {
  std::size_t done = 0;
  while (done < sink.length && sink.error == 0) {
    ssize_t written = write(sink.handle, sink.bytes + done, sink.length - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      if (StopRequested() && !WaitUntilWritable(sink)) sink.error = EINTR;
    } else {
      sink.error = written < 0 ? errno : EIO;
    }
  }
  sink.length = 0;
}

std::uint8_t DrawnAttribute(Cell cell, std::uint8_t normalAttribute, bool betweenText) {
  if (!betweenText && IsBlank(cell.glyph) &&
      (cell.attribute & BackgroundBits) == (normalAttribute & BackgroundBits)) {
    return normalAttribute;
  }
  return cell.attribute;
}

std::size_t SelectAttribute(std::uint8_t attribute, std::uint8_t normalAttribute, char (&out)[24]) {
  if (attribute == normalAttribute) {
    std::memcpy(out, "\x1b[0m", 4);
    return 4;
  }
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int foregroundCode = (foreground < 8 ? 30 : 90) + ansiColor[foreground & 7];
  const int length =
      std::snprintf(out, sizeof out, "\x1b[0;%d;%d%sm", foregroundCode, 40 + ansiColor[background],
                    (attribute & BlinkBit) != 0 ? ";5" : "");
  return static_cast<std::size_t>(length);
}

void RenderToTerminal(const Screen& screen, TerminalView& view, std::uint8_t normalAttribute,
                      OutputSink& sink) {
  const int visibleRows = screen.rows < view.rows ? screen.rows : view.rows;
  const int visibleColumns = view.columns < ScreenColumns ? view.columns : ScreenColumns;
  if (view.known && view.pendingScrolls > 0) {
    // Let the terminal scroll too, so the rows that left the window stay in
    // its scrollback; only possible when both bottoms are the same row.
    if (screen.rows == view.rows && view.pendingScrolls < view.rows) {
      UseAttribute(view, normalAttribute, normalAttribute, sink);
      MoveTerminalCursor(view, 1, view.rows, sink);
      for (int i = 0; i < view.pendingScrolls; ++i) Append(sink, "\r\n");
      std::memmove(
          view.shown[0], view.shown[view.pendingScrolls],
          sizeof view.shown[0] * static_cast<std::size_t>(view.rows - view.pendingScrolls));
      for (int row = view.rows - view.pendingScrolls; row < view.rows; ++row) {
        for (Cell& cell : view.shown[row]) cell = Cell{' ', normalAttribute};
      }
    } else {
      view.known = false;
    }
  }
  view.pendingScrolls = 0;
  if (!view.known) {
    Append(sink, "\x1b[0m\x1b[H\x1b[2J");
    view.attribute = normalAttribute;
    view.cursorColumn = 1;
    view.cursorRow = 1;
    ForgetTerminal(view, normalAttribute);
    view.known = true;
  }
  for (int row = 1; row <= visibleRows; ++row) {
    const Cell(&cells)[ScreenColumns] = screen.cells[row - 1];
    int firstText = 0;
    while (firstText < ScreenColumns && IsBlank(cells[firstText].glyph)) ++firstText;
    int lastText = ScreenColumns - 1;
    while (lastText >= 0 && IsBlank(cells[lastText].glyph)) --lastText;
    for (int column = 1; column <= visibleColumns; ++column) {
      const Cell cell = cells[column - 1];
      const bool betweenText = column - 1 > firstText && column - 1 < lastText;
      const Cell wanted{cell.glyph, DrawnAttribute(cell, normalAttribute, betweenText)};
      Cell& shown = view.shown[row - 1][column - 1];
      if (shown == wanted) continue;
      MoveTerminalCursor(view, column, row, sink);
      UseAttribute(view, wanted.attribute, normalAttribute, sink);
      char glyph[MaxGlyphUtf8Length];
      SinkAppend(sink, glyph, static_cast<std::size_t>(EncodeGlyphUtf8(wanted.glyph, glyph)));
      shown = wanted;
      // In the last column the terminal's own wrap is pending: place the
      // cursor explicitly before anything else.
      view.cursorColumn = column < view.columns ? column + 1 : 0;
    }
  }
  const int cursorColumn =
      screen.cursorColumn < visibleColumns ? screen.cursorColumn : visibleColumns;
  const int cursorRow = screen.cursorRow < visibleRows ? screen.cursorRow : visibleRows;
  MoveTerminalCursor(view, cursorColumn, cursorRow, sink);
}

std::size_t FreshLineSequence(const Screen& screen, const TerminalView& view, char (&out)[32]) {
  const int visibleRows = screen.rows < view.rows ? screen.rows : view.rows;
  int lastRow = LastRowInUse(screen);
  if (lastRow > visibleRows) lastRow = visibleRows;
  // Below the last row in use; on the terminal's last row a line feed makes room.
  const int length = lastRow < view.rows
                         ? std::snprintf(out, sizeof out, "\x1b[0m\x1b[%d;1H", lastRow + 1)
                         : std::snprintf(out, sizeof out, "\x1b[0m\x1b[%d;1H\r\n", view.rows);
  return static_cast<std::size_t>(length);
}

void FinishTerminal(const Screen& screen, TerminalView& view, OutputSink& sink) {
  char sequence[32];
  SinkAppend(sink, sequence, FreshLineSequence(screen, view, sequence));
  view.attribute = -1;
  view.cursorColumn = 0;
}

void WriteTranscriptRow(const Cell (&row)[ScreenColumns], OutputSink& sink) {
  int length = ScreenColumns;
  while (length > 0 && row[length - 1].glyph == ' ') --length;
  for (int column = 0; column < length; ++column) {
    char glyph[MaxGlyphUtf8Length];
    SinkAppend(sink, glyph, static_cast<std::size_t>(EncodeGlyphUtf8(row[column].glyph, glyph)));
  }
  SinkAppend(sink, "\n", 1);
}

}  // namespace quill
