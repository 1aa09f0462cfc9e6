/*
 * Makes a fresh directory for a test under the system's temporary directory and deletes it with
 * its contents when the object goes. Files in it are read and written through two free functions
 * that take any path. A directory that cannot be made fails the test, while a file that cannot be
 * read gives a marker text to compare with.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace quill::testing {

TempDir::TempDir() {
  // A fresh name each time: create_directory fails on one that exists.
  std::random_device seed;
  std::mt19937_64 names(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate = base / ("quill-test-" + std::to_string(names()));
    std::error_code error;
    // Without throwing, this is also false for a name already taken, so path_ is only ever a
    // directory this object made and may delete.
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate.generic_string();
  }
  if (path_.empty()) ADD_FAILURE() << "no temporary directory could be made";
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests take rights away; give them back so the directory can go.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing a link's permissions would change its target, which may lie outside the directory.
    if (!it->is_symlink()) {
      // The rights come back before the iterator steps on, so it can then enter a directory that
      // was locked.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path file = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(file.parent_path());
  WriteFileBytes(file.string(), bytes);
}

std::string TempDir::Read(const std::string& name) const { return ReadWholeFile(*this / name); }

bool TempDir::Exists(const std::string& name) const {
  // Follows links, so a dangling one counts as absent.
  return std::filesystem::exists(std::filesystem::path(path_) / name);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace quill::testing
