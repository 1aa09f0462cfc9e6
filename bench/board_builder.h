// Boards for measuring the list stage: many areas of realistic listings, and
// the shell loop of printf and cat that writes the same master list.
#pragma once

#include <cstddef>
#include <string>

namespace quill::bench {

struct BoardShape {
  int areaCount = 100;
  std::size_t bytesPerArea = std::size_t{20} * 1024;
  bool endsInEndOfText = true;  // false: no 0x1A at all, the files' ends end them
};

/// Writes "pcbfile.cfg" and `shape.areaCount` listings of exactly
/// `shape.bytesPerArea` bytes into `directory`. The listings are FILES.BBS-like
/// lines (name, size, date, description; code page 437 bytes among them)
/// with CR LF ends, then a 0x1A (every seventh has 64 more bytes after it,
/// which the list leaves out), or, without `endsInEndOfText`, nothing after
/// the lines.
bool BuildBoard(const std::string& directory, const BoardShape& shape);

/// A bash script that, run in a board's directory, writes the same master list
/// as the program to "peer.lst": for each area a printf, and the listing up
/// to its first 0x1A (grep finds it, head copies up to it).
std::string ShellPeerScript();

}  // namespace quill::bench
