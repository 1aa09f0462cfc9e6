#include "runtime/posix/dos_name.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/board_fixture.h"

namespace quill {
namespace {

class DosName : public testing::BoardTest {};

TEST_F(DosName, BackslashesAndAnyCaseFindTheOneEntryThatMatches) {
  board_.Write("areas/comm.lst", "");
  board_.Write("areas/Sub Dir/Files.TXT", "");
  board_.Write("twins/a.lst", "");
  board_.Write("twins/A.LST", "");
  struct Case {
    const char* name;
    const char* resolved;  // nullptr: no DOS reading
  };
  const Case cases[] = {
      {"AREAS\\COMM.LST", "areas/comm.lst"},
      {"areas/COMM.lst", "areas/comm.lst"},
      {"\\\\AREAS\\\\SUB DIR\\files.txt", nullptr},  // from the root: not this board
      {"AREAS\\\\SUB DIR\\files.txt", "areas/Sub Dir/Files.TXT"},
      {".\\AREAS\\..\\AREAS\\COMM.LST", "./areas/../areas/comm.lst"},
      {"TWINS\\A.LST", nullptr},  // two entries match: which one is meant cannot be told
      {"twins\\B.LST", nullptr},
      {"AREAS\\COMM.LST\\X", nullptr},
      {"C:\\AREAS\\COMM.LST", nullptr},
      {"c:comm.lst", nullptr},
  };
  for (const Case& c : cases) {
    char resolved[80] = {};
    const bool found = ResolveDosName(c.name, resolved, sizeof resolved);
    EXPECT_EQ(found, c.resolved != nullptr) << c.name;
    if (found && c.resolved != nullptr) {
      EXPECT_STREQ(resolved, c.resolved) << c.name;
    }
  }
  EXPECT_TRUE(HasDriveLetter("C:\\X"));
  EXPECT_TRUE(HasDriveLetter("z:"));
  EXPECT_FALSE(HasDriveLetter("CC:\\X"));
  EXPECT_FALSE(HasDriveLetter(":x"));
}

TEST_F(DosName, ANameLongerThanItsRoomHasNoReading) {
  board_.Write("areas/comm.lst", "");
  char resolved[10] = {};
  EXPECT_FALSE(ResolveDosName("AREAS\\COMM.LST", resolved, sizeof resolved));
}

}  // namespace
}  // namespace quill
