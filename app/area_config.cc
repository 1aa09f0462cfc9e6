#include "app/area_config.h"

#include <cstdio>

#include "runtime/console.h"
#include "runtime/fatal_stop.h"

namespace quill {

AreaTable areaTable;
TextFile configFile;

namespace {

constexpr std::uint8_t BlinkingLightRed = 140;
constexpr std::uint8_t LightRed = 12;

// "pcbfile.cfg names N more area(s) than the 100 it can hold; they were left
// out." in light red.
void ShowAreasLeftOut() {
  char count[24];
  std::snprintf(count, sizeof count, "%llu",
                static_cast<unsigned long long>(areaTable.areasLeftOut));
  const bool singleArea = areaTable.areasLeftOut == 1;
  SetTextColor(LightRed);
  WriteLine(console,
            {"pcbfile.cfg names ", count, singleArea ? " more area" : " more areas",
             " than the 100 it can hold; ", singleArea ? "it was" : "they were", " left out."});
  CheckIo(config_stage::ShowingTheAreasLeftOut);
  RestoreNormalAttribute();
}

// The table is full: the pairs after the hundredth are counted, so that the
// sysop hears how many areas the list goes without. (A 64-bit count: every
// pair takes at least one byte of the file.)
void CountAreasLeftOut() {
  std::uint8_t ignored[1];
  std::uint16_t length = 0;
  for (;;) {
    // One check for the end test, however the loop leaves.
    const bool atEnd = AtEndOfText(configFile);
    CheckIo(config_stage::CountingTheAreasLeftOut);
    if (atEnd) break;
    ++areaTable.areasLeftOut;
    ReadLine(configFile, ignored, length, 0);
    CheckIo(config_stage::SkippingAPathLeftOut);
    ReadLine(configFile, ignored, length, 0);
    CheckIo(config_stage::SkippingATitleLeftOut);
  }
  if (areaTable.areasLeftOut > 0) ShowAreasLeftOut();
}

}  // namespace

void ReadAreaConfig() {
  areaTable.areaCount = 0;
  areaTable.areasLeftOut = 0;
  OpenRead(configFile, "pcbfile.cfg");
  if (TakeIoResult() != DosError::None) {
    ClearWindow();
    SetTextColor(BlinkingLightRed);
    WriteLine(console, "Config File Not Found!");
    CheckIo(config_stage::ShowingConfigFileNotFound);
    RestoreNormalAttribute();
    EndProgram(0);
  }
  for (;;) {
    // One check for the end test, however the loop leaves.
    const bool atEnd = AtEndOfText(configFile);
    CheckIo(config_stage::ReadingTheConfiguration);
    if (atEnd) return;
    if (areaTable.areaCount == MaxAreas) {
      CountAreasLeftOut();
      return;
    }
    const int entry = areaTable.areaCount++;
    ReadLine(configFile, areaTable.listingPath[entry]);
    CheckIo(config_stage::ReadingAListingPath);
    ReadLine(configFile, areaTable.areaTitle[entry]);
    CheckIo(config_stage::ReadingAnAreaTitle);
  }
}

void ReportAreasLeftOut() {
  if (areaTable.areasLeftOut > 0) ShowAreasLeftOut();
}

}  // namespace quill
