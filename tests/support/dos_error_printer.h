// DOS errors in test failure messages: their numbers.
#pragma once

#include <ostream>

#include "runtime/dos_error.h"

namespace quill {

inline void PrintTo(DosError error, std::ostream* out) { *out << ErrorNumber(error); }

}  // namespace quill
