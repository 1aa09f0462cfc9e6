#include "runtime/text_file.h"

#include <cstring>

#include "runtime/files.h"
#include "runtime/stop_request.h"

namespace quill {

DosError pendingIoResult = DosError::None;

namespace {

// Standard input outlives the listings read from it: what one area left in
// the buffer is where the next area that reads standard input begins.
struct StandardInputCarry {
  bool physicalEnd = false;
  std::uint32_t position = 0;
  std::uint32_t filled = 0;
  std::uint8_t buffer[TextBufferSize] = {};
};
StandardInputCarry standardInputCarry;
const InputDevice* standardInputDevice = nullptr;
void (*interruptedWaitHook)() = nullptr;

// The disk files open for writing, for the fatal stop's last flush.
constexpr int MaxFilesOpenForWriting = 8;
TextFile* filesOpenForWriting[MaxFilesOpenForWriting] = {};

void RememberWriting(TextFile& file) {
  for (TextFile*& slot : filesOpenForWriting) {
    if (slot == nullptr || slot == &file) {
      slot = &file;
      return;
    }
  }
}

void ForgetWriting(const TextFile& file) {
  for (TextFile*& slot : filesOpenForWriting) {
    if (slot == &file) slot = nullptr;
  }
}

// A recorded break or ending signal stops the transfers: the stop is left
// pending for the end of the program to act on, and the answer is false.
// Asked at every block transfer, as DOS does with BREAK ON (a copy that never
// ends can still be ended), and before an interrupted call is repeated.
bool GoOnUnlessStopped() {
  if (!StopRequested()) [[likely]]
    return true;
  SetIoError(DosError::StopRequested);
  return false;
}

// Makes a system call through the files seam, repeated when a signal cut it
// short; a terminal back from a stop is drawn again meanwhile (the drawing
// may itself be cut short by the break, so the stop is looked at after it).
// Interrupted comes back only when the program is to stop.
template <typename Call>
FileOutcome Repeated(Call call) {
  for (;;) {
    const FileOutcome outcome = call();
    if (outcome.status != FileStatus::Interrupted) return outcome;
    if (interruptedWaitHook != nullptr) interruptedWaitHook();
    if (!GoOnUnlessStopped()) return outcome;
  }
}

// The name as the operating system takes it: at most 79 bytes, ended early
// by a NUL.
void CopyName(ByteView name, char (&path)[MaxFileNameLength + 1]) {
  std::size_t length = 0;
  while (length < name.length && length < MaxFileNameLength && name.data[length] != 0) {
    path[length] = static_cast<char>(name.data[length]);
    ++length;
  }
  path[length] = '\0';
}

void ResetFile(TextFile& file) {
  file.standardStream = false;
  file.physicalEnd = false;
  file.handle = NoFileHandle;
  file.input = nullptr;
  file.output = nullptr;
  file.position = 0;
  file.filled = 0;
  file.identityKnown = false;
  file.createdByOpen = false;
}

// Writes `count` bytes of the buffer; a disk that stores fewer is full. A
// stop request keeps them in the buffer, for the last flush.
void WriteBuffer(TextFile& file, std::uint32_t count) {
  if (count == 0) {
    file.position = 0;
    return;
  }
  const FileOutcome outcome =
      Repeated([&file, count] { return WriteFileBytes(file.handle, file.buffer, count); });
  if (outcome.status == FileStatus::Interrupted) return;
  file.position = 0;
  if (outcome.status == FileStatus::Failed) {
    SetIoError(outcome.error);
  } else if (outcome.count < count) {
    SetIoError(DosError::DiskFull);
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
  if (file.physicalEnd || !GoOnUnlessStopped()) return false;
  const FileOutcome outcome = Repeated([&file] {
    return file.input != nullptr ? file.input->read(file.buffer, TextBufferSize)
                                 : ReadFileBytes(file.handle, file.buffer, TextBufferSize);
  });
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
    GoOnUnlessStopped();
  }
  return outcome.count > 0;
}

bool CheckWritable(const TextFile& file) {
  if (pendingIoResult != DosError::None) return false;
  if (file.mode == FileMode::Writing) return true;
  SetIoError(file.mode == FileMode::Closed ? DosError::FileNotOpen
                                           : DosError::FileNotOpenForOutput);
  return false;
}

void AppendToBuffer(TextFile& file, ByteView bytes) {
  for (std::size_t i = 0; i < bytes.length && pendingIoResult == DosError::None;) {
    std::size_t room = TextBufferSize - file.position;
    std::size_t count = bytes.length - i < room ? bytes.length - i : room;
    std::memcpy(file.buffer + file.position, bytes.data + i, count);
    file.position = static_cast<std::uint32_t>(file.position + count);
    i += count;
    if (file.position == TextBufferSize && GoOnUnlessStopped()) WriteBuffer(file, TextBufferSize);
  }
}

void WritePieces(TextFile& file, std::initializer_list<ByteView> pieces, bool lineEnd) {
  if (!CheckWritable(file)) return;
  static constexpr std::uint8_t crLf[] = {'\r', '\n'};
  if (file.output != nullptr) {
    for (ByteView piece : pieces) file.output->write(piece);
    if (lineEnd) file.output->write({crLf, 2});
    file.output->endStatement();
    return;
  }
  for (ByteView piece : pieces) AppendToBuffer(file, piece);
  if (lineEnd) AppendToBuffer(file, {crLf, 2});
}

}  // namespace

void StartTextFiles() {
  pendingIoResult = DosError::None;
  standardInputCarry = StandardInputCarry{};
  standardInputDevice = nullptr;
  for (TextFile*& slot : filesOpenForWriting) slot = nullptr;
  StartFileSystem();
}

void OpenRead(TextFile& file, ByteView name) {
  if (pendingIoResult != DosError::None) return;
  if (file.mode != FileMode::Closed) CloseText(file);
  char path[MaxFileNameLength + 1];
  CopyName(name, path);
  ResetFile(file);
  if (path[0] == '\0') {
    file.handle = StandardInputHandle();
    file.standardStream = true;
    file.input = standardInputDevice;
    // The keyboard starts a fresh input each time; a pipe or a file goes on
    // where the area before left it, and stays at its end once there.
    if (file.input == nullptr) {
      file.physicalEnd = standardInputCarry.physicalEnd;
      file.position = standardInputCarry.position;
      file.filled = standardInputCarry.filled;
      std::memcpy(file.buffer, standardInputCarry.buffer, TextBufferSize);
    }
    file.mode = FileMode::Reading;
    if (file.input != nullptr && file.input->opened != nullptr) file.input->opened();
    return;
  }
  OpenedFile opened;
  const FileOutcome outcome =
      Repeated([&path, &opened] { return OpenFileForReading(path, opened); });
  if (outcome.status != FileStatus::Done) {
    SetIoError(outcome.error);
    return;
  }
  file.handle = opened.handle;
  file.identityKnown = opened.identified;
  file.identity = opened.identity;
  file.mode = FileMode::Reading;
}

void OpenWrite(TextFile& file, ByteView name) {
  if (pendingIoResult != DosError::None) return;
  if (file.mode != FileMode::Closed) CloseText(file);
  char path[MaxFileNameLength + 1];
  CopyName(name, path);
  ResetFile(file);
  if (path[0] == '\0') {
    file.handle = StandardOutputHandle();
    file.standardStream = true;
  } else {
    OpenedFile opened;
    const FileOutcome outcome =
        Repeated([&path, &opened] { return OpenFileForWriting(path, opened); });
    if (outcome.status != FileStatus::Done) {
      SetIoError(outcome.error);
      return;
    }
    file.handle = opened.handle;
    file.identityKnown = opened.identified;
    file.identity = opened.identity;
    file.createdByOpen = opened.created;
  }
  file.mode = FileMode::Writing;
  RememberWriting(file);
}

void CutText(TextFile& file) {
  if (!CheckWritable(file) || file.standardStream || file.output != nullptr) return;
  file.position = 0;
  const DosError error = CutFileToZero(file.handle);
  if (error != DosError::None) SetIoError(error);
}

void CreateWrite(TextFile& file, ByteView name) {
  OpenWrite(file, name);
  CutText(file);
}

void CloseText(TextFile& file) {
  if (pendingIoResult != DosError::None) return;
  if (file.mode == FileMode::Closed) {
    SetIoError(DosError::FileNotOpen);
    return;
  }
  const bool writing = file.mode == FileMode::Writing;
  if (writing && file.output == nullptr) {
    ForgetWriting(file);
    WriteBuffer(file, file.position);
  }
  if (!writing && file.standardStream) {
    standardInputCarry.physicalEnd = file.physicalEnd;
    // The 0x1A that ended this area's text is taken: the next area that
    // reads standard input begins after it.
    standardInputCarry.position =
        file.position < file.filled && file.buffer[file.position] == EndOfTextByte
            ? file.position + 1
            : file.position;
    standardInputCarry.filled = file.filled;
    std::memcpy(standardInputCarry.buffer, file.buffer, TextBufferSize);
    if (file.input != nullptr && file.input->closed != nullptr) file.input->closed();
  }
  // A close that fails is the last chance to hear of a write that failed.
  if (!file.standardStream && file.output == nullptr) {
    const DosError error =
        CloseFileHandle(file.handle, writing ? IoDirection::Write : IoDirection::Read);
    if (error != DosError::None) SetIoError(error);
  }
  ResetFile(file);
  file.mode = FileMode::Closed;
}

void SetStandardInputDevice(const InputDevice* device) { standardInputDevice = device; }

void SetInterruptedWaitHook(void (*hook)()) { interruptedWaitHook = hook; }

void SetIoError(DosError error) {
  if (pendingIoResult == DosError::None) pendingIoResult = error;
}

DosError TakeIoResult() {
  if (pendingIoResult == DosError::StopRequested) return DosError::None;
  const DosError result = pendingIoResult;
  pendingIoResult = DosError::None;
  return result;
}

bool AtEndOfText(TextFile& file) {
  if (pendingIoResult != DosError::None) return true;
  if (file.position >= file.filled && !Refill(file)) return true;
  return file.buffer[file.position] == EndOfTextByte;
}

std::uint8_t ReadChar(TextFile& file) {
  if (pendingIoResult != DosError::None) return EndOfTextByte;
  if (file.position >= file.filled && !Refill(file)) return EndOfTextByte;
  return file.buffer[file.position++];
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

void WriteText(TextFile& file, std::initializer_list<ByteView> pieces) {
  WritePieces(file, pieces, false);
}

void WriteLine(TextFile& file, std::initializer_list<ByteView> pieces) {
  WritePieces(file, pieces, true);
}

void WriteText(TextFile& file, std::uint8_t byte) { WriteText(file, ByteView{&byte, 1}); }

namespace {

// 16 bytes in the compiler's vectors (GCC and Clang give them on every
// target). A block's copy and its look for 0x1A are made in them, in place:
// memchr and memcpy, made for long strings, cost more in their calls than
// the rest of a block's copy between its two system calls (together 2.5 % of
// the whole list stage on the typical board).
using Chunk = std::uint8_t __attribute__((vector_size(16)));
using ChunkMatches = std::int8_t __attribute__((vector_size(16)));  // -1 where equal

Chunk LoadChunk(const std::uint8_t* bytes) {
  Chunk chunk;
  std::memcpy(&chunk, bytes, sizeof chunk);
  return chunk;
}

// Whether a full block holds a 0x1A.
bool BlockHoldsEndOfText(const std::uint8_t* block) {
  ChunkMatches found{};
  for (std::uint32_t at = 0; at < TextBufferSize; at += sizeof(Chunk)) {
    found |= LoadChunk(block + at) == EndOfTextByte;
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Copies `count` bytes, at most a block, between two buffers.
void CopyWithinBlock(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count) {
  if (count < sizeof(Chunk)) {
    for (std::uint32_t at = 0; at < count; ++at) to[at] = from[at];
    return;
  }
  for (std::uint32_t at = 0; at + sizeof(Chunk) < count; at += sizeof(Chunk)) {
    const Chunk chunk = LoadChunk(from + at);
    std::memcpy(to + at, &chunk, sizeof chunk);
  }
  // The last 16 bytes, over what the loop may have copied already.
  const Chunk last = LoadChunk(from + count - sizeof(Chunk));
  std::memcpy(to + count - sizeof(Chunk), &last, sizeof last);
}

// How many of `count` bytes come before the first 0x1A (all when none is
// there). Nearly every run is a full block without one.
std::uint32_t EndOfTextIn(const std::uint8_t* bytes, std::uint32_t count) {
  if (count == TextBufferSize && !BlockHoldsEndOfText(bytes)) return count;
  std::uint32_t before = 0;
  while (before < count && bytes[before] != EndOfTextByte) ++before;
  return before;
}

}  // namespace

void CopyTextRun(TextFile& from, TextFile& to) {
  if (pendingIoResult != DosError::None || from.mode != FileMode::Reading ||
      from.position >= from.filled) {
    return;
  }
  const std::uint8_t* start = from.buffer + from.position;
  std::uint32_t count = EndOfTextIn(start, from.filled - from.position);
  if (to.output != nullptr) {
    // The console takes the run as one write statement.
    WritePieces(to, {ByteView{start, count}}, false);
    from.position += count;
    return;
  }
  if (!CheckWritable(to)) return;
  // A run goes across at most one block boundary of the list (both buffers
  // hold 128 bytes), but the loop does not count on it.
  for (;;) {
    const std::uint32_t room = TextBufferSize - to.position;
    const std::uint32_t part = count < room ? count : room;
    CopyWithinBlock(to.buffer + to.position, start, part);
    to.position += part;
    from.position += part;
    if (to.position < TextBufferSize || !GoOnUnlessStopped()) return;
    WriteBuffer(to, TextBufferSize);
    count -= part;
    if (count == 0 || pendingIoResult != DosError::None) return;
    start += part;
  }
}

void FlushFilesOpenForWriting() {
  for (TextFile*& slot : filesOpenForWriting) {
    if (slot == nullptr) continue;
    TextFile& file = *slot;
    slot = nullptr;
    if (file.mode != FileMode::Writing || file.position == 0) continue;
    const DosError pending = pendingIoResult;
    pendingIoResult = DosError::None;
    WriteBuffer(file, file.position);
    pendingIoResult = pending;
  }
}

namespace {

// Looks up the identity of an open file once while it stays open. A file
// whose identity cannot be told might be any other: the checks that need it
// fail closed, with the error of the failed look left pending.
bool KnowIdentity(TextFile& file) {
  if (file.identityKnown) return true;
  const DosError error = IdentifyOpenFile(file.handle, file.identity);
  if (error != DosError::None) {
    SetIoError(error);
    return false;
  }
  file.identityKnown = true;
  return true;
}

bool IsOpenFile(const TextFile& file) {
  return pendingIoResult == DosError::None && file.mode != FileMode::Closed &&
         file.output == nullptr;
}

}  // namespace

bool IsSameFile(TextFile& a, TextFile& b) {
  if (!IsOpenFile(a) || !IsOpenFile(b)) return false;
  return KnowIdentity(a) && KnowIdentity(b) && a.identity == b.identity;
}

bool IdentifyOpenText(TextFile& file, FileIdentity& identity) {
  if (!IsOpenFile(file) || !KnowIdentity(file)) return false;
  identity = file.identity;
  return true;
}

bool IsOnStandardStream(TextFile& file) {
  if (!IsOpenFile(file)) return false;
  if (file.standardStream) return true;
  if (!KnowIdentity(file)) return false;
  for (const FileHandle stream : {StandardInputHandle(), StandardOutputHandle()}) {
    FileIdentity identity;
    // A stream that cannot be looked at is no file that this one could be.
    if (IdentifyOpenFile(stream, identity) == DosError::None && identity == file.identity) {
      return true;
    }
  }
  return false;
}

bool IdentifyName(ByteView name, NameReading reading, FileIdentity& identity) {
  char path[MaxFileNameLength + 1];
  CopyName(name, path);
  return IdentifyNamedFile(path, reading, identity);
}

}  // namespace quill
