// Boards for measuring the list stage: many areas of realistic listings, and
// the shell loop of printf and cat that writes the same master list.
#pragma once

#include <cstddef>
#include <string>

namespace quill::bench {

struct BoardShape {
  int areaCount = 100;
  std::size_t bytesPerArea = std::size_t{20} * 1024;
};

/// Writes "pcbfile.cfg" and `shape.areaCount` listings of exactly
/// `shape.bytesPerArea` bytes into `directory`. The listings are FILES.BBS-like
/// lines (name, size, date, description; code page 437 bytes among them)
/// with CR LF ends and no 0x1A, so a plain copy of each is what the list holds.
bool BuildBoard(const std::string& directory, const BoardShape& shape);

/// A POSIX shell script that, run in a board's directory, writes the same
/// master list as the program to "peer.lst", one printf and one cat per area.
std::string ShellPeerScript();

}  // namespace quill::bench
