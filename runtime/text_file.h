// Text files in DOS conventions: 128-byte buffers on operating-system file
// descriptors, CR LF line ends, 0x1A as end of text, and one program-wide
// pending error number instead of exceptions.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/byte_string.h"
#include "runtime/dos_error.h"
#include "runtime/files.h"
#include "runtime/io_result.h"

namespace quill {

inline constexpr std::uint16_t TextBufferSize = 128;
inline constexpr std::uint8_t EndOfTextByte = 0x1A;

enum class FileMode : std::uint8_t { Closed, Reading, Writing };

/// A device that standard input reads from in place of its descriptor: the
/// console's keyboard, while standard input is the terminal it draws on.
struct InputDevice {
  /// Fills up to `capacity` bytes, as ReadFileBytes does: a count of 0 is
  /// the end of the input, and an interrupted read is repeated.
  FileOutcome (*read)(std::uint8_t* bytes, std::uint32_t capacity) = nullptr;
  void (*opened)() = nullptr;  // standard input was opened as a text file
  void (*closed)() = nullptr;  // and is closed again
};

/// A keyboard nobody can type at (no console where a name reads one, or a
/// terminal nobody can reach): an empty input, never a wait.
extern const InputDevice noKeyboard;

/// Where the bytes of a file that is a device go: the console screen. A text
/// file knows nothing of the screen; the console installs these when it opens.
struct OutputDevice {
  void (*write)(ByteView bytes) = nullptr;  // the bytes of a write statement
  void (*endStatement)() = nullptr;         // its end: the text is shown
};

struct TextFile {
  FileMode mode = FileMode::Closed;
  bool standardStream = false;  // standard input or output: never closed
  bool physicalEnd = false;     // reading: the descriptor reported its end
  bool waits = false;           // reading: a pipe, FIFO or device, waited on before a read
  FileHandle handle = NoFileHandle;
  const InputDevice* input = nullptr;    // reading standard input through a device
  const OutputDevice* output = nullptr;  // writing to a device (the console), not a descriptor
  std::uint32_t position = 0;            // next byte of the buffer to read or to fill
  std::uint32_t filled = 0;              // reading: bytes in the buffer; 0 otherwise
  bool createdByOpen = false;            // OpenWrite made the file: it held nothing
  bool identityKnown = false;            // identity was looked up since the file opened
  FileIdentity identity;
  std::uint8_t buffer[TextBufferSize] = {};
};

/// Prepares the file services: a write to a closed pipe or past the file size
/// limit becomes an error number instead of a deadly signal.
void StartTextFiles();

/// Lets standard input read from `device` (nullptr: from its descriptor).
void SetStandardInputDevice(const InputDevice* device);

/// Opens an existing file for reading. The first 79 bytes of `name` are used,
/// a NUL ends it early, and an empty name stands for standard input.
void OpenRead(TextFile& file, ByteView name);

/// Opens a file for writing, creating it when missing (an empty name stands
/// for standard output), but leaves what an existing one holds: the file
/// really opened can be looked at (MayBeSameFile, MayBeNamedFile) before
/// CutText empties it. On POSIX a name that no file has exactly is read as
/// DOS reads it.
void OpenWrite(TextFile& file, ByteView name);

/// Cuts a disk file open for writing to 0 bytes; standard output, a device
/// or a pipe is left as it is.
void CutText(TextFile& file);

/// Writes out the buffer of a file open for writing, then closes it; standard
/// input and output stay open.
void CloseText(TextFile& file);

/// Reads the bytes up to the next CR, 0x1A or end of text into `destination`,
/// keeping at most `maxLength` of them, then skips the rest of the line
/// through its CR and one LF right after it. A lone LF is an ordinary byte.
void ReadLine(TextFile& file, std::uint8_t* destination, std::uint16_t& length,
              std::uint16_t maxLength);

template <std::size_t Capacity>
void ReadLine(TextFile& file, ByteString<Capacity>& line,
              std::uint16_t maxLength = static_cast<std::uint16_t>(Capacity)) {
  ReadLine(file, line.bytes, line.length,
           maxLength < Capacity ? maxLength : static_cast<std::uint16_t>(Capacity));
}

/// Writes the pieces as one statement; on the console the text is on the
/// screen when it returns.
void WriteText(TextFile& file, std::initializer_list<ByteView> pieces);
inline void WriteText(TextFile& file, ByteView text) { WriteText(file, {text}); }

/// WriteText followed by CR LF, in the same statement.
void WriteLine(TextFile& file, std::initializer_list<ByteView> pieces);
inline void WriteLine(TextFile& file, ByteView text) { WriteLine(file, {text}); }

/// Writes out what the buffers of the disk files open for writing still hold,
/// ignoring failures: a program that ends early leaves no block behind.
void FlushFilesOpenForWriting();

/// Whether a disk file is open for writing (the list, while it is made).
bool AnyFileOpenForWriting();

// The guards that keep the run from harming its own inputs ask these. Each
// answers "may be the same file": true when it is, and also when a look
// that would tell fails, with that look's error left pending (access denied
// where it gives none), so that the guard refuses rather than guesses. A
// file's own identity is looked up once while it stays open.

/// Whether `a` and `b` may be open on the same file (volume and file
/// number), under whatever names they were opened. A file that is not open,
/// or is a device (the console), is no other file.
bool MayBeSameFile(TextFile& a, TextFile& b);

/// Whether `file` may be standard output (or is standard output itself).
bool MayBeStandardOutput(TextFile& file);

/// Whether `file` may be the existing file that a listing's `name` names,
/// cut and read as OpenRead reads it ("" is standard input), following
/// links. A name that no file has is no file (false).
bool MayBeNamedFile(TextFile& file, ByteView name);

/// Copies a run of bytes from `from`, open for reading, to `to`, open for
/// writing: the bytes that `from`'s buffer holds up to its first 0x1A. Each
/// time they fill `to`'s buffer it is written out (a stop request is looked
/// at before each such block), and the rest of the run goes on into the
/// emptied buffer. Reads nothing: AtEndOfText refills `from`, so that a
/// failed read and a failed write show at different checks. The system sees
/// the same reads and writes as a copy byte by byte.
void CopyTextRun(TextFile& from, TextFile& to);

/// True when no byte is left or the next byte is 0x1A; consumes nothing.
bool AtEndOfText(TextFile& file);

}  // namespace quill
