// A temporary directory for one test, with helpers for the files in it.
#pragma once

#include <string>

namespace quill::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  /// Writes `bytes` to the file `name` in the directory (creating parents).
  void Write(const std::string& name, const std::string& bytes) const;
  /// The bytes of the file `name`; "<missing>" when it cannot be read.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

/// The bytes of a file anywhere.
std::string ReadWholeFile(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace quill::testing
