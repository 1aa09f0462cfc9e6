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
/// unless the program is to stop), or failed with a DOS error.
enum class FileStatus : std::uint8_t { Done, Interrupted, Failed };

struct FileOutcome {
  FileStatus status = FileStatus::Done;
  DosError error = DosError::None;  // when Failed
  std::uint32_t count = 0;          // bytes read or written
};

/// Prepares the process for the file services: a standard stream that came
/// closed is held by the null device (so that no file opened later takes its
/// place), and a write to a closed pipe or past the file size limit becomes
/// an error instead of a deadly signal.
void StartFileSystem();

FileHandle StandardInputHandle();
FileHandle StandardOutputHandle();

/// Opens an existing file for reading: the name as given, or, when no file
/// has exactly that name, the name as DOS writes it (see ResolveDosName). A
/// directory is no file to read (AccessDenied).
FileOutcome OpenFileForReading(const char* path, FileHandle& handle);

/// Creates a file, or cuts an existing one to 0 bytes, for writing.
FileOutcome CreateFileForWriting(const char* path, FileHandle& handle);

/// Reads up to `capacity` bytes; a count of 0 is the end of the file.
FileOutcome ReadFileBytes(FileHandle handle, void* bytes, std::uint32_t capacity);

/// Writes up to `count` bytes; the count written may be smaller.
FileOutcome WriteFileBytes(FileHandle handle, const void* bytes, std::uint32_t count);

/// Closes a file; the error (for a file written: a write that failed late).
DosError CloseFileHandle(FileHandle handle, IoDirection direction);

/// Whether two open files are one. A file whose identity cannot be told
/// might be the other one: that is an error, and `same` is not set.
DosError AreSameFile(FileHandle a, FileHandle b, bool& same);

/// Whether the existing file `existingPath` is the file that `otherPath`
/// names as a listing (read as OpenFileForReading reads it; "" is standard
/// input). False when either cannot be looked at.
bool NameTheSameFile(const char* existingPath, const char* otherPath);

/// Writes all of `text` to standard output, as far as it takes it.
void WriteAllToStandardOutput(const char* text, std::size_t length);

}  // namespace quill
