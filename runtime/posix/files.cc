// The files seam on POSIX systems: descriptors, errno, and the DOS reading of
// names through the directories.
#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "runtime/posix/dos_name.h"
#include "runtime/posix/errno_table.h"

namespace quill {

namespace {

int Descriptor(FileHandle handle) { return static_cast<int>(handle); }

bool NameNotFound(int errnoValue) { return errnoValue == ENOENT || errnoValue == ENOTDIR; }

FileOutcome Interrupted() { return {FileStatus::Interrupted, DosError::None, 0}; }
FileOutcome Failed(DosError error) { return {FileStatus::Failed, error, 0}; }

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

// A listing's identity by name, read as OpenFileForReading reads the name:
// exactly, or else in its DOS reading.
int StatListingName(const char* path, struct stat& status) {
  if (stat(path, &status) == 0) return 0;
  if (!NameNotFound(errno)) return -1;
  char dosPath[MaxFileNameLength + 1];
  if (!ResolveDosName(path, dosPath, sizeof dosPath)) return -1;
  return stat(dosPath, &status);
}

FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

void StartFileSystem() {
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

FileHandle StandardInputHandle() { return STDIN_FILENO; }
FileHandle StandardOutputHandle() { return STDOUT_FILENO; }

FileOutcome OpenFileForReading(const char* path, OpenedFile& opened) {
  int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0 && errno == EINTR) return Interrupted();
  if (descriptor < 0 && NameNotFound(errno)) {
    // The name as given does not exist: perhaps it is written as on DOS. A
    // drive letter stands for no directory of this system.
    if (HasDriveLetter(path)) return Failed(DosError::PathNotFound);
    const int exactError = errno;
    char dosPath[MaxFileNameLength + 1];
    const bool found = ResolveDosName(path, dosPath, sizeof dosPath);
    if (found) descriptor = open(dosPath, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (found && descriptor < 0 && errno == EINTR) return Interrupted();
    // Neither reading exists: the error is the exact name's.
    if (!found || (descriptor < 0 && NameNotFound(errno))) errno = exactError;
  }
  if (descriptor < 0) return Failed(OpenError(errno, path, IoDirection::Read));
  // A directory opens for reading on POSIX, but is no file to read. The
  // same look tells the file's identity.
  struct stat status {};
  const bool looked = fstat(descriptor, &status) == 0;
  if (looked && S_ISDIR(status.st_mode)) {
    close(descriptor);
    return Failed(DosError::AccessDenied);
  }
  opened.handle = descriptor;
  opened.identified = looked;
  if (looked) opened.identity = IdentityOf(status);
  return {};
}

FileOutcome OpenFileForWriting(const char* path, OpenedFile& opened) {
  // No O_TRUNC: whatever the name leads to by now is only cut once the caller
  // has seen which file it is.
  int descriptor = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0 && errno == EINTR) return Interrupted();
  if (descriptor < 0 && errno == ENOENT && !HasDriveLetter(path)) {
    // A board moved from DOS has its file under the name in capitals.
    char dosPath[MaxFileNameLength + 1];
    if (ResolveDosName(path, dosPath, sizeof dosPath) && std::strcmp(dosPath, path) != 0) {
      descriptor = open(dosPath, O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (descriptor < 0 && errno == EINTR) return Interrupted();
    }
    if (descriptor < 0 && errno == ENOENT) {
      // Made here only if still missing (O_EXCL), so that a file made is
      // known to be new. A name that is there after all (one that appeared
      // meanwhile, or a link to a file not yet made) is opened as it stands.
      descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      opened.created = descriptor >= 0;
      if (descriptor < 0 && errno == EEXIST) {
        descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
      }
      if (descriptor < 0 && errno == EINTR) return Interrupted();
    }
  }
  if (descriptor < 0) return Failed(OpenError(errno, path, IoDirection::Write));
  struct stat status {};
  opened.handle = descriptor;
  opened.identified = fstat(descriptor, &status) == 0;
  if (opened.identified) opened.identity = IdentityOf(status);
  return {};
}

DosError CutFileToZero(FileHandle handle) {
  struct stat status {};
  if (fstat(Descriptor(handle), &status) != 0) return DosErrorFromErrno(errno, IoDirection::Write);
  // A device or a pipe takes what is written as it comes; there is nothing
  // in it to cut.
  if (!S_ISREG(status.st_mode)) return DosError::None;
  while (ftruncate(Descriptor(handle), 0) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno, IoDirection::Write);
  }
  return DosError::None;
}

// /dev/tty is a file like any other here: CON is DOS's, and Windows'.
bool NamesTheConsole(const char*) { return false; }

FileOutcome ReadFileBytes(FileHandle handle, void* bytes, std::uint32_t capacity) {
  const ssize_t count = read(Descriptor(handle), bytes, capacity);
  if (count >= 0) return {FileStatus::Done, DosError::None, static_cast<std::uint32_t>(count)};
  if (errno == EINTR) return Interrupted();
  return Failed(DosErrorFromErrno(errno, IoDirection::Read));
}

FileOutcome WriteFileBytes(FileHandle handle, const void* bytes, std::uint32_t count) {
  const ssize_t written = write(Descriptor(handle), bytes, count);
  if (written >= 0) return {FileStatus::Done, DosError::None, static_cast<std::uint32_t>(written)};
  if (errno == EINTR) return Interrupted();
  return Failed(DosErrorFromErrno(errno, IoDirection::Write));
}

DosError CloseFileHandle(FileHandle handle, IoDirection direction) {
  // EINTR: the descriptor is closed on Linux all the same.
  if (close(Descriptor(handle)) != 0 && errno != EINTR) return DosErrorFromErrno(errno, direction);
  return DosError::None;
}

DosError IdentifyOpenFile(FileHandle handle, FileIdentity& identity) {
  struct stat status {};
  if (fstat(Descriptor(handle), &status) != 0) return DosErrorFromErrno(errno, IoDirection::Read);
  identity = IdentityOf(status);
  return DosError::None;
}

bool IdentifyNamedFile(const char* path, FileIdentity& identity) {
  struct stat status {};
  const int looked = path[0] == '\0' ? fstat(STDIN_FILENO, &status) : StatListingName(path, status);
  if (looked != 0) return false;
  identity = IdentityOf(status);
  return true;
}

}  // namespace quill
