#include "app/master_list.h"

#include "app/area_config.h"
#include "runtime/console.h"
#include "runtime/fatal_stop.h"

namespace quill {

TextFile masterList;
TextFile listingFile;

namespace {

constexpr std::uint8_t White = 15;
constexpr const char* AreaHeading = "File Area: ";

// A listing that is the list itself, under any name or link, would copy its
// own growing end into itself until the disk is full.
void RefuseListingThatIsTheList() {
  if (MayBeSameFile(listingFile, masterList)) SetIoError(DosError::AccessDenied);
}

// The list is decided on as the file really opened, whatever the name led
// to by the time of the open: one that is (or, where a look fails, may be)
// an input of the run (a listing, the configuration, standard input where an
// area reads it, or standard output) is refused before a byte of it is cut
// or written, and the input stays as it is.
void RefuseListThatIsAnInput() {
  // A file that the open made is nobody's input yet. (A listing that names
  // it is refused when its turn comes, after the areas before it.)
  if (masterList.createdByOpen) return;
  bool mayBeAnInput = MayBeSameFile(masterList, configFile) || MayBeStandardOutput(masterList);
  // Each listing as its open will read it; an empty name is standard input.
  for (int entry = 0; entry < areaTable.areaCount && !mayBeAnInput; ++entry) {
    mayBeAnInput = MayBeNamedFile(masterList, areaTable.listingPath[entry].View());
  }
  if (mayBeAnInput) SetIoError(DosError::AccessDenied);
}

}  // namespace

void WriteMasterList() {
  using namespace list_stage;
  OpenWrite(masterList, ListName);
  CheckIo(OpeningTheList);
  RefuseListThatIsAnInput();
  CheckIo(RefusingAListThatIsAnInput);
  CutText(masterList);
  CheckIo(CuttingTheList);
  const int lastArea = areaTable.areaCount;
  for (int entry = 0; entry < lastArea; ++entry) {
    const auto& path = areaTable.listingPath[entry];
    OpenRead(listingFile, path.View());
    CheckIo(OpeningAListing);
    RefuseListingThatIsTheList();
    CheckIo(RefusingAListingThatIsTheList);
    SetTextColor(White);
    WriteLine(console, {"Adding ", path.View(), " to ", ListName});
    CheckIo(ShowingTheAddingLine);
    WriteLine(masterList, {AreaHeading, areaTable.areaTitle[entry].View()});
    CheckIo(WritingTheHeading);
    WriteLine(masterList, "");
    CheckIo(WritingTheEmptyLine);
    for (;;) {
      // One check for the end test, however the loop leaves.
      const bool atEnd = AtEndOfText(listingFile);
      CheckIo(ReadingAListing);
      if (atEnd) break;
      CopyTextRun(listingFile, masterList);
      CheckIo(WritingTheList);
    }
    CloseText(listingFile);
    CheckIo(ClosingAListing);
  }
  CloseText(masterList);
  CheckIo(ClosingTheList);
}

}  // namespace quill
