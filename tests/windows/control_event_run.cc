// The program's run with a console event delivered as Windows delivers it:
// the program's own control handler called on a thread of its own while the
// run goes on. Wine gives a console program no close or shutdown event, so
// the end-to-end case starts this in place of the program.
//
//     control_event_run close|shutdown [--piped-input]
//
// The event comes once a file named "event-now" appears in the current
// directory (the case makes it when the transcript shows the run waiting);
// the run then ends as that event ends it. With --piped-input standard input
// is a Windows pipe whose writer this process holds, so that a read of it
// waits for ever: a Linux pipe given through Wine cannot be looked into
// (PeekNamedPipe), where every pipe on Windows can.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "app/program_flow.h"
#include "runtime/windows/control_events.h"

namespace {

DWORD requestedEvent = 0;

// How long the event waits for its file before it is given up (the case
// fails on the run's own timeout first).
constexpr int EventFileWaitMs = 60000;
constexpr int EventFilePollMs = 10;

DWORD WINAPI DeliverEvent(void*) {
  for (int waitedMs = 0; waitedMs < EventFileWaitMs; waitedMs += EventFilePollMs) {
    if (GetFileAttributesA("event-now") != INVALID_FILE_ATTRIBUTES) break;
    Sleep(EventFilePollMs);
  }
  // Windows' own thread ends the process when the handler returns; the
  // handler for these events never should, until the run has ended it.
  const BOOL handled = quill::OnControlEvent(requestedEvent);
  std::fprintf(stderr, "the handler returned %d\n", static_cast<int>(handled));
  ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv) {
  const bool pipedInput = argc == 3 && std::strcmp(argv[2], "--piped-input") == 0;
  if (argc == 2 || pipedInput) {
    if (std::strcmp(argv[1], "close") == 0) requestedEvent = CTRL_CLOSE_EVENT;
    if (std::strcmp(argv[1], "shutdown") == 0) requestedEvent = CTRL_SHUTDOWN_EVENT;
  }
  if (requestedEvent == 0) {
    std::fprintf(stderr, "usage: control_event_run close|shutdown [--piped-input]\n");
    return 2;
  }
  HANDLE inputReader = nullptr;
  HANDLE inputWriter = nullptr;  // held, never written, until the process ends
  if (pipedInput && (!CreatePipe(&inputReader, &inputWriter, nullptr, 0) ||
                     !SetStdHandle(STD_INPUT_HANDLE, inputReader))) {
    std::fprintf(stderr, "the pipe for standard input failed: %lu\n", GetLastError());
    return 2;
  }
  if (CreateThread(nullptr, 0, DeliverEvent, nullptr, 0, nullptr) == nullptr) {
    std::fprintf(stderr, "CreateThread failed: %lu\n", GetLastError());
    return 2;
  }
  quill::RunProgram();
}
