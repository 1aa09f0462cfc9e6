#include "presentation/credits.h"

#include "runtime/byte_string.h"
#include "runtime/console.h"
#include "runtime/fatal_stop.h"

namespace quill {

namespace {

// The row below the cursor's. On the window's last row there is none yet: a
// line feed scrolls the window up by one, and the fresh last row is it.
int RowBelowCursor(StatementLocation scrolling) {
  if (CursorRow() < WindowRows()) return CursorRow() + 1;
  WriteText(console, "\n");
  CheckIo(scrolling);
  return CursorRow();
}

// Each line's statements have locations of their own.
void FadeLine(ByteView text, int column, StatementLocation scrolling, StatementLocation drawing) {
  MoveCursor(column, RowBelowCursor(scrolling));
  bool first = true;
  for (std::uint8_t color : FadeColors) {
    PauseMs(StepDelayMs);
    if (!first) MoveCursor(column, CursorRow());
    first = false;
    SetTextColor(color);
    WriteText(console, text);
    CheckIo(drawing);
  }
}

}  // namespace

void ShowCredits() {
  FadeLine(ProgramTitle, TitleColumn, credits::ScrollingForTheTitle, credits::DrawingTheTitle);
  FadeLine(AuthorCredit, CreditColumn, credits::ScrollingForTheCredit, credits::DrawingTheCredit);
  RestoreNormalAttribute();
}

}  // namespace quill
