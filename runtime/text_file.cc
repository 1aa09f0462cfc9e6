#include "runtime/text_file.h"

#include <cstring>

#include "runtime/files.h"
#include "runtime/stop_request.h"
#include "runtime/text_file_internal.h"

namespace quill {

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

// A file as a fresh one is, in the mode it has: every field, however many
// there come to be.
void ResetFile(TextFile& file) {
  const FileMode mode = file.mode;
  file = TextFile{};
  file.mode = mode;
}

// The start of every open: nothing while an error is pending, a file still
// open is closed first, and the name is cut as the system takes it.
bool StartOpening(TextFile& file, ByteView name, char (&path)[MaxFileNameLength + 1]) {
  if (pendingIoResult != DosError::None) return false;
  if (file.mode != FileMode::Closed) CloseText(file);
  CopyName(name, path);
  ResetFile(file);
  return true;
}

// Opens `path` with the files seam's `open`, repeated while interrupted, and
// takes over what the open tells; false with its error left pending.
bool OpenThroughSeam(TextFile& file, const char* path,
                     FileOutcome (*open)(const char*, OpenedFile&), OpenedFile& opened) {
  const FileOutcome outcome =
      RepeatedWhileInterrupted([path, open, &opened] { return open(path, opened); });
  if (outcome.status != FileStatus::Done) {
    SetIoError(outcome.error);
    return false;
  }
  file.handle = opened.handle;
  file.identityKnown = opened.identified;
  file.identity = opened.identity;
  file.createdByOpen = opened.created;
  file.waits = opened.waits;
  return true;
}

}  // namespace

void CopyName(ByteView name, char (&path)[MaxFileNameLength + 1]) {
  std::size_t length = 0;
  while (length < name.length && length < MaxFileNameLength && name.data[length] != 0) {
    path[length] = static_cast<char>(name.data[length]);
    ++length;
  }
  path[length] = '\0';
}

void StartTextFiles() {
  pendingIoResult = DosError::None;
  standardInputCarry = StandardInputCarry{};
  standardInputDevice = nullptr;
  for (TextFile*& slot : filesOpenForWriting) slot = nullptr;
  StartFileSystem();
}

namespace {

// A listing that is standard input: through its device (the keyboard), or
// going on where the area before left it.
void OpenStandardInput(TextFile& file) {
  file.handle = StandardInputHandle();
  file.standardStream = true;
  file.input = standardInputDevice;
  // The keyboard starts a fresh input each time; a pipe or a file goes on
  // where the area before left it, and stays at its end once there.
  if (file.input == nullptr) {
    file.waits = HandleMayWait(file.handle);
    file.physicalEnd = standardInputCarry.physicalEnd;
    file.position = standardInputCarry.position;
    file.filled = standardInputCarry.filled;
    std::memcpy(file.buffer, standardInputCarry.buffer, TextBufferSize);
  }
  file.mode = FileMode::Reading;
  if (file.input != nullptr && file.input->opened != nullptr) file.input->opened();
}

FileOutcome ReadNothing(std::uint8_t*, std::uint32_t) { return {}; }

}  // namespace

const InputDevice noKeyboard{ReadNothing, nullptr, nullptr};

void OpenRead(TextFile& file, ByteView name) {
  char path[MaxFileNameLength + 1];
  if (!StartOpening(file, name, path)) return;
  if (path[0] == '\0') {
    OpenStandardInput(file);
    return;
  }
  OpenedFile opened;
  if (!OpenThroughSeam(file, path, OpenFileForReading, opened)) return;
  file.mode = FileMode::Reading;
  if (opened.kind == OpenedKind::File) return;
  // A name of the console (CON on Windows) is its keyboard, with the same
  // echo and editing as an empty name, where standard input is that
  // keyboard. Elsewhere nobody types at it: an empty listing, never a wait.
  if (opened.kind == OpenedKind::Console && standardInputDevice != nullptr) {
    OpenStandardInput(file);
    return;
  }
  file.handle = NoFileHandle;
  file.input = &noKeyboard;
}

void OpenWrite(TextFile& file, ByteView name) {
  char path[MaxFileNameLength + 1];
  if (!StartOpening(file, name, path)) return;
  if (path[0] == '\0') {
    file.handle = StandardOutputHandle();
    file.standardStream = true;
  } else if (OpenedFile opened; !OpenThroughSeam(file, path, OpenFileForWriting, opened)) {
    return;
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
  if (!file.standardStream && file.output == nullptr && file.handle != NoFileHandle) {
    const DosError error =
        CloseFileHandle(file.handle, writing ? IoDirection::Write : IoDirection::Read);
    if (error != DosError::None) SetIoError(error);
  }
  ResetFile(file);
  file.mode = FileMode::Closed;
}

void SetStandardInputDevice(const InputDevice* device) { standardInputDevice = device; }

bool AnyFileOpenForWriting() {
  for (const TextFile* slot : filesOpenForWriting) {
    if (slot != nullptr && slot->mode == FileMode::Writing) return true;
  }
  return false;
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

}  // namespace quill
