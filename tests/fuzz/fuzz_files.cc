#include "tests/fuzz/fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

#include "tests/fuzz/fuzz_targets.h"

namespace quill::fuzz {

namespace {

char scratchDirectory[] = "/tmp/quill-fuzz-XXXXXX";

void RemoveScratch() {
  for (const char* name : {"pcbfile.cfg", "listing"}) unlink(name);
  rmdir(scratchDirectory);
}

}  // namespace

void WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
  static bool inScratch = false;
  if (!inScratch) {
    Require(mkdtemp(scratchDirectory) != nullptr && chdir(scratchDirectory) == 0,
            "scratch directory");
    std::atexit(RemoveScratch);
    inScratch = true;
  }
  const int handle = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Require(handle >= 0, "scratch file opens");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = write(handle, data + done, size - done);
    Require(written > 0, "scratch file is written");
    done += static_cast<std::size_t>(written);
  }
  close(handle);
}

}  // namespace quill::fuzz
