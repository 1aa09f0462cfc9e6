#include "runtime/fatal_stop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/console.h"
#include "runtime/process_exit.h"
#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "runtime/terminal_output.h"

namespace quill {

namespace {

OutputSink sink;  // made at start-up, in zeroed memory: its bytes are not set

// The first transcript failure held back while the list was being written
// (StopForPendingError); forgotten as the run ends, however it ends.
struct HeldBackFailure {
  DosError error = DosError::None;
  StatementLocation where;
};
HeldBackFailure heldBack;

// Writes all of `text` to standard output as the console's writes go, so
// that a terminal stopped by Ctrl-S is waited for as they wait for it; one
// that takes nothing, or is gone, is left (nobody is left to tell).
void WriteAllToStandardOutput(const char* text, std::size_t length) {
  sink.handle = StandardOutputHandle();
  SinkAppend(sink, text, length);
  SinkFlush(sink);
}

[[noreturn]] void EndBySignal(int signalNumber) {
  programEnding = true;
  FlushFilesOpenForWriting();
  CloseConsole(false);
  DieOfSignal(signalNumber);
}

}  // namespace

void FormatLocation(StatementLocation where, char (&out)[10]) {
  std::snprintf(out, sizeof out, "%04X:%04X", static_cast<unsigned>(where.unit),
                static_cast<unsigned>(where.statement));
}

namespace {

// The fatal-stop line for `errorNumber` at `where`, CR LF included; returns
// its length.
std::size_t FormatRuntimeError(std::uint16_t errorNumber, StatementLocation where,
                               char (&out)[40]) {
  char location[10];
  FormatLocation(where, location);
  int length = std::snprintf(out, sizeof out, "Runtime error %03u at %s.\r\n",
                             static_cast<unsigned>(errorNumber & 0xFF), location);
  return static_cast<std::size_t>(length);
}

}  // namespace

namespace {

// A stop request, left pending by the file or console operation that saw it:
// an ending signal writes out what the list and the screen hold, restores the
// terminal and ends the process by that signal; a break ends the program
// with 255.
void ActOnStopRequest() {
  if (programEnding) return;
  if (endingSignal != 0) EndBySignal(endingSignal);
  if (breakRequested != 0) EndProgram(255);
}

}  // namespace

void EndProgram(int code) {
  heldBack = {};
  programEnding = true;
  // A run that ends early (the break key) keeps what the list has received.
  FlushFilesOpenForWriting();
  const ConsoleClosing closing = CloseConsole();
  if (closing.breakTaken) EndProcess(255);
  // A transcript that could not be written is no complete run.
  if (code == 0 && closing.error != DosError::None) code = ErrorNumber(closing.error);
  EndProcess(code & 0xFF);
}

void FatalStop(DosError error, StatementLocation where) {
  heldBack = {};
  // The number is formed here, where it is printed and returned.
  const std::uint16_t errorNumber = ErrorNumber(error);
  // The check that failed may have been a stop request.
  if (StopRequested()) ActOnStopRequest();
  programEnding = true;
  FlushFilesOpenForWriting();
  const ConsoleClosing closing = CloseConsole();
  if (closing.breakTaken) EndProcess(255);
  char line[40];
  const std::size_t length = FormatRuntimeError(errorNumber, where, line);
  WriteAllToStandardOutput(line, length);
  EndProcess(errorNumber & 0xFF);
}

void StopForPendingError(StatementLocation where) {
  if (TakeTranscriptFailure()) {
    if (heldBack.error == DosError::None) heldBack = {pendingIoResult, where};
    if (AnyFileOpenForWriting()) {
      pendingIoResult = DosError::None;
      return;
    }
    FatalStop(heldBack.error, heldBack.where);
  }
  FatalStop(pendingIoResult, where);
}

}  // namespace quill
