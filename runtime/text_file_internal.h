// The text files' own pieces, shared by their source files (text_file.cc,
// text_read.cc, text_write.cc, text_copy.cc, text_identity.cc) and their tests; the program uses
// text_file.h.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/io_result.h"
#include "runtime/text_file.h"

namespace quill {

/// The name as the operating system takes it: at most 79 bytes, ended early
/// by a NUL.
void CopyName(ByteView name, char (&path)[MaxFileNameLength + 1]);

/// False, with the error left pending, unless `file` is open for writing.
bool CheckWritable(const TextFile& file);

/// Writes `count` bytes of the buffer; a disk that stores fewer is full. A
/// stop request keeps them in the buffer, for the last flush.
void WriteBuffer(TextFile& file, std::uint32_t count);

/// The pieces of one write statement: into the buffer (written out block by
/// block), or to the file's device, whose statement then ends.
void WritePieces(TextFile& file, std::initializer_list<ByteView> pieces, bool lineEnd);

}  // namespace quill
