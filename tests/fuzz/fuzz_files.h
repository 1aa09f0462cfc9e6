// A scratch directory for fuzz inputs that must be files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill::fuzz {

/// Makes a scratch directory the current directory (once) and writes `data`
/// to the file `name` in it.
void WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size);

}  // namespace quill::fuzz
