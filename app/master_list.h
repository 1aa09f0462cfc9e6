// The master list "pcbfiles.lst": each area's heading and the unchanged bytes
// of its listing, area by area in the order of the area table.
#pragma once

#include "runtime/fatal_stop.h"
#include "runtime/text_file.h"

namespace quill {

/// The master list's name, in the current directory.
inline constexpr const char* ListName = "pcbfiles.lst";

/// The list stage's checked statements, unit 0003 of the fatal stop's
/// locations (the manual page lists them).
namespace list_stage {
inline constexpr StatementLocation OpeningTheList{0x0003, 0x0001};
inline constexpr StatementLocation RefusingAListThatIsAnInput{0x0003, 0x0002};
inline constexpr StatementLocation CuttingTheList{0x0003, 0x0003};
inline constexpr StatementLocation OpeningAListing{0x0003, 0x0004};
inline constexpr StatementLocation RefusingAListingThatIsTheList{0x0003, 0x0005};
inline constexpr StatementLocation ShowingTheAddingLine{0x0003, 0x0006};
inline constexpr StatementLocation WritingTheHeading{0x0003, 0x0007};
inline constexpr StatementLocation WritingTheEmptyLine{0x0003, 0x0008};
inline constexpr StatementLocation ReadingAListing{0x0003, 0x0009};
inline constexpr StatementLocation WritingTheList{0x0003, 0x000A};
inline constexpr StatementLocation ClosingAListing{0x0003, 0x000B};
inline constexpr StatementLocation ClosingTheList{0x0003, 0x000C};
}  // namespace list_stage

/// The list while it is written, and the listing being copied into it.
extern TextFile masterList;
extern TextFile listingFile;

/// Creates "pcbfiles.lst" and copies every area of the area table into it,
/// reporting each area on the console.
void WriteMasterList();

}  // namespace quill
