// The closing animation: the title and the author credit brighten and fade
// again below the closing lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/fatal_stop.h"

namespace quill {

/// The animation's checked statements, unit 0004 of the fatal stop's
/// locations.
namespace credits {
inline constexpr StatementLocation ScrollingForTheTitle{0x0004, 0x0001};
inline constexpr StatementLocation DrawingTheTitle{0x0004, 0x0002};
inline constexpr StatementLocation DrawingTheCredit{0x0004, 0x0003};
inline constexpr StatementLocation ScrollingForTheCredit{0x0004, 0x0004};
}  // namespace credits

inline constexpr std::string_view ProgramTitle = "Quillaborontesvarnique 1.0\xE1";
inline constexpr std::string_view AuthorCredit = "QUAB[VLX].[GOP]";
inline constexpr int TitleColumn = 27;
inline constexpr int CreditColumn = 32;
inline constexpr int StepDelayMs = 140;
inline constexpr std::uint8_t FadeColors[] = {8, 7, 15, 7, 8};

/// Draws the title and then the credit at one place each, once in each of
/// the FadeColors, StepDelayMs apart; leaves the cursor right behind the
/// credit and the normal attribute in effect.
void ShowCredits();

}  // namespace quill
