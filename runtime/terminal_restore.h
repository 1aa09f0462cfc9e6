// What both terminal seams keep for their signal and fault handlers: the
// bytes that leave the terminal tidy, readable at any moment, whatever the
// program was doing when the handler ran.
#pragma once

#include <atomic>
#include <cstddef>

namespace quill {

/// The restore sequence in effect: `length` bytes from `text`.
struct RestoreText {
  const char* text = nullptr;
  std::size_t length = 0;
};

/// The sequence a handler writes now. Safe in a signal handler: SetRestore-
/// Sequence fills the slot not in use and only then switches to it.
RestoreText CurrentRestoreSequence();

/// The bytes that leave the terminal tidy (attributes reset, cursor on a
/// fresh line) when a signal ends or stops the program.
void SetRestoreSequence(const char* text, std::size_t length);

/// No sequence: the session has not drawn anything yet.
void ClearRestoreSequence();

}  // namespace quill
