// The operating system's files, as the text files use them: one of the two
// seams through which the runtime reaches the system (the other is
// terminal.h). The implementations are in posix/ and windows/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/dos_error.h"

namespace quill {

/// The longest file name the system is given: a DOS path's 79 characters.
inline constexpr std::size_t MaxFileNameLength = 79;

/// A file as the operating system knows it: a descriptor on POSIX, a HANDLE
/// on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle NoFileHandle = -1;

/// How a call to the system ended: done, cut short by a signal (repeat it,
/// unless the program is to stop), not ready (a device opened non-blocking
/// that takes nothing now, as a terminal stopped by Ctrl-S: wait until it
/// does), or failed with a DOS error.
enum class FileStatus : std::uint8_t { Done, Interrupted, NotReady, Failed };

struct FileOutcome {
  FileStatus status = FileStatus::Done;
  DosError error = DosError::None;  // when Failed: never None (every system error maps to one)
  std::uint32_t count = 0;          // bytes read or written
};

/// Prepares the process for the file services: a standard stream that came
/// closed is held by the null device (so that no file opened later takes its
/// place), and a write to a closed pipe or past the file size limit becomes
/// an error instead of a deadly signal.
void StartFileSystem();

FileHandle StandardInputHandle();
FileHandle StandardOutputHandle();

/// What tells one file from another, whatever names or links lead to it:
/// its volume and its number there. A console or a pipe is no disk file; it
/// has an identity of its own (see IdentifyOpenFile), never a disk file's.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t fileHigh = 0;  // Windows' 128-bit file ids (ReFS); 0 elsewhere
  bool operator==(const FileIdentity&) const = default;
};

/// What a name opened for reading turned out to be.
enum class OpenedKind : std::uint8_t {
  File,        // a file to read: a disk file, a pipe, a FIFO
  Console,     // the console's keyboard, under any name the system reads so (CON, CONIN$...)
  NoKeyboard,  // a name of the console where the process has none: nobody can type
};

/// A file opened, and its identity when the open could tell it on the way
/// (when not, IdentifyOpenFile asks again).
struct OpenedFile {
  OpenedKind kind = OpenedKind::File;  // OpenFileForReading: not File means no handle
  FileHandle handle = NoFileHandle;
  bool identified = false;
  FileIdentity identity;
  bool created = false;  // OpenFileForWriting: no file was there, this open made it
  bool waits = false;    // a pipe, a FIFO or a device: its reads may wait (WaitForInput)
};

/// Opens an existing file for reading: the name as given, or, when no file
/// has exactly that name, the name as DOS writes it (see ResolveDosName). A
/// directory is no file to read (AccessDenied), nor is a device other than
/// a terminal or the console (AccessDenied: a device such as /dev/zero, NUL
/// or a serial line would be copied without end or read for ever). The open itself never waits
/// (a FIFO without a writer yet): its reads do, through WaitForInput. On
/// Windows a name that opens the console is no file (Console, NoKeyboard:
/// the handle is closed again).
FileOutcome OpenFileForReading(const char* path, OpenedFile& opened);

/// Opens a file for writing at its start without cutting it, and tells its
/// identity: the name as given, or, when no file has exactly that name, the
/// one file that the name's DOS reading finds (see ResolveDosName); created
/// when neither exists. What the file holds is only cut by CutFileToZero, so
/// that the caller can decide on the file really opened before it harms it.
FileOutcome OpenFileForWriting(const char* path, OpenedFile& opened);

/// Cuts a disk file open for writing to 0 bytes; a device or a pipe has
/// nothing to cut.
DosError CutFileToZero(FileHandle handle);

/// Whether reads of `handle` may have to wait for their bytes (a pipe, a
/// FIFO, a terminal or another device, and whatever cannot be told), so
/// that WaitForInput goes before each; a disk file's never do.
bool HandleMayWait(FileHandle handle);

/// Waits until a read of `handle` can take bytes (or its end), for as long
/// as that takes, but ends at once for a stop or a redraw request, whenever
/// it comes: Interrupted then.
FileOutcome WaitForInput(FileHandle handle);

/// Reads up to `capacity` bytes; a count of 0 is the end of the file;
/// NotReady where a descriptor opened non-blocking has nothing yet. A read
/// that `mayWait` (HandleMayWait) is cut short by a stop request, one that
/// came already included; a disk file's read never waits, and is only the
/// read.
FileOutcome ReadFileBytes(FileHandle handle, void* bytes, std::uint32_t capacity,
                          bool mayWait = true);

/// Writes up to `count` bytes; the count written may be smaller.
FileOutcome WriteFileBytes(FileHandle handle, const void* bytes, std::uint32_t count);

/// Closes a file; the error (for a file written: a write that failed late).
DosError CloseFileHandle(FileHandle handle, IoDirection direction);

/// The identity of an open file. One that cannot be told is an error.
DosError IdentifyOpenFile(FileHandle handle, FileIdentity& identity);

/// What a look at a name came to, the one answer from a directory's entries
/// up to the seam's: the name was found; it is missing, as a file (its
/// directory is there) or as a path (a directory on the way is not, or is a
/// file); or the look failed and cannot tell.
enum class NameLook : std::uint8_t { Found, FileMissing, PathMissing, Failed };

/// Whether a look found that no file has the name.
constexpr bool IsMissing(NameLook look) {
  return look == NameLook::FileMissing || look == NameLook::PathMissing;
}

struct NamedFileLook {
  NameLook look = NameLook::Failed;
  DosError error = DosError::None;  // Failed: the error of the call that failed, never None
};

/// The identity of the existing file that a listing's `path` names, read as
/// OpenFileForReading reads it (exactly, or else as DOS writes it; "" is
/// standard input), following links. Missing is decided here, where the
/// system's own answer is still known: only a look by name that the system
/// answered with "no such file or directory" (ENOENT, ENOTDIR; on Windows
/// file or path not found), or a directory read to its end without a match,
/// means that no file has the name. Any other failure, of a look by name, of
/// a look at an open handle (standard input) or of a directory read, is
/// Failed, whatever DOS number it maps to.
NamedFileLook IdentifyNamedFile(const char* path, FileIdentity& identity);

}  // namespace quill
