#include "app/master_list.h"

#include "app/area_config.h"
#include "runtime/console.h"
#include "runtime/fatal_stop.h"

namespace quill {

namespace {

// The unit that this file's checked statements report.
constexpr SourceUnit unit{0x0003};

}  // namespace

TextFile masterList;
TextFile listingFile;

namespace {

constexpr std::uint8_t White = 15;
constexpr const char* ListName = "pcbfiles.lst";

// A listing that is the list itself, under any name or link, would copy its
// own growing end into itself until the disk is full.
void RefuseListingThatIsTheList() {
  if (IsSameFile(listingFile, masterList)) SetIoError(DosError::AccessDenied);
}

// A "pcbfiles.lst" that already is a listing (a link to one, or a hard link)
// would be cut to nothing before any check could see it: refuse it before it
// is touched, and the listing stays as it is.
void RefuseListThatIsAListing() {
  FileIdentity list;
  // No list yet: there is nothing to cut.
  if (!IdentifyName(ListName, NameReading::Exact, list)) return;
  for (int entry = 0; entry < areaTable.areaCount; ++entry) {
    FileIdentity listing;
    if (IdentifyName(areaTable.listingPath[entry].View(), NameReading::AsListing, listing) &&
        listing == list) {
      SetIoError(DosError::AccessDenied);
      return;
    }
  }
}

}  // namespace

void WriteMasterList() {
  RefuseListThatIsAListing();
  CheckIo(unit);
  CreateWrite(masterList, ListName);
  CheckIo(unit);
  const int lastArea = areaTable.areaCount;
  for (int entry = 0; entry < lastArea; ++entry) {
    const auto& path = areaTable.listingPath[entry];
    OpenRead(listingFile, path.View());
    RefuseListingThatIsTheList();
    CheckIo(unit);
    SetTextColor(White);
    WriteLine(console, {"Adding ", path.View(), " to pcbfiles.lst"});
    CheckIo(unit);
    WriteLine(masterList, {"File Area: ", areaTable.areaTitle[entry].View()});
    CheckIo(unit);
    WriteLine(masterList, "");
    CheckIo(unit);
    while (!AtEndOfText(listingFile)) {
      CheckIo(unit);  // the listing's read
      CopyTextRun(listingFile, masterList);
      CheckIo(unit);  // the list's write
    }
    CheckIo(unit);
    CloseText(listingFile);
    CheckIo(unit);
  }
  CloseText(masterList);
  CheckIo(unit);
}

}  // namespace quill
