// The seam's FileHandle as a Windows HANDLE and back.
#pragma once

#include <windows.h>

#include "runtime/files.h"

namespace quill {

// The seam holds a HANDLE in its integer type: the cast is the point.
// NOLINTNEXTLINE(performance-no-int-to-ptr)
inline HANDLE ToHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
inline FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

}  // namespace quill
