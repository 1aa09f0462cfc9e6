// The master list "pcbfiles.lst": each area's heading and the unchanged bytes
// of its listing, area by area in the order of the area table.
#pragma once

#include "runtime/text_file.h"

namespace quill {

/// The list while it is written, and the listing being copied into it.
extern TextFile masterList;
extern TextFile listingFile;

/// Creates "pcbfiles.lst" and copies every area of the area table into it,
/// reporting each area on the console.
void WriteMasterList();

}  // namespace quill
