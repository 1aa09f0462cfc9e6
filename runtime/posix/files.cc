// The files seam on POSIX systems: descriptors, errno, and the DOS reading of
// names through the directories.
#include "runtime/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "runtime/posix/blocking_call.h"
#include "runtime/posix/descriptor_wait.h"
#include "runtime/posix/directory_names.h"
#include "runtime/posix/dos_name.h"
#include "runtime/posix/errno_table.h"
#include "runtime/posix/fifo_writer.h"
#include "runtime/posix/name_rule.h"
#include "runtime/stop_request.h"
#include "runtime/terminal.h"

namespace quill {

namespace {

int Descriptor(FileHandle handle) { return static_cast<int>(handle); }

FileOutcome Interrupted() { return {FileStatus::Interrupted, DosError::None, 0}; }
FileOutcome Failed(DosError error) { return {FileStatus::Failed, error, 0}; }

// Reads of a disk file never wait; a pipe's, a FIFO's, a socket's or a
// device's may.
bool ReadsMayWait(const struct stat& status) { return !S_ISREG(status.st_mode); }

FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

void StartFileSystem() {
  // No directory's names from before (a harness that runs whole runs in one
  // process): each run reads what is there.
  ForgetDirectoryNames();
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

namespace {

// Non-blocking: the open of a FIFO that has no writer yet would wait where
// no request can wake it. The wait is made apart (WaitForInput).
constexpr int ReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The descriptor of the file named `path` as it stands, or else as DOS
// reads it.
FileOutcome OpenByName(const char* path, int& descriptor) {
  if (TakeWaitingFifo(path, descriptor)) return {};
  const NameAttempt tried = AsGivenElseAsDosWritesIt(path, [&descriptor](const char* name) {
    descriptor = open(name, ReadFlags);
    return descriptor >= 0 ? 0 : errno;
  });
  if (tried.errnoValue == 0) return {};
  if (tried.errnoValue == EINTR) return Interrupted();
  return Failed(MissingNameError(tried, IoDirection::Read));
}

}  // namespace

FileOutcome OpenFileForReading(const char* path, OpenedFile& opened) {
  int descriptor = -1;
  const FileOutcome named = OpenByName(path, descriptor);
  if (named.status != FileStatus::Done) return named;
  // What was opened decides whether it is a listing. A look that fails
  // cannot tell, and refuses.
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    const int lookErrno = errno;
    close(descriptor);
    return Failed(DosErrorFromErrno(lookErrno, IoDirection::Read));
  }
  // A directory opens for reading on POSIX, but is no file to read; nor is
  // a device other than a terminal (/dev/zero, a disk, a serial line),
  // which would be copied until the disk is full or read for ever. A
  // terminal, a FIFO and a pipe are listings.
  const bool device = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
  if (S_ISDIR(status.st_mode) || (device && isatty(descriptor) != 1)) {
    close(descriptor);
    return Failed(DosError::AccessDenied);
  }
  // A FIFO is open once a writer is there, as a blocking open would have it;
  // the wait for one wakes at once for a request.
  if (S_ISFIFO(status.st_mode)) {
    const FileOutcome waited = WaitForFifoWriter(descriptor, path);
    if (waited.status != FileStatus::Done) return waited;
  }
  opened.handle = descriptor;
  opened.identified = true;
  opened.waits = ReadsMayWait(status);
  opened.identity = IdentityOf(status);
  return {};
}

namespace {

// How long, in all, the open of the list waits for another run that holds
// it, and how often it tries again: as on Windows, where the list is opened
// without write sharing.
constexpr std::int64_t ListLockWaitUs = 10000000;
constexpr int LockRetryMs = 100;

// Holds the disk file open on `descriptor` for this run alone, for as long
// as it stays open: two runs in one board would otherwise cut and write one
// list at once, and the one cut while the other writes leaves a hole of NUL
// bytes. Another run that holds it is waited for, ListLockWaitUs in all and no
// longer than a stop request (Interrupted); then access is denied, and its
// list stays as it makes it. A lock (flock) belongs to this open alone: a
// listing opened and closed meanwhile, even the list itself, never lets it
// go. A file system with no locks at all (ENOLCK) is written as it is.
FileOutcome HoldForThisRun(int descriptor) {
  const std::int64_t deadlineUs = MonotonicUs() + ListLockWaitUs;
  for (;;) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return {};
    const int lockErrno = errno;
    if (lockErrno == ENOLCK) return {};
    if (lockErrno == EINTR) continue;
    if (lockErrno != EWOULDBLOCK) return Failed(DosErrorFromErrno(lockErrno, IoDirection::Write));
    if (MonotonicUs() >= deadlineUs) return Failed(DosError::AccessDenied);
    // No descriptor to wait on: a sleep that a stop request ends at once.
    int failedErrno = 0;
    if (WaitForDescriptor(-1, 0, LockRetryMs, WakeFor::Stop, failedErrno) ==
            DescriptorWait::Interrupted &&
        StopRequested()) {
      return Interrupted();
    }
  }
}

}  // namespace

FileOutcome OpenFileForWriting(const char* path, OpenedFile& opened) {
  // No O_TRUNC: whatever the name leads to by now is only cut once the caller
  // has seen which file it is. Each errno is taken right after its call:
  // the DOS reading's own calls may leave another behind.
  int descriptor = -1;
  const NameAttempt tried = AsGivenElseAsDosWritesIt(path, [&descriptor](const char* name) {
    descriptor = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return descriptor >= 0 ? 0 : errno;
  });
  int openErrno = tried.errnoValue;
  if (openErrno == EINTR) return Interrupted();
  // A DOS form that cannot be looked for is no answer: the file might be there.
  if (DosFormFailed(tried)) return Failed(MissingNameError(tried, IoDirection::Write));
  if (openErrno == ENOENT) {
    // Made here only if still missing (O_EXCL), so that a file made is
    // known to be new. A name that is there after all (one that appeared
    // meanwhile, or a link to a file not yet made) is opened as it stands.
    descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    openErrno = descriptor < 0 ? errno : 0;
    opened.created = descriptor >= 0;
    if (opened.created) ForgetDirectoryNames();
    if (openErrno == EEXIST) {
      descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
      openErrno = descriptor < 0 ? errno : 0;
    }
    if (openErrno == EINTR) return Interrupted();
  }
  if (descriptor < 0) {
    // A missing directory is told by the DOS reading, as for a listing.
    return Failed(openErrno == ENOENT ? MissingNameError(tried, IoDirection::Write)
                                      : DosErrorFromErrno(openErrno, IoDirection::Write));
  }
  // A device or a pipe is never cut, and takes writes as they come: only a
  // disk file is held. One that cannot be told is held too.
  struct stat status {};
  opened.identified = fstat(descriptor, &status) == 0;
  if (!opened.identified || S_ISREG(status.st_mode)) {
    const FileOutcome held = HoldForThisRun(descriptor);
    if (held.status != FileStatus::Done) {
      close(descriptor);
      return held;
    }
  }
  opened.handle = descriptor;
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

bool HandleMayWait(FileHandle handle) {
  struct stat status {};
  return fstat(Descriptor(handle), &status) != 0 || ReadsMayWait(status);
}

FileOutcome WaitForInput(FileHandle handle) { return WaitUntilReadable(Descriptor(handle)); }

FileOutcome ReadFileBytes(FileHandle handle, void* bytes, std::uint32_t capacity, bool mayWait) {
  // What a wait saw ready can be gone by the read (Ctrl-C flushes a
  // terminal's input as it sends SIGINT; another reader of a pipe takes its
  // bytes), and the request that goes with it may have come already: the
  // read is cut short by any request, a pending one included, rather than
  // wait for bytes that may never come. (Without a request this costs no
  // system call.) A disk file's read never waits: no bracket, on the path
  // of every block of the list.
  BlockingCall call;
  if (mayWait) call = BeginBlockingCall(-1);
  const ssize_t count = read(Descriptor(handle), bytes, capacity);
  const int readErrno = errno;
  if (mayWait) EndBlockingCall(call);
  if (count >= 0) return {FileStatus::Done, DosError::None, static_cast<std::uint32_t>(count)};
  if (readErrno == EINTR) return Interrupted();
  if (readErrno == EAGAIN || readErrno == EWOULDBLOCK)
    return {FileStatus::NotReady, DosError::None, 0};
  return Failed(DosErrorFromErrno(readErrno, IoDirection::Read));
}

FileOutcome WriteFileBytes(FileHandle handle, const void* bytes, std::uint32_t count) {
  const ssize_t written = write(Descriptor(handle), bytes, count);
  if (written >= 0) return {FileStatus::Done, DosError::None, static_cast<std::uint32_t>(written)};
  const int writeErrno = errno;
  if (writeErrno == EINTR) return Interrupted();
  return Failed(DosErrorFromErrno(writeErrno, IoDirection::Write));
}

DosError CloseFileHandle(FileHandle handle, IoDirection direction) {
  // EINTR: the descriptor is closed on Linux all the same.
  if (close(Descriptor(handle)) != 0) {
    const int closeErrno = errno;
    if (closeErrno != EINTR) return DosErrorFromErrno(closeErrno, direction);
  }
  return DosError::None;
}

DosError IdentifyOpenFile(FileHandle handle, FileIdentity& identity) {
  struct stat status {};
  if (fstat(Descriptor(handle), &status) != 0) return DosErrorFromErrno(errno, IoDirection::Read);
  identity = IdentityOf(status);
  return DosError::None;
}

namespace {

NamedFileLook LookFailed(int errnoValue) {
  return {NameLook::Failed, DosErrorFromErrno(errnoValue, IoDirection::Read)};
}

// A look by name that the system answered "no such file or directory" is
// the one answer that means absent; every other failure cannot tell.
NamedFileLook NameLookFailed(int errnoValue) {
  if (errnoValue == ENOENT) return {NameLook::FileMissing};
  if (errnoValue == ENOTDIR) return {NameLook::PathMissing};
  return LookFailed(errnoValue);
}

}  // namespace

NamedFileLook IdentifyNamedFile(const char* path, FileIdentity& identity) {
  struct stat status {};
  if (path[0] == '\0') {
    // A look at an open descriptor: no error of it means "no such file".
    if (fstat(STDIN_FILENO, &status) != 0) return LookFailed(errno);
  } else {
    const NameAttempt tried = AsGivenElseAsDosWritesIt(
        path, [&status](const char* name) { return stat(name, &status) == 0 ? 0 : errno; });
    if (DosFormFailed(tried)) return LookFailed(tried.dosForm.lookErrno);
    if (tried.contradicted) return LookFailed(tried.errnoValue);
    // A DOS form that found nothing: no file has the name as it stands or so.
    if (tried.dosFormLooked && IsMissing(tried.dosForm.look)) return {tried.dosForm.look};
    if (tried.errnoValue != 0) return NameLookFailed(tried.errnoValue);
  }
  identity = IdentityOf(status);
  return {NameLook::Found};
}

}  // namespace quill
