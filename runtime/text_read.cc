// Reading text files: blocks through the files seam or standard input's
// device, and the DOS reading of them (0x1A as end of text, CR LF lines).
#include <cstring>

#include "runtime/files.h"
#include "runtime/text_file.h"
#include "runtime/text_file_internal.h"

namespace quill {

namespace {

// One read of a block, through the device or the descriptor. A read that may
// wait (a pipe, a FIFO, a terminal) waits first in a way that a request wakes
// at once; so does a descriptor that another program made non-blocking.
FileOutcome ReadBlock(TextFile& file) {
  if (file.input != nullptr) return file.input->read(file.buffer, TextBufferSize);
  for (;;) {
    if (file.waits) {
      const FileOutcome waited = WaitForInput(file.handle);
      if (waited.status != FileStatus::Done) return waited;
    }
    const FileOutcome got = ReadFileBytes(file.handle, file.buffer, TextBufferSize, file.waits);
    if (got.status != FileStatus::NotReady) return got;
    file.waits = true;
  }
}

// Fills the empty buffer of a file open for reading; false when no byte came
// (the end of the data, or an error now pending).
bool Refill(TextFile& file) {
  if (pendingIoResult != DosError::None) return false;
  if (file.mode != FileMode::Reading) {
    SetIoError(file.mode == FileMode::Closed ? DosError::FileNotOpen
                                             : DosError::FileNotOpenForInput);
    return false;
  }
  if (file.physicalEnd || !GoOnUnlessStopRequested()) return false;
  const FileOutcome outcome = RepeatedWhileInterrupted([&file] { return ReadBlock(file); });
  if (outcome.status == FileStatus::Interrupted) return false;
  file.position = 0;
  if (outcome.status == FileStatus::Failed) {
    file.filled = 0;
    SetIoError(outcome.error);
    return false;
  }
  file.filled = outcome.count;
  if (outcome.count == 0) {
    file.physicalEnd = true;
    // A break that came with the end (the writer of a pipe ended by the
    // same key) is acted on now, not after the next stage has been drawn.
    GoOnUnlessStopRequested();
  }
  return outcome.count > 0;
}

}  // namespace

bool AtEndOfText(TextFile& file) {
  if (pendingIoResult != DosError::None) return true;
  if (file.position >= file.filled && !Refill(file)) return true;
  return file.buffer[file.position] == EndOfTextByte;
}

void ReadLine(TextFile& file, std::uint8_t* destination, std::uint16_t& length,
              std::uint16_t maxLength) {
  length = 0;
  for (;;) {
    if (pendingIoResult != DosError::None) return;
    if (file.position >= file.filled && !Refill(file)) return;
    const std::uint8_t byte = file.buffer[file.position];
    if (byte == '\r' || byte == EndOfTextByte) break;
    if (length < maxLength) destination[length++] = byte;
    ++file.position;
  }
  if (file.buffer[file.position] != '\r') return;  // 0x1A: stays unread
  ++file.position;
  if (file.position >= file.filled && !Refill(file)) return;
  if (file.buffer[file.position] == '\n') ++file.position;
}

}  // namespace quill
