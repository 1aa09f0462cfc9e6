#include "runtime/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "runtime/dos_name.h"
#include "runtime/stop_request.h"

namespace quill {

std::uint16_t pendingIoResult = 0;

namespace {

// Standard input outlives the listings read from it: what one area left in
// the buffer is where the next area that reads standard input begins.
struct StandardInputCarry {
  bool physicalEnd = false;
  std::uint32_t position = 0;
  std::uint32_t filled = 0;
  BufferByte buffer[TextBufferSize] = {};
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

// A system call that a signal interrupted is repeated (true), unless the
// signal was the break key or one that ends the process: then the stop is
// left pending for the end of the program to act on (false). A terminal back
// from a stop is drawn again meanwhile.
bool RepeatUnlessStopped() {
  // (The drawing may itself be cut short by the break: the request is looked
  // at after it.)
  if (interruptedWaitHook != nullptr) interruptedWaitHook();
  if (!StopRequested()) return true;
  SetIoError(DosError::StopRequested);
  return false;
}

// Every block transfer is a point where a break or an ending signal stops the
// transfers, as DOS does with BREAK ON: a copy that never ends can still be
// ended.
bool AtBlockTransfer() {
  if (!StopRequested()) [[likely]]
    return true;
  SetIoError(DosError::StopRequested);
  return false;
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

// ENOENT names a missing file, unless a directory on the path is missing.
DosError OpenError(int errnoValue, const char* path, IoDirection direction) {
  DosError error = DosErrorFromErrno(errnoValue, direction);
  if (error != DosError::FileNotFound) return error;
  const char* lastSlash = std::strrchr(path, '/');
  if (lastSlash == nullptr) return error;
  char directory[MaxFileNameLength + 1];
  std::size_t directoryLength = static_cast<std::size_t>(lastSlash - path);
  if (directoryLength == 0) directoryLength = 1;  // "/name": the root
  std::memcpy(directory, path, directoryLength);
  directory[directoryLength] = '\0';
  struct stat status {};
  if (stat(directory, &status) != 0 || !S_ISDIR(status.st_mode)) return DosError::PathNotFound;
  return error;
}

// -1 with errno set when it fails; EINTR after a stop request.
int OpenForReading(const char* path) {
  for (;;) {
    const int handle = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (handle >= 0 || errno != EINTR || !RepeatUnlessStopped()) return handle;
  }
}

bool NameNotFound(int errnoValue) { return errnoValue == ENOENT || errnoValue == ENOTDIR; }

// A listing's identity by name, read as OpenRead reads the name: exactly, or
// else in its DOS reading.
int StatListingName(const char* path, struct stat& status) {
  if (stat(path, &status) == 0) return 0;
  if (!NameNotFound(errno)) return -1;
  char dosPath[MaxFileNameLength + 1];
  if (!ResolveDosName(path, dosPath, sizeof dosPath)) return -1;
  return stat(dosPath, &status);
}

void ResetFile(TextFile& file, ByteView name) {
  file.name.Assign(name);
  file.device = FileDevice::Disk;
  file.standardStream = false;
  file.physicalEnd = false;
  file.handle = -1;
  file.input = nullptr;
  file.position = 0;
  file.filled = 0;
  file.writeLimit = 0;
}

// Writes `count` bytes of the buffer; a disk that stores fewer is full. A
// stop request keeps them in the buffer, for the last flush.
void WriteBuffer(TextFile& file, std::uint32_t count) {
  if (count == 0) {
    file.position = 0;
    return;
  }
  ssize_t written = 0;
  for (;;) {
    written = write(file.handle, file.buffer, count);
    if (written >= 0 || errno != EINTR) break;
    if (!RepeatUnlessStopped()) return;
  }
  file.position = 0;
  if (written < 0) {
    SetIoError(DosErrorFromErrno(errno, IoDirection::Write));
  } else if (written < count) {
    SetIoError(DosError::DiskFull);
  }
}

// Fills the empty buffer of a file open for reading; false when no byte came
// (the end of the data, or an error now pending).
bool Refill(TextFile& file) {
  if (pendingIoResult != 0) return false;
  if (file.mode != FileMode::Reading) {
    SetIoError(file.mode == FileMode::Closed ? DosError::FileNotOpen
                                             : DosError::FileNotOpenForInput);
    return false;
  }
  if (file.physicalEnd || !AtBlockTransfer()) return false;
  ssize_t count = 0;
  for (;;) {
    count = file.input != nullptr
                ? file.input->read(reinterpret_cast<std::uint8_t*>(file.buffer), TextBufferSize)
                : read(file.handle, file.buffer, TextBufferSize);
    if (count >= 0 || errno != EINTR) break;
    if (!RepeatUnlessStopped()) return false;
  }
  file.position = 0;
  if (count < 0) {
    file.filled = 0;
    SetIoError(DosErrorFromErrno(errno, IoDirection::Read));
    return false;
  }
  file.filled = static_cast<std::uint32_t>(count);
  if (count == 0) file.physicalEnd = true;
  return count > 0;
}

bool CheckWritable(const TextFile& file) {
  if (pendingIoResult != 0) return false;
  if (file.mode == FileMode::Writing) return true;
  SetIoError(file.mode == FileMode::Closed ? DosError::FileNotOpen
                                           : DosError::FileNotOpenForOutput);
  return false;
}

void AppendToBuffer(TextFile& file, ByteView bytes) {
  for (std::size_t i = 0; i < bytes.length && pendingIoResult == 0;) {
    std::size_t room = TextBufferSize - file.position;
    std::size_t count = bytes.length - i < room ? bytes.length - i : room;
    std::memcpy(file.buffer + file.position, bytes.data + i, count);
    file.position = static_cast<std::uint32_t>(file.position + count);
    i += count;
    if (file.position == TextBufferSize && AtBlockTransfer()) WriteBuffer(file, TextBufferSize);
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
  pendingIoResult = 0;
  standardInputCarry = StandardInputCarry{};
  standardInputDevice = nullptr;
  for (TextFile*& slot : filesOpenForWriting) slot = nullptr;
  // A write to a closed pipe, or past the file size limit, is an error
  // number instead of a deadly signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // A standard stream that came closed would be the next file opened: the
  // screen would be written into the master list, or the configuration read
  // as standard input. /dev/null holds its place instead.
  for (int handle = STDIN_FILENO; handle <= STDERR_FILENO; ++handle) {
    if (fcntl(handle, F_GETFD) == -1 && errno == EBADF) {
      const int placeholder = open("/dev/null", handle == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (placeholder >= 0 && placeholder != handle) close(placeholder);
    }
  }
}

void OpenRead(TextFile& file, ByteView name) {
  if (pendingIoResult != 0) return;
  if (file.mode != FileMode::Closed) CloseText(file);
  char path[MaxFileNameLength + 1];
  CopyName(name, path);
  ResetFile(file, name);
  if (path[0] == '\0') {
    file.handle = STDIN_FILENO;
    file.standardStream = true;
    file.physicalEnd = standardInputCarry.physicalEnd;
    file.position = standardInputCarry.position;
    file.filled = standardInputCarry.filled;
    std::memcpy(file.buffer, standardInputCarry.buffer, TextBufferSize);
    file.mode = FileMode::Reading;
    file.input = standardInputDevice;
    if (file.input != nullptr && file.input->opened != nullptr) file.input->opened();
    return;
  }
  int handle = OpenForReading(path);
  if (handle < 0 && NameNotFound(errno)) {
    // The name as given does not exist: perhaps it is written as on DOS.
    const int exactError = errno;
    char dosPath[MaxFileNameLength + 1];
    if (HasDriveLetter(path)) {
      SetIoError(DosError::PathNotFound);
      return;
    }
    const bool found = ResolveDosName(path, dosPath, sizeof dosPath);
    if (found) handle = OpenForReading(dosPath);
    // Neither reading exists: the error is the exact name's.
    if (!found || (handle < 0 && NameNotFound(errno))) errno = exactError;
  }
  if (handle < 0) {
    SetIoError(OpenError(errno, path, IoDirection::Read));
    return;
  }
  // A directory opens for reading on POSIX, but is no file to read.
  struct stat status {};
  if (fstat(handle, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(handle);
    SetIoError(DosError::AccessDenied);
    return;
  }
  file.handle = handle;
  file.mode = FileMode::Reading;
}

void CreateWrite(TextFile& file, ByteView name) {
  if (pendingIoResult != 0) return;
  if (file.mode != FileMode::Closed) CloseText(file);
  char path[MaxFileNameLength + 1];
  CopyName(name, path);
  ResetFile(file, name);
  if (path[0] == '\0') {
    file.handle = STDOUT_FILENO;
    file.standardStream = true;
  } else {
    int handle = -1;
    for (;;) {
      handle = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
      if (handle >= 0 || errno != EINTR || !RepeatUnlessStopped()) break;
    }
    if (handle < 0) {
      SetIoError(OpenError(errno, path, IoDirection::Write));
      return;
    }
    file.handle = handle;
  }
  file.mode = FileMode::Writing;
  file.writeLimit = TextBufferSize;
  RememberWriting(file);
}

void CloseText(TextFile& file) {
  if (pendingIoResult != 0) return;
  if (file.mode == FileMode::Closed) {
    SetIoError(DosError::FileNotOpen);
    return;
  }
  const bool writing = file.mode == FileMode::Writing;
  if (writing && file.device == FileDevice::Disk) {
    ForgetWriting(file);
    WriteBuffer(file, file.position);
  }
  if (!writing && file.standardStream) {
    standardInputCarry.physicalEnd = file.physicalEnd;
    standardInputCarry.position = file.position;
    standardInputCarry.filled = file.filled;
    std::memcpy(standardInputCarry.buffer, file.buffer, TextBufferSize);
    if (file.input != nullptr && file.input->closed != nullptr) file.input->closed();
  }
  // A close that fails is the last chance to hear of a write that failed.
  if (!file.standardStream && file.device == FileDevice::Disk && close(file.handle) != 0 &&
      errno != EINTR) {
    SetIoError(DosErrorFromErrno(errno, writing ? IoDirection::Write : IoDirection::Read));
  }
  file.mode = FileMode::Closed;
  file.handle = -1;
  file.position = 0;
  file.filled = 0;
  file.writeLimit = 0;
  file.input = nullptr;
}

void SetStandardInputDevice(const InputDevice* device) { standardInputDevice = device; }

void SetInterruptedWaitHook(void (*hook)()) { interruptedWaitHook = hook; }

void SetIoError(DosError error) {
  if (pendingIoResult == 0) pendingIoResult = ErrorNumber(error);
}

std::uint16_t TakeIoResult() {
  if (pendingIoResult == ErrorNumber(DosError::StopRequested)) return 0;
  std::uint16_t result = pendingIoResult;
  pendingIoResult = 0;
  return result;
}

// The slow halves run when the buffer is used up or an error is pending.
bool AtEndOfTextRefill(TextFile& file) {
  if (!Refill(file)) return true;
  return file.buffer[0] == BufferByte{EndOfTextByte};
}

std::uint8_t ReadCharRefill(TextFile& file) {
  if (!Refill(file)) return EndOfTextByte;
  return static_cast<std::uint8_t>(file.buffer[file.position++]);
}

void ReadLine(TextFile& file, std::uint8_t* destination, std::uint16_t& length,
              std::uint16_t maxLength) {
  length = 0;
  for (;;) {
    if (pendingIoResult != 0) return;
    if (file.position >= file.filled && !Refill(file)) return;
    const std::uint8_t byte = static_cast<std::uint8_t>(file.buffer[file.position]);
    if (byte == '\r' || byte == EndOfTextByte) break;
    if (length < maxLength) destination[length++] = byte;
    ++file.position;
  }
  if (file.buffer[file.position] != BufferByte{'\r'}) return;  // 0x1A: stays unread
  ++file.position;
  if (file.position >= file.filled && !Refill(file)) return;
  if (file.buffer[file.position] == BufferByte{'\n'}) ++file.position;
}

void WriteText(TextFile& file, std::initializer_list<ByteView> pieces) {
  WritePieces(file, pieces, false);
}

void WriteLine(TextFile& file, std::initializer_list<ByteView> pieces) {
  WritePieces(file, pieces, true);
}

void WriteByteSlow(TextFile& file, std::uint8_t byte) { WriteText(file, ByteView{&byte, 1}); }

void FlushFullBuffer(TextFile& file) {
  if (AtBlockTransfer()) WriteBuffer(file, TextBufferSize);
}

void FlushFilesOpenForWriting() {
  for (TextFile*& slot : filesOpenForWriting) {
    if (slot == nullptr) continue;
    TextFile& file = *slot;
    slot = nullptr;
    if (file.mode != FileMode::Writing || file.position == 0) continue;
    const std::uint16_t pending = pendingIoResult;
    pendingIoResult = 0;
    WriteBuffer(file, file.position);
    pendingIoResult = pending;
  }
}

bool IsSameFile(const TextFile& a, const TextFile& b) {
  if (pendingIoResult != 0) return false;
  if (a.mode == FileMode::Closed || b.mode == FileMode::Closed) return false;
  if (a.device != FileDevice::Disk || b.device != FileDevice::Disk) return false;
  struct stat statusA {};
  struct stat statusB {};
  // A file whose identity cannot be told might be the other one: the check
  // fails closed, with the error of the failed look.
  if (fstat(a.handle, &statusA) != 0 || fstat(b.handle, &statusB) != 0) {
    SetIoError(DosErrorFromErrno(errno, IoDirection::Read));
    return false;
  }
  return statusA.st_dev == statusB.st_dev && statusA.st_ino == statusB.st_ino;
}

bool NamesSameFile(ByteView existingName, ByteView otherName) {
  char existingPath[MaxFileNameLength + 1];
  CopyName(existingName, existingPath);
  struct stat existing {};
  if (existingPath[0] == '\0' || stat(existingPath, &existing) != 0) return false;
  char otherPath[MaxFileNameLength + 1];
  CopyName(otherName, otherPath);
  struct stat other {};
  const int looked =
      otherPath[0] == '\0' ? fstat(STDIN_FILENO, &other) : StatListingName(otherPath, other);
  return looked == 0 && existing.st_dev == other.st_dev && existing.st_ino == other.st_ino;
}

}  // namespace quill
