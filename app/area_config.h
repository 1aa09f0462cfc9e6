// The area table and its reader: "pcbfile.cfg", a text file of line pairs,
// the path of an area's listing and the area's title.
#pragma once

#include <cstdint>

#include "runtime/byte_string.h"
#include "runtime/fatal_stop.h"
#include "runtime/text_file.h"

namespace quill {

/// The configuration stage's checked statements, unit 0002 of the fatal
/// stop's locations.
namespace config_stage {
inline constexpr StatementLocation ShowingConfigFileNotFound{0x0002, 0x0001};
inline constexpr StatementLocation ReadingTheConfiguration{0x0002, 0x0002};
inline constexpr StatementLocation ReadingAListingPath{0x0002, 0x0003};
inline constexpr StatementLocation ReadingAnAreaTitle{0x0002, 0x0004};
inline constexpr StatementLocation CountingTheAreasLeftOut{0x0002, 0x0005};
inline constexpr StatementLocation ShowingTheAreasLeftOut{0x0002, 0x0006};
inline constexpr StatementLocation SkippingAPathLeftOut{0x0002, 0x0007};
inline constexpr StatementLocation SkippingATitleLeftOut{0x0002, 0x0008};
}  // namespace config_stage

inline constexpr int MaxAreas = 100;
inline constexpr std::uint16_t MaxListingPathLength = 255;
inline constexpr std::uint16_t MaxAreaTitleLength = 80;

/// The areas of the configuration, in the order of the file. Filled once by
/// ReadAreaConfig, then only read. Entry i of the configuration is index i - 1.
struct AreaTable {
  ByteString<MaxListingPathLength> listingPath[MaxAreas];
  ByteString<MaxAreaTitleLength> areaTitle[MaxAreas];
  std::int16_t areaCount = 0;
  std::uint64_t areasLeftOut = 0;  // pairs after the hundredth, counted but not kept
};

extern AreaTable areaTable;

/// The configuration file, opened by ReadAreaConfig and never closed.
extern TextFile configFile;

/// Reads "pcbfile.cfg" into the area table. When the file cannot be opened,
/// says "Config File Not Found!" and ends the program with code 0. Says so
/// when the file names more areas than the table holds.
void ReadAreaConfig();

/// Repeats that notice, if there was one, where it stays visible at the end
/// of the run: right before the closing lines.
void ReportAreasLeftOut();

}  // namespace quill
