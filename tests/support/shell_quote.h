// Quoting for a POSIX shell, for the tests and the benchmark that build
// command lines.
#pragma once

#include <string>

namespace quill::testing {

/// `text` in single quotes, each single quote in it written as '\''.
inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace quill::testing
