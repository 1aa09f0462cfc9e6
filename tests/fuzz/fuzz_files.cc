/*
 * Gives fuzz inputs that must be files a directory to live in. The first InScratch makes it, later
 * ones reuse it, and an exit handler removes it. WriteScratchFile takes a relative name, so it is
 * called while an InScratch lives.
 */
#include "tests/fuzz/fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/fuzz/fuzz_targets.h"

namespace quill::fuzz {

namespace {

std::string scratchDirectory;

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchDirectory, ignored);
}

const std::string& ScratchDirectory() {
  if (scratchDirectory.empty()) {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / "quill-fuzz-XXXXXX").string();
    Require(!error && mkdtemp(pattern.data()) != nullptr, "scratch directory");
    // mkdtemp has put the real name in place of the X's; it is stored only after success, so a
    // non-empty name means the directory was made.
    scratchDirectory = pattern;
    std::atexit(RemoveScratch);
  }
  return scratchDirectory;
}

}  // namespace

InScratch::InScratch() {
  previousDirectory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Require(previousDirectory_ >= 0 && chdir(ScratchDirectory().c_str()) == 0,
          "into the scratch directory");
}

InScratch::~InScratch() {
  Require(fchdir(previousDirectory_) == 0, "back from the scratch directory");
  close(previousDirectory_);
}

void WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
  const int handle = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(handle >= 0, "scratch file opens");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = write(handle, data + done, size - done);
    // write may take fewer bytes than asked, so the loop goes on from `done`; an input of size 0
    // leaves an empty file.
    Require(written > 0, "scratch file is written");
    done += static_cast<std::size_t>(written);
  }
  close(handle);
}

}  // namespace quill::fuzz
