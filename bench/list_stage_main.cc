// The list stage alone, as the program runs it, without the closing lines
// and the animation: for timing and profiling.
#include "app/area_config.h"
#include "app/master_list.h"
#include "runtime/console.h"
#include "runtime/fatal_stop.h"

int main() {
  quill::StartTextFiles();
  quill::StartConsoleFor(quill::ConsoleMode::ModelOnly, -1, quill::DefaultScreenRows);
  quill::ReadAreaConfig();
  quill::WriteMasterList();
  quill::EndProgram(0);
}
