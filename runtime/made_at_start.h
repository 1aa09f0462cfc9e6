// Program-wide state made when the program starts rather than stored in the
// executable: an object that is mostly zeros (the console's screens and
// buffers) then takes its room in zeroed memory (.bss), not in the file's
// data, and the few fields that start non-zero are set before main.
#pragma once

namespace quill {

/// A default-made `T`, from a call that is no constant expression: the
/// variable it initialises is made at start-up, in zeroed memory.
template <typename T>
[[gnu::noinline]] T MadeAtStart() {
  return T{};
}

}  // namespace quill
