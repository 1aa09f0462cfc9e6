#include "runtime/posix/dos_name.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/posix/directory_names.h"
#include "tests/support/board_fixture.h"

namespace quill {
namespace {

class DosName : public testing::BoardTest {};

TEST_F(DosName, BackslashesAndAnyCaseFindTheOneEntryThatMatches) {
  board_.Write("areas/comm.lst", "");
  board_.Write("areas/Sub Dir/Files.TXT", "");
  board_.Write("twins/a.lst", "");
  board_.Write("twins/A.LST", "");
  board_.Write("a.lst", "");
  using enum NameLook;
  struct Case {
    const char* name;
    NameLook look;
    const char* resolved;  // when found
  };
  const Case cases[] = {
      {"AREAS\\COMM.LST", Found, "areas/comm.lst"},
      {"areas/COMM.lst", Found, "areas/comm.lst"},
      {"\\\\AREAS\\\\SUB DIR\\files.txt", PathMissing, nullptr},  // from the root: not this board
      {"AREAS\\\\SUB DIR\\files.txt", Found, "areas/Sub Dir/Files.TXT"},
      {".\\AREAS\\..\\AREAS\\COMM.LST", Found, "./areas/../areas/comm.lst"},
      // Two entries match: which one is meant cannot be told.
      {"TWINS\\A.LST", FileMissing, nullptr},
      {"twins\\B.LST", FileMissing, nullptr},
      {"NODIR\\X.LST", PathMissing, nullptr},
      {"AREAS\\COMM.LST\\X", PathMissing, nullptr},  // a file where a directory should be
      {"A.LST\\X", PathMissing, nullptr},
      {"C:\\AREAS\\COMM.LST", PathMissing, nullptr},
      {"c:comm.lst", PathMissing, nullptr},
  };
  // Twice: the second time each directory answers from the names kept
  // when it was read.
  for (const char* pass : {"read", "kept"}) {
    for (const Case& c : cases) {
      char resolved[80] = {};
      const DosNameResult result = ResolveDosName(c.name, resolved, sizeof resolved);
      EXPECT_EQ(result.look, c.look) << c.name << " (" << pass << ")";
      if (result.look == Found && c.resolved != nullptr) {
        EXPECT_STREQ(resolved, c.resolved) << c.name << " (" << pass << ")";
      }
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
  EXPECT_EQ(ResolveDosName("AREAS\\COMM.LST", resolved, sizeof resolved).look,
            NameLook::PathMissing);
}

// A directory that cannot be read tells nothing of what it holds: the look
// failed, and says why (here: no descriptor left to read it with).
TEST_F(DosName, ADirectoryThatCannotBeReadIsNoAnswer) {
  board_.Write("areas/comm.lst", "");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  struct rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  char resolved[80] = {};
  const DosNameResult result = ResolveDosName("AREAS/COMM.LST", resolved, sizeof resolved);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(result.look, NameLook::Failed);
  EXPECT_EQ(result.lookErrno, EMFILE);
}

// A directory's names are kept once read: the answer changes with the
// directory, however it changed (here its times are set apart, as a change
// of its entries sets them), and after a file the program made.
TEST_F(DosName, ADirectoryThatChangedIsReadAgain) {
  board_.Write("areas/comm.lst", "");
  char resolved[80] = {};
  EXPECT_EQ(ResolveDosName("AREAS\\NEW.LST", resolved, sizeof resolved).look,
            NameLook::FileMissing);
  board_.Write("areas/new.lst", "");
  const struct timespec apart[2] = {{1, 0}, {1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "areas", apart, 0), 0);
  EXPECT_EQ(ResolveDosName("AREAS\\NEW.LST", resolved, sizeof resolved).look, NameLook::Found);
  EXPECT_STREQ(resolved, "areas/new.lst");
  // The same times as before: only the program's own forgetting tells.
  ASSERT_EQ(unlink("areas/new.lst"), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, "areas", apart, 0), 0);
  ForgetDirectoryNames();
  EXPECT_EQ(ResolveDosName("AREAS\\NEW.LST", resolved, sizeof resolved).look,
            NameLook::FileMissing);
}

// The names kept are each their own directory's: among many directories,
// every other one holding a name that the rest lack, a look in one that
// lacks it finds nothing, however the kept names of the others lie in the
// index, read afresh or answered from what was kept.
TEST_F(DosName, ANameKeptForOneDirectoryNeverAnswersForAnother) {
  constexpr int Directories = 200;
  for (int i = 0; i < Directories; ++i) {
    const std::string directory = "d" + std::to_string(i) + "/";
    for (int pad = 0; pad < 5; ++pad) board_.Write(directory + "pad" + std::to_string(pad), "");
    if (i % 2 == 0) board_.Write(directory + "f.lst", "");
  }
  for (const char* pass : {"read", "kept"}) {
    for (int i = 0; i < Directories; ++i) {
      const std::string name = "D" + std::to_string(i) + "\\F.LST";
      char resolved[80] = {};
      EXPECT_EQ(ResolveDosName(name.c_str(), resolved, sizeof resolved).look,
                i % 2 == 0 ? NameLook::Found : NameLook::FileMissing)
          << name << " (" << pass << ")";
    }
  }
}

}  // namespace
}  // namespace quill
