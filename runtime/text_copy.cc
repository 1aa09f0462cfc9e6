#include "runtime/text_file.h"

#include <cstring>

#include "runtime/text_file_internal.h"

namespace quill {

namespace {

// 16 bytes in the compiler's vectors (GCC and Clang give them on every
// target). A block's copy and its look for 0x1A are made in them, in place:
// memchr and memcpy, made for long strings, cost more in their calls than
// the rest of a block's copy between its two system calls (CONTRIBUTING.md's
// performance section has the figures).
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
std::uint32_t BytesBeforeEndOfText(const std::uint8_t* bytes, std::uint32_t count) {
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
  std::uint32_t count = BytesBeforeEndOfText(start, from.filled - from.position);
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
    if (to.position < TextBufferSize || !GoOnUnlessStopRequested()) return;
    WriteBuffer(to, TextBufferSize);
    count -= part;
    if (count == 0 || pendingIoResult != DosError::None) return;
    start += part;
  }
}

}  // namespace quill
