/*
 * Runs the program's stages once, in a fixed order: the text files and console start first, and
 * WriteMasterList then works from the areaTable that ReadAreaConfig has filled.
 */
#include "app/program_flow.h"

#include "app/area_config.h"
#include "app/master_list.h"
#include "presentation/credits.h"
#include "runtime/console.h"
#include "runtime/fatal_stop.h"

namespace quill {

void RunProgram() {
  StartTextFiles();
  StartConsole();
  ClearWindow();
  ReadAreaConfig();
  WriteMasterList();
  ReportAreasLeftOut();
  SetTextColor(15);
  WriteLine(console, {"Finished!  Wrote to ", ListName, "."});
  CheckIo(program_flow::ShowingTheFinishedLine);
  WriteLine(console, ProgramTitle);
  CheckIo(program_flow::ShowingTheTitle);
  ShowCredits();
  EndProgram(0);
}

}  // namespace quill
