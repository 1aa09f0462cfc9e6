// The list stage alone, as the program runs it, without the closing lines
// and the animation: for timing and profiling.
#include "app/area_config.h"
#include "app/master_list.h"
#include "runtime/console.h"
#include "runtime/fatal_stop.h"
#include "runtime/files.h"

int main() {
  quill::StartTextFiles();
  // The screen as a transcript thrown away, wherever the benchmark's own
  // output goes: the list stage is what is timed.
  quill::OpenedFile nullDevice;
  if (quill::OpenFileForWriting("/dev/null", nullDevice).status != quill::FileStatus::Done)
    return 1;
  quill::StartConsoleFor(quill::ConsoleMode::Transcript, nullDevice.handle,
                         quill::DefaultScreenRows);
  quill::ReadAreaConfig();
  quill::WriteMasterList();
  quill::EndProgram(0);
}
