#include "presentation/credits.h"

#include "runtime/byte_string.h"
#include "runtime/console.h"
#include "runtime/fatal_stop.h"

namespace quill {

namespace {

// The row below the cursor's. On the window's last row there is none yet: a
// line feed scrolls the window up by one, and the fresh last row is it.
int RowBelowCursor() {
  if (CursorRow() < WindowRows()) return CursorRow() + 1;
  WriteText(console, "\n");
  CheckIo(credits::ScrollingForALine);
  return CursorRow();
}

void FadeLine(ByteView text, int column) {
  MoveCursor(column, RowBelowCursor());
  bool first = true;
  for (std::uint8_t color : FadeColors) {
    PauseMs(StepDelayMs);
    if (!first) MoveCursor(column, CursorRow());
    first = false;
    SetTextColor(color);
    WriteText(console, text);
    CheckIo(credits::DrawingALine);
  }
}

}  // namespace

void ShowCredits() {
  FadeLine(ProgramTitle, TitleColumn);
  FadeLine(AuthorCredit, CreditColumn);
  RestoreNormalAttribute();
}

}  // namespace quill
