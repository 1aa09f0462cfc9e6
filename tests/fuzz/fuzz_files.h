// A scratch directory for fuzz inputs that must be files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill::fuzz {

/// While one lives, the current directory is the scratch directory (made
/// once, under the system's temporary directory, and removed at exit). The
/// directory before comes back at its end: libFuzzer writes its corpus, which
/// may be named by a relative path, between inputs.
class InScratch {
 public:
  InScratch();
  ~InScratch();
  InScratch(const InScratch&) = delete;
  InScratch& operator=(const InScratch&) = delete;

 private:
  int previousDirectory_ = -1;
};

/// Writes `data` to the file `name` in the current directory.
void WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size);

}  // namespace quill::fuzz
