// Standard input read as the console's own line input (standard output
// redirected, so the program draws no screen to echo keys on).
#pragma once

#include <windows.h>

#include <cstdint>

#include "runtime/files.h"

namespace quill {

/// Reads a line (or what is left of one) that the console's line input
/// gives, as code page 437 bytes as a DOS keyboard gives them, whatever code
/// page the console reads in (after `chcp 65001` its bytes would be UTF-8);
/// a character the code page lacks (a pair of surrogates too) is refused as
/// the painted screen refuses it: not stored, with the bell. At most
/// `capacity` bytes.
FileOutcome ReadConsoleLine(HANDLE console, void* bytes, std::uint32_t capacity);

}  // namespace quill
