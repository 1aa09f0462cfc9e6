#include "app/program_flow.h"

#include "app/area_config.h"
#include "app/master_list.h"
#include "presentation/credits.h"
#include "runtime/console.h"
#include "runtime/fatal_stop.h"

namespace quill {

namespace {

// The unit that this file's checked statements report.
constexpr SourceUnit unit{0x0001};

}  // namespace

void RunProgram() {
  StartTextFiles();
  StartConsole();
  ClearWindow();
  ReadAreaConfig();
  WriteMasterList();
  ReportAreasLeftOut();
  SetTextColor(15);
  WriteLine(console, "Finished!  Wrote to pcbfiles.lst.");
  CheckIo(unit);
  WriteLine(console, ProgramTitle);
  CheckIo(unit);
  ShowCredits();
  EndProgram(0);
}

}  // namespace quill
