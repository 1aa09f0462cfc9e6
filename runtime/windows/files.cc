// The files seam on Windows: handles, Windows error codes, and names in code
// page 437 (the bytes of a DOS configuration), not the ANSI code page.
#include "runtime/files.h"

#include <windows.h>

#include <cstring>

#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "runtime/windows/control_events.h"
#include "runtime/windows/error_table.h"
#include "runtime/windows/handles.h"
#include "runtime/windows/wide_name.h"

namespace quill {

namespace {

FileOutcome Failed(DosError error) { return {FileStatus::Failed, error, 0}; }

// Holds the place of a standard handle that came missing, so that the screen
// is never written into a file opened later, nor a listing read from one.
void HoldByNul(DWORD which) {
  const HANDLE current = GetStdHandle(which);
  if (current != nullptr && current != INVALID_HANDLE_VALUE) return;
  const DWORD access = which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
  const HANDLE nul = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (nul != INVALID_HANDLE_VALUE) SetStdHandle(which, nul);
}

bool IsDiskFile(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

// FILE_ID_INFO and its class number, which the headers give only from
// Windows 8 on; on Windows 7 the call fails, and the 64-bit index serves.
struct FileIdInformation {
  ULONGLONG volumeSerialNumber;
  BYTE fileId[16];
};
constexpr auto FileIdInfoClass = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

// Two 64-bit FNV-1a hashes of a final path, as one 128-bit name for a file
// (a final path is normalized: the same file gives the same path, in the
// case it has on the disk).
void HashPath(const wchar_t* path, std::uint64_t& low, std::uint64_t& high) {
  low = 0xcbf29ce484222325ULL;
  high = 0x84222325cbf29ce4ULL;
  for (; *path != L'\0'; ++path) {
    const auto unit = static_cast<std::uint64_t>(static_cast<std::uint16_t>(*path));
    low = (low ^ unit) * 0x100000001b3ULL;
    high = (high ^ (unit + 0x9e)) * 0x100000001b3ULL;
  }
}

// A disk file's identity: its volume and its 128-bit id there (the 64-bit
// index where the system has no such id). Some network servers give every
// file the id 0: the file's final path then stands for it.
bool IdentifyDiskFile(HANDLE handle, FileIdentity& identity) {
  FileIdInformation id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfoClass, &id, sizeof id)) {
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof id.fileId);
    std::memcpy(halves, id.fileId, sizeof halves);
    identity = {id.volumeSerialNumber, halves[0], halves[1]};
  } else {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity = {information.dwVolumeSerialNumber,
                (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow, 0};
  }
  if (identity.file != 0 || identity.fileHigh != 0) return true;
  wchar_t path[1024];
  const DWORD length = GetFinalPathNameByHandleW(handle, path, 1024, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= 1024) return false;
  HashPath(path, identity.file, identity.fileHigh);
  return true;
}

// No volume serial is all ones in 64 bits: a console, a pipe or a device is
// known by its handle, and is only ever the same as itself.
constexpr std::uint64_t NotOnADisk = ~std::uint64_t{0};

// Opens `path` only to look at it (no access: neither reading nor sharing
// stands in the way); directories too.
HANDLE OpenToLookAt(const char* path) {
  WideName name;
  if (!ToWideName(path, name)) {
    // The name that the open cannot make (OpenFileForReading: path not
    // found) names no file it could read.
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(name.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Waits `waitUs`, or less where the control handler wakes it: false when a
// stop was requested, before the wait or during it. The request is looked
// at before the wait, and the handler sets the event after the request, so
// that one made between the two still ends the wait at once.
bool WaitUnlessStopped(std::int64_t waitUs) {
  if (StopRequested()) return false;
  const auto waitMs = static_cast<DWORD>((waitUs + 999) / 1000);
  if (wakeEvent == nullptr) {
    Sleep(waitMs);
  } else {
    WaitForSingleObject(wakeEvent, waitMs);
  }
  return !StopRequested();
}

// How often a read that waits on a pipe looks for its bytes.
constexpr std::int64_t PipePollUs = 20'000;

// How long, in all, the open of the list waits for a reader that shares
// reading only to let it go, by the clock (an open refused by a share may
// itself take a second), and how long it waits between its tries.
constexpr std::int64_t ListShareWaitUs = 10'000'000;
constexpr std::int64_t ShareRetryUs = 100'000;

// Opens the list for writing; a reader that shares reading only (a caller
// downloading the list) keeps it out, and is waited for, ListShareWaitUs in
// all and no longer than a stop request; then DOS's number stands.
FileOutcome OpenWaitingForReaders(const wchar_t* name, HANDLE& file, DWORD& openError) {
  const std::int64_t deadlineUs = MonotonicUs() + ListShareWaitUs;
  for (;;) {
    file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    openError = GetLastError();
    if (file != INVALID_HANDLE_VALUE) return {};
    if (openError != ERROR_SHARING_VIOLATION) return FailedCall(openError, IoDirection::Write);
    const std::int64_t leftUs = deadlineUs - MonotonicUs();
    if (leftUs <= 0) return FailedCall(openError, IoDirection::Write);
    if (!WaitUnlessStopped(leftUs < ShareRetryUs ? leftUs : ShareRetryUs)) {
      return {FileStatus::Interrupted, DosError::None, 0};
    }
  }
}

// Waits until the pipe has bytes to give or has come to its end, so that the
// read that follows does not block: a stop request (the break key) must end
// a wait on a pipe, and cancelling a blocked read is not to be relied on (Wine
// does not do it). Interrupted when a stop was requested meanwhile. Only
// standard input is looked at so: a listing named in the configuration is a
// disk file, and its reads should cost no more than the read itself.
FileOutcome WaitForPipe(HANDLE pipe) {
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
      // The writer has gone (its end is read as such) or another failure,
      // which the read reports.
      return {};
    }
    if (available > 0) return {};
    if (!WaitUnlessStopped(PipePollUs)) return {FileStatus::Interrupted, DosError::None, 0};
  }
}

}  // namespace

void StartFileSystem() {
  // A drive that is not ready or a missing disk is an error number for the
  // program, never a dialog box that would hold up a nightly batch.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HoldByNul(STD_INPUT_HANDLE);
  HoldByNul(STD_OUTPUT_HANDLE);
  HoldByNul(STD_ERROR_HANDLE);
}

FileHandle StandardInputHandle() { return FromHandle(GetStdHandle(STD_INPUT_HANDLE)); }
FileHandle StandardOutputHandle() { return FromHandle(GetStdHandle(STD_OUTPUT_HANDLE)); }

FileOutcome OpenFileForReading(const char* path, OpenedFile& opened) {
  WideName name;
  if (!ToWideName(path, name)) return Failed(DosError::PathNotFound);
  // Others may go on reading and writing the listing, as under DOS. A
  // directory does not open this way: access denied, as DOS reports it.
  const HANDLE file =
      CreateFileW(name.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A name of the console (CON, CONIN$, CON.LST...) in a process without
    // one: nobody can type there.
    if (error == ERROR_INVALID_HANDLE) {
      opened.kind = OpenedKind::NoKeyboard;
      return {};
    }
    return FailedCall(error);
  }
  // What the name opened, not how it is spelled, decides: Windows reads many
  // spellings as its devices.
  if (GetFileType(file) == FILE_TYPE_CHAR) {
    DWORD mode = 0;
    const bool console = GetConsoleMode(file, &mode) != 0;
    CloseHandle(file);
    if (!console) return Failed(DosError::AccessDenied);
    opened.kind = OpenedKind::Console;
    return {};
  }
  // The identity is asked for only if it is needed: most files opened are
  // never compared.
  opened.handle = FromHandle(file);
  return {};
}

FileOutcome OpenFileForWriting(const char* path, OpenedFile& opened) {
  WideName name;
  if (!ToWideName(path, name)) return Failed(DosError::PathNotFound);
  // Readers are welcome while the list is written; writers are not. Opened,
  // not created over: what is there is cut only once the caller has seen
  // which file it is (and an existing hidden or system file opens so, where
  // CREATE_ALWAYS refuses it).
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD openError = ERROR_SUCCESS;
  const FileOutcome open = OpenWaitingForReaders(name.text, file, openError);
  if (open.status != FileStatus::Done) return open;
  opened.created = openError != ERROR_ALREADY_EXISTS;
  opened.handle = FromHandle(file);
  opened.identified = IdentifyOpenFile(opened.handle, opened.identity) == DosError::None;
  return {};
}

DosError CutFileToZero(FileHandle handle) {
  const HANDLE file = ToHandle(handle);
  if (!IsDiskFile(file)) return DosError::None;
  const LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
    return DosErrorFromWindows(GetLastError(), IoDirection::Write);
  }
  return DosError::None;
}

// The read itself waits for a pipe (WaitForPipe, with the break's event);
// a console is read as the keyboard.
bool HandleMayWait(FileHandle) { return false; }
FileOutcome WaitForInput(FileHandle) { return {}; }

FileOutcome ReadFileBytes(FileHandle handle, void* bytes, std::uint32_t capacity, bool) {
  const HANDLE file = ToHandle(handle);
  // Only standard input may be a pipe here (the console, standard input
  // or a listing that names it, is read as the keyboard): a disk file's
  // reads ask nothing more.
  if (file == GetStdHandle(STD_INPUT_HANDLE) && GetFileType(file) == FILE_TYPE_PIPE) {
    const FileOutcome waited = WaitForPipe(file);
    if (waited.status != FileStatus::Done) return waited;
  }
  DWORD count = 0;
  if (ReadFile(file, bytes, capacity, &count, nullptr)) {
    return {FileStatus::Done, DosError::None, count};
  }
  const DWORD error = GetLastError();
  // A pipe whose writer has gone has reached its end.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};
  // The break handler cancels a read that waits, as a signal cuts one short.
  return FailedCall(error);
}

FileOutcome WriteFileBytes(FileHandle handle, const void* bytes, std::uint32_t count) {
  DWORD written = 0;
  if (WriteFile(ToHandle(handle), bytes, count, &written, nullptr)) {
    return {FileStatus::Done, DosError::None, written};
  }
  return FailedCall(GetLastError(), IoDirection::Write);
}

DosError CloseFileHandle(FileHandle handle, IoDirection direction) {
  const HANDLE file = ToHandle(handle);
  // A file written on a share fails late ("delayed write failed") where
  // nobody hears it: its buffers are written out first, and a failure there
  // is the close's.
  DosError error = DosError::None;
  if (direction == IoDirection::Write && IsDiskFile(file) && !FlushFileBuffers(file)) {
    error = DosErrorFromWindows(GetLastError(), direction);
  }
  if (!CloseHandle(file) && error == DosError::None) {
    error = DosErrorFromWindows(GetLastError(), direction);
  }
  return error;
}

DosError IdentifyOpenFile(FileHandle handle, FileIdentity& identity) {
  const HANDLE file = ToHandle(handle);
  if (!IsDiskFile(file)) {
    identity = {NotOnADisk, static_cast<std::uint64_t>(handle), 0};
    return DosError::None;
  }
  if (!IdentifyDiskFile(file, identity)) return DosErrorFromWindows(GetLastError());
  return DosError::None;
}

// Windows reads every name as DOS does (either separator, any case): the
// name as given is its DOS reading. Only a disk file has an identity that a
// name can share: a console or a pipe gets one that no file has.
NamedFileLook IdentifyNamedFile(const char* path, FileIdentity& identity) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (path[0] == '\0') {
    file = GetStdHandle(STD_INPUT_HANDLE);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
      identity = {NotOnADisk, 0, 0};
      return {NameLook::Found};
    }
  } else {
    file = OpenToLookAt(path);
    if (file == INVALID_HANDLE_VALUE) {
      // Only the system's own "not found" for the name means absent.
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return {NameLook::FileMissing};
      if (error == ERROR_PATH_NOT_FOUND) return {NameLook::PathMissing};
      return {NameLook::Failed, DosErrorFromWindows(error)};
    }
  }
  NamedFileLook look{NameLook::Found};
  if (!IsDiskFile(file)) {
    identity = {NotOnADisk, 0, 0};
  } else if (!IdentifyDiskFile(file, identity)) {
    // A look at a handle that is open: whatever it failed with, it cannot tell.
    look = {NameLook::Failed, DosErrorFromWindows(GetLastError())};
  }
  if (path[0] != '\0') CloseHandle(file);
  return look;
}

}  // namespace quill
