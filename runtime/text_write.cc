// Writing text files: write statements into a file's 128-byte buffer,
// written out block by block through the files seam, or to the file's
// device (the console).
#include <cstring>

#include "runtime/files.h"
#include "runtime/text_file.h"
#include "runtime/text_file_internal.h"

namespace quill {

namespace {

// While writing, position is the number of bytes waiting in the buffer. Each pass copies what fits
// and writes the block as soon as it is full: with 127 bytes waiting, a 200-byte piece goes in as
// 1, 128 and 71. A pending error ends the loop and drops the rest of the piece.
void AppendToBuffer(TextFile& file, ByteView bytes) {
  for (std::size_t i = 0; i < bytes.length && pendingIoResult == DosError::None;) {
    std::size_t room = TextBufferSize - file.position;
    std::size_t count = bytes.length - i < room ? bytes.length - i : room;
    std::memcpy(file.buffer + file.position, bytes.data + i, count);
    file.position = static_cast<std::uint32_t>(file.position + count);
    i += count;
    if (file.position == TextBufferSize && GoOnUnlessStopRequested())
      WriteBuffer(file, TextBufferSize);
  }
}

}  // namespace

void WriteBuffer(TextFile& file, std::uint32_t count) {
  if (count == 0) {
    file.position = 0;
    return;
  }
  const FileOutcome outcome = RepeatedWhileInterrupted(
      [&file, count] { return WriteFileBytes(file.handle, file.buffer, count); });
  // Position is left as it is, so the bytes still count as waiting.
  if (outcome.status == FileStatus::Interrupted) return;
  // Reset before the outcome is judged: after a failed or short write the block is given up, not
  // tried again.
  file.position = 0;
  if (outcome.status == FileStatus::Failed) {
    SetIoError(outcome.error);
  } else if (outcome.count < count) {
    SetIoError(DosError::DiskFull);
  }
}

bool CheckWritable(const TextFile& file) {
  // An earlier error stays pending and is not replaced by a mode error.
  if (pendingIoResult != DosError::None) return false;
  if (file.mode == FileMode::Writing) return true;
  SetIoError(file.mode == FileMode::Closed ? DosError::FileNotOpen
                                           : DosError::FileNotOpenForOutput);
  return false;
}

void WritePieces(TextFile& file, std::initializer_list<ByteView> pieces, bool lineEnd) {
  if (!CheckWritable(file)) return;
  static constexpr std::uint8_t crLf[] = {'\r', '\n'};
  if (file.output != nullptr) {
    for (ByteView piece : pieces) file.output->write(piece);
    if (lineEnd) file.output->write({crLf, 2});
    // Called once, after the line end, so that all pieces count as one statement.
    file.output->endStatement();
    return;
  }
  // After a failed block the remaining pieces and the line end add nothing, because AppendToBuffer
  // checks for a pending error itself.
  for (ByteView piece : pieces) AppendToBuffer(file, piece);
  if (lineEnd) AppendToBuffer(file, {crLf, 2});
}

void WriteText(TextFile& file, std::initializer_list<ByteView> pieces) {
  WritePieces(file, pieces, false);
}

void WriteLine(TextFile& file, std::initializer_list<ByteView> pieces) {
  WritePieces(file, pieces, true);
}

}  // namespace quill
