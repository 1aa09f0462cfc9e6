/*
 * Builds a board on disk for the benchmark: a configuration and the listings it names, with
 * contents that depend only on the shape and the area numbers. BuildBoard passes each area's
 * number to WriteListing as the seed. ShellPeerScript returns a script that makes the same list
 * from those files.
 */
#include "bench/board_builder.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

namespace quill::bench {

namespace {

// The picks below use % 8, so they must change with the number of entries. Literals are split
// where a digit or the letter e would otherwise join the hex escape.
const char* const descriptions[] = {
    "Terminal program with Zmodem and a dialling directory",
    "PKZIP compatible archiver, registered \x9b"
    "15 shareware",
    "Door game for multi-node boards \xc4\xc4 ANSI graphics",
    "FidoNet nodelist \xb3 weekly update",
    "Text file viewer by V. Buerg, \xe1"
    "eta release",
    "Disk cache utility \xaf"
    " faster floppy access \xae",
    "ANSI art pack \xb0\xb1\xb2\xdb from the local scene",
    "QWK offline mail reader with tagline manager",
};

// A small deterministic generator, so that every run builds the same board.
std::uint32_t Next(std::uint32_t& state) {
  // The product wraps modulo 2^32, and the shift drops the low bits, which repeat soonest in such
  // a generator.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// A listing ends in 0x1A, as many written on DOS do; every seventh has a
// stray tail after it (what an editor left behind), which the list leaves out.
constexpr std::size_t TailLength = 64;

bool WriteListing(const std::string& path, std::size_t size, std::uint32_t seed,
                  bool endsInEndOfText) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // Taken before Next changes the seed: areas 7, 14 and so on get the tail.
  const bool tail = endsInEndOfText && seed % 7 == 0;
  // For 20480 bytes with a tail, 20480 - 1 - 64 = 20415 are lines. The size must cover the end
  // byte and the tail, as the subtraction is unsigned.
  const std::size_t text = size - (endsInEndOfText ? 1 : 0) - (tail ? TailLength : 0);
  std::size_t written = 0;
  char line[160];
  while (written < text) {
    const std::uint32_t r = Next(seed);
    // The name is a description from offset 0 to 4, cut or padded to 8 characters. A line stays
    // under 90 bytes, so it fits the buffer.
    int length = std::snprintf(line, sizeof line, "%-8.8s.ZIP %8u %02u-%02u-%02u  %s\r\n",
                               descriptions[r % 8] + (r >> 3) % 5, 1000 + r % 900000, 1 + r % 12,
                               1 + r % 28, 90 + r % 10, descriptions[(r >> 4) % 8]);
    std::size_t count = static_cast<std::size_t>(length);
    // The last line is cut wherever the exact size demands, even before its CR LF.
    if (count > text - written) count = text - written;
    if (std::fwrite(line, 1, count, file) != count) break;
    written += count;
  }
  if (endsInEndOfText && std::fputc(0x1A, file) != EOF) ++written;
  for (std::size_t i = 0; tail && i < TailLength && std::fputc('~', file) != EOF; ++i) ++written;
  // Closing writes out what is still buffered, so its result counts as well as the number of
  // bytes.
  return std::fclose(file) == 0 && written == size;
}

}  // namespace

bool BuildBoard(const std::string& directory, const BoardShape& shape) {
  mkdir((directory + "/areas").c_str(), 0755);
  FILE* config = std::fopen((directory + "/pcbfile.cfg").c_str(), "wb");
  if (config == nullptr) return false;
  bool ok = true;
  for (int area = 1; area <= shape.areaCount && ok; ++area) {
    char path[64];
    std::snprintf(path, sizeof path, "areas/area%03d.lst", area);
    ok = WriteListing(directory + "/" + path, shape.bytesPerArea, static_cast<std::uint32_t>(area),
                      shape.endsInEndOfText) &&
         std::fprintf(config, "%s\r\nArea %d \xcd Uploads\r\n", path, area) > 0;
  }
  // The file is closed first, even after a failed listing.
  return std::fclose(config) == 0 && ok;
}

// For a match, grep prints the offset, a colon and the byte. Cutting from the colon leaves the
// offset, which is the number of bytes to copy.
std::string ShellPeerScript() {
  return "#!/bin/bash\n"
         "# Each area's heading, then its listing up to its first 0x1A.\n"
         "while IFS= read -r path && IFS= read -r title; do\n"
         "  path=${path%$'\\r'}; title=${title%$'\\r'}\n"
         "  printf 'File Area: %s\\r\\n\\r\\n' \"$title\"\n"
         "  end=$(grep -a -b -o -m 1 $'\\x1a' \"$path\" | head -n 1)\n"
         "  if [ -n \"$end\" ]; then head -c \"${end%%:*}\" \"$path\"; else cat \"$path\"; fi\n"
         "done < pcbfile.cfg > peer.lst\n";
}

}  // namespace quill::bench
