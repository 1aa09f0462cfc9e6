/*
 * Runs WriteMasterList on small boards and compares the bytes of "pcbfiles.lst", the console rows
 * and the pending I/O result. The areas go straight into the global table through SetAreas, which
 * has to come before the call, so no configuration is read here. Runs that succeed stay in the
 * test's process. A refused or failed open ends the program through CheckIo, so those runs happen
 * in a child process, and the parent then reads the transcript and the list the child left on
 * disk.
 */
#include "app/master_list.h"

#include <gtest/gtest.h>

#include "tests/support/linux_only.h"
#if QUILL_LINUX_TESTS  // Linux only: descriptors, links, death tests that see the test's files
#include <fcntl.h>
#include <unistd.h>
#endif

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/area_config.h"
#include "runtime/dos_error.h"
#include "tests/support/board_files.h"
#include "tests/support/board_fixture.h"
#include "tests/support/dos_error_printer.h"

namespace quill {
namespace {

using testing::AreaList;

// Replaces the table's contents; areas may hold at most MaxAreas entries, the size of the arrays.
// The count serves as the index of the row being filled and rises only after both columns are set.
void SetAreas(const AreaList& areas) {
  areaTable.areaCount = 0;
  for (const auto& [path, title] : areas) {
    areaTable.listingPath[areaTable.areaCount].Assign(ByteView(path));
    areaTable.areaTitle[areaTable.areaCount].Assign(ByteView(title));
    ++areaTable.areaCount;
  }
}

using testing::AllBytesButEndOfText;
using testing::Heading;

struct ListingCase {
  const char* name;
  std::string listing;
  std::string copied;
};

// Test names carry the case; its bytes need no printing.
void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

class MasterListCopy : public testing::BoardTest,
                       public ::testing::WithParamInterface<ListingCase> {};

TEST_P(MasterListCopy, CopiesTheListingUpToItsEndOfText) {
  board_.Write("a.lst", GetParam().listing);
  SetAreas({{"a.lst", "Area A"}});
  WriteMasterList();
  EXPECT_EQ(pendingIoResult, DosError::None);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Area A") + GetParam().copied);
  EXPECT_EQ(ScreenRow(1), "Adding a.lst to pcbfiles.lst");
  // Cells count from zero while ScreenRow counts from one, so this is the first character of the
  // same line; 15 is the white set before it is written.
  EXPECT_EQ(consoleState.screen.cells[0][0].attribute, 15);
}

// The case with a NUL gives its length, 9, because a plain literal would end at the NUL.
// ManyBlocks has 128 * 40 + 7 = 5127 bytes before its 0x1A, so the copy has to end inside a block
// after many full ones.
INSTANTIATE_TEST_SUITE_P(
    Listings, MasterListCopy,
    ::testing::Values(ListingCase{"Lines", "x\r\ny\r\n", "x\r\ny\r\n"},
                      ListingCase{"Empty", "", ""},
                      ListingCase{"EndOfTextFirst",
                                  "\x1a"
                                  "abc",
                                  ""},
                      ListingCase{"EndOfTextInside",
                                  "ab\x1a"
                                  "cd",
                                  "ab"},
                      ListingCase{"RunOfEndOfText", "ab\r\n\x1a\x1a\x1a\r\n", "ab\r\n"},
                      ListingCase{"MixedLineEndsAndNul", std::string("a\nb\rc\r\n\0d", 9),
                                  std::string("a\nb\rc\r\n\0d", 9)},
                      ListingCase{"EveryCodePage437Byte",
                                  AllBytesButEndOfText() + AllBytesButEndOfText(),
                                  AllBytesButEndOfText() + AllBytesButEndOfText()},
                      ListingCase{"ManyBlocks", std::string(128 * 40 + 7, 'm') + "\x1a",
                                  std::string(128 * 40 + 7, 'm')}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

class MasterList : public testing::BoardTest {};

TEST_F(MasterList, NoAreasGiveAnEmptyListAndNoConsoleLine) {
  board_.Write("pcbfiles.lst", "old contents");
  SetAreas({});
  WriteMasterList();
  EXPECT_EQ(pendingIoResult, DosError::None);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), "");
  EXPECT_EQ(ScreenRow(1), "");
}

// The old list is longer than the new one, so a missing cut would leave a tail of 'o'. "one.lst"
// ends without a line end, and the next heading follows its 'z' directly. Naming it again as the
// third area shows that a listing is closed and then read from its start.
TEST_F(MasterList, AreasFollowInOrderWithNothingAddedBetween) {
  board_.Write("pcbfiles.lst", std::string(5000, 'o'));
  board_.Write("one.lst", "first\r\nz");
  board_.Write("sub/two.lst", "second\r\n");
  SetAreas({{"one.lst", "One"}, {"sub/two.lst", "Two"}, {"one.lst", ""}});
  WriteMasterList();
  EXPECT_EQ(pendingIoResult, DosError::None);
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            "File Area: One\r\n\r\nfirst\r\nzFile Area: Two\r\n\r\nsecond\r\n"
            "File Area: \r\n\r\nfirst\r\nz");
  EXPECT_EQ(ScreenRow(1), "Adding one.lst to pcbfiles.lst");
  EXPECT_EQ(ScreenRow(2), "Adding sub/two.lst to pcbfiles.lst");
  EXPECT_EQ(ScreenRow(3), "Adding one.lst to pcbfiles.lst");
}

// Nearly every block of a listing is full, and its first 0x1A may be at any
// place in one; the bytes around it are every other value.
TEST_F(MasterList, AnEndOfTextAtAnyPlaceOfAFullBlockEndsTheCopyThere) {
  // The last place, 127, takes bytes 127 to 254, so this string must hold at least 255 bytes for
  // every second block to be full.
  const std::string others = AllBytesButEndOfText();
  const std::string firstBlock = others.substr(0, 128);
  SetAreas({{"a.lst", "Area A"}});
  for (std::size_t place = 0; place < 128; ++place) {
    std::string secondBlock = others.substr(place, 128);
    secondBlock[place] = '\x1a';
    // Taken before the append below, which lengthens secondBlock itself. Place 0 gives an empty
    // string, so the copy then ends with the first block.
    const std::string copied = secondBlock.substr(0, place);
    board_.Write("a.lst", firstBlock + secondBlock.append(others));
    WriteMasterList();
    ASSERT_EQ(pendingIoResult, DosError::None) << place;
    EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Area A").append(firstBlock).append(copied))
        << place;
  }
}

// The name is 75 + 4 = 79 characters and the path 79 + 34 = 113, which the table keeps whole. The
// console line has 7 + 113 + 16 = 136 characters and wraps after 80, leaving 56 for the second
// row.
TEST_F(MasterList, APathOver79CharactersOpensItsFirst79AndShowsTheWholePath) {
  const std::string name79 = std::string(75, 'n') + ".lst";
  const std::string path = name79 + "-and-more-that-no-file-system-sees";
  board_.Write(name79, "found");
  SetAreas({{path, "Long"}});
  WriteMasterList();
  EXPECT_EQ(pendingIoResult, DosError::None);
  EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Long") + "found");
  const std::string line = "Adding " + path + " to pcbfiles.lst";
  EXPECT_EQ(ScreenRow(1), line.substr(0, 80));
  EXPECT_EQ(ScreenRow(2), line.substr(80));
}

#if QUILL_LINUX_TESTS  // Linux only: standard input by descriptor, links, death tests (fork)
TEST_F(MasterList, AnEmptyPathReadsStandardInputAndLeavesItOpen) {
  board_.Write("stdin",
               "piped\r\nlines\x1a"
               "after");
  // Keeps the real standard input, which is put back before the list is compared.
  const int saved = dup(STDIN_FILENO);
  const int input = open("stdin", O_RDONLY);
  ASSERT_GE(input, 0);
  ASSERT_EQ(dup2(input, STDIN_FILENO), STDIN_FILENO);
  close(input);
  // A name whose first byte is NUL is empty too.
  SetAreas({{"", ""}, {std::string("\0tail", 5), "Again"}, {"", "At the end"}});
  WriteMasterList();
  EXPECT_EQ(pendingIoResult, DosError::None);
  // CloseText runs after each area, also on standard input; had it closed the descriptor, the
  // later areas could not read on.
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input stays open";
  dup2(saved, STDIN_FILENO);
  close(saved);
  // The second area goes on after the 0x1A that ended the first.
  EXPECT_EQ(board_.Read("pcbfiles.lst"),
            Heading("") + "piped\r\nlines" + Heading("Again") + "after" + Heading("At the end"));
  EXPECT_EQ(ScreenRow(1), "Adding  to pcbfiles.lst");
  // The open takes this name as empty, but the console line shows all five bytes, NUL included: 7
  // + 5 + 16 = 28.
  EXPECT_EQ(ScreenRow(2), std::string("Adding \0tail to pcbfiles.lst", 28));
}

// The exit code is the DOS error number. In the last three cases the open has just created the
// list, so the check before the cut lets it pass, and the listing is refused at its own turn,
// after the good area has been copied.
TEST_F(MasterList, AListingThatCannotBeOpenedStopsBeforeItsAddingLine) {
  struct Case {
    const char* name;
    std::string path;
    int exitCode;
  };
  const Case cases[] = {
      {"missing file", "missing.lst", ErrorNumber(DosError::FileNotFound)},
      {"missing directory", "nodir/x.lst", ErrorNumber(DosError::PathNotFound)},
      {"directory", "adir", ErrorNumber(DosError::AccessDenied)},
      {"the list itself", "pcbfiles.lst", ErrorNumber(DosError::AccessDenied)},
      {"the list by another name", "./pcbfiles.lst", ErrorNumber(DosError::AccessDenied)},
      {"a link to the list", "link.lst", ErrorNumber(DosError::AccessDenied)},
  };
  board_.Write("good.lst", "good\r\n");
  board_.Write("adir/placeholder", "");
  ASSERT_EQ(symlink("pcbfiles.lst", "link.lst"), 0);
  for (const Case& c : cases) {
    // With no list yet, a listing that is the list is found only as it opens.
    unlink("pcbfiles.lst");
    EXPECT_EXIT(
        {
          TranscriptInto("screen");
          SetAreas({{"good.lst", "Good"}, {c.path, "Bad"}, {"good.lst", "Never"}});
          WriteMasterList();
        },
        ::testing::ExitedWithCode(c.exitCode), "")
        << c.name;
    EXPECT_EQ(board_.Read("screen"), "Adding good.lst to pcbfiles.lst\n") << c.name;
    // The stop comes before the list's own CloseText, yet the first area must be on disk in full.
    EXPECT_EQ(board_.Read("pcbfiles.lst"), Heading("Good") + "good\r\n") << c.name;
  }
}

// Here the list exists beforehand, so every listing name is compared with it before the cut. No
// "good.lst" is written: AccessDenied instead of FileNotFound, with an empty transcript, shows
// that the refusal comes before the first listing is opened.
TEST_F(MasterList, AnExistingListThatIsAListingIsRefusedAndNothingChanges) {
  struct Case {
    const char* name;
    const char* listingPath;
    bool hardLink;
  };
  const Case cases[] = {
      {"symbolic link", "a.lst", false},
      {"hard link", "a.lst", true},
      {"link found under another name", "./sub/../a.lst", false},
      {"the list named as a listing", "pcbfiles.lst", false},
  };
  for (const Case& c : cases) {
    // The links of the case before must go first: link and symlink fail on a name that exists, and
    // the last case needs a plain file rather than a way into "a.lst".
    unlink("pcbfiles.lst");
    board_.Write("a.lst", "keep me\r\n");
    // Creates the directory "sub", without which "./sub/../a.lst" leads nowhere.
    board_.Write("sub/placeholder", "");
    if (std::string(c.listingPath) == "pcbfiles.lst") {
      board_.Write("pcbfiles.lst", "old list");
    } else {
      ASSERT_EQ(c.hardLink ? link("a.lst", "pcbfiles.lst") : symlink("a.lst", "pcbfiles.lst"), 0);
    }
    EXPECT_EXIT(
        {
          TranscriptInto("screen");
          SetAreas({{"good.lst", "Good"}, {c.listingPath, "Linked"}});
          WriteMasterList();
        },
        ::testing::ExitedWithCode(ErrorNumber(DosError::AccessDenied)), "")
        << c.name;
    EXPECT_EQ(board_.Read("screen"), "") << c.name;
    EXPECT_EQ(board_.Read("a.lst"), "keep me\r\n") << c.name;
  }
  // Holds for the last case, whose list is a file of its own and must not have been cut.
  EXPECT_EQ(board_.Read("pcbfiles.lst"), "old list");
}

// A link alone is no ground for refusal, only a target that is an input of the run. The target is
// cut like any old list, so "old" is gone.
TEST_F(MasterList, AListLinkedToAnyOtherFileIsWrittenThroughTheLink) {
  board_.Write("a.lst", "x\r\n");
  board_.Write("downloads/index.txt", "old");
  ASSERT_EQ(symlink("downloads/index.txt", "pcbfiles.lst"), 0);
  SetAreas({{"a.lst", "A"}});
  WriteMasterList();
  EXPECT_EQ(pendingIoResult, DosError::None);
  EXPECT_EQ(board_.Read("downloads/index.txt"), Heading("A") + "x\r\n");
}
#endif

}  // namespace
}  // namespace quill
