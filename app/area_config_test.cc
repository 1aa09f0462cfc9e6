/*
 * Checks how ReadAreaConfig turns the bytes of "pcbfile.cfg" into the global area table, and what
 * it says on the console. The tests that stay in the process write the file, call ReadAreaConfig
 * and look at the table and the first screen row; the call sets both counts back to zero, so no
 * count carries over between tests. A file that cannot be opened ends the program, so that path
 * runs in a child process and is judged by its exit code and a transcript on disk.
 */
#include "app/area_config.h"

#include <gtest/gtest.h>

#include "tests/support/linux_only.h"
#if QUILL_LINUX_TESTS  // Linux only: death tests that see the test's files (fork)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/board_files.h"
#include "tests/support/board_fixture.h"

namespace quill {
namespace {

using testing::AreaList;

// Stops at areaCount, since rows of an earlier read may still lie behind it. Comparing the whole
// list checks count, order and both columns at once.
AreaList TableEntries() {
  AreaList entries;
  for (int i = 0; i < areaTable.areaCount; ++i) {
    entries.emplace_back(areaTable.listingPath[i].Text(), areaTable.areaTitle[i].Text());
  }
  return entries;
}

struct ConfigCase {
  const char* name;
  std::string bytes;
  AreaList entries;
};

// Test names carry the case; its bytes need no printing.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class AreaConfig : public testing::BoardTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(AreaConfig, FillsTheAreaTableFromLinePairs) {
  board_.Write("pcbfile.cfg", GetParam().bytes);
  ReadAreaConfig();
  EXPECT_EQ(TableEntries(), GetParam().entries);
  EXPECT_EQ(ScreenRow(1), "") << "no message";
}

// A lone LF ends no line, so all 26 bytes become one path, and the title, read at the end of the
// file, is empty.
const std::string lfOnly = "a.lst\nArea A\nb.lst\nArea B\n";

// An entry is counted before its path is read, so any byte left after a full pair, even a bare
// line end, makes one more entry. Literals are split after \x1a where a hex digit follows, because
// the escape would otherwise take in that digit too.
INSTANTIATE_TEST_SUITE_P(
    Files, AreaConfig,
    ::testing::Values(
        ConfigCase{"Empty", "", {}},
        ConfigCase{"OnePair", "a.lst\r\nArea A\r\n", {{"a.lst", "Area A"}}},
        ConfigCase{"OddLineCountGivesAnEmptyTitle", "a\r\nA\r\nb\r\n", {{"a", "A"}, {"b", ""}}},
        ConfigCase{"LastLineWithoutLineEnd", "a\r\nA\r\nb\r\nB", {{"a", "A"}, {"b", "B"}}},
        ConfigCase{"LoneCrEndsALine", "a\rA\rb\rB", {{"a", "A"}, {"b", "B"}}},
        ConfigCase{"EndOfTextEndsTheConfiguration",
                   "a\r\nA\r\n\x1a"
                   "b\r\nB\r\n",
                   {{"a", "A"}}},
        ConfigCase{"EndOfTextInsideATitle",
                   "a\r\nAr\x1a"
                   "ea\r\nb\r\nB\r\n",
                   {{"a", "Ar"}}},
        ConfigCase{
            "EmptyLineAfterTheLastPairAddsAnEmptyEntry", "a\r\nA\r\n\r\n", {{"a", "A"}, {"", ""}}},
        ConfigCase{"EmptyLinesCount", "\r\nA\r\nb\r\n\r\n", {{"", "A"}, {"b", ""}}},
        ConfigCase{"PathKeeps255AndTheNextLineIsItsTitle",
                   std::string(300, 'p') + "\r\ntitle\r\n",
                   {{std::string(255, 'p'), "title"}}},
        // The rest of an overlong line is skipped up to a 0x1A too, which
        // then ends the configuration: the title is empty.
        ConfigCase{"EndOfTextInTheRestOfAnOverlongPath",
                   std::string(255, 'p') + std::string(10, 'q') + "\x1amore\r\nT\r\n",
                   {{std::string(255, 'p'), ""}}},
        ConfigCase{"TitleKeeps80",
                   "a\r\n" + std::string(90, 't') + "\r\nb\r\nB\r\n",
                   {{"a", std::string(80, 't')}, {"b", "B"}}},
        ConfigCase{"LfOnlyIsOneLine", lfOnly, {{lfOnly, ""}}},
        ConfigCase{"HighBytesStayAsTheyAre",
                   "\xc9\xcd.lst\r\n\xe1\x1b\x07\r\n",
                   {{"\xc9\xcd.lst", "\xe1\x1b\x07"}}}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

std::string Pairs(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    bytes += "area" + std::to_string(i) + ".lst\r\nArea " + std::to_string(i) + "\r\n";
  }
  return bytes;
}

class AreaConfigLimits : public testing::BoardTest {};

// After the hundredth pair the reader meets the end of the text before it compares the count with
// MaxAreas, so nothing is counted as left out.
TEST_F(AreaConfigLimits, AHundredPairsFillTheTableWithoutAWord) {
  board_.Write("pcbfile.cfg", Pairs(100));
  ReadAreaConfig();
  ASSERT_EQ(areaTable.areaCount, MaxAreas);
  EXPECT_EQ(areaTable.listingPath[99].Text(), "area100.lst");
  EXPECT_EQ(areaTable.areaTitle[99].Text(), "Area 100");
  EXPECT_EQ(ScreenRow(1), "");
}

// Three whole pairs and one path without a title lie beyond the table: 3 + 1 = 4, as a pair counts
// from its first line.
TEST_F(AreaConfigLimits, PairsBeyondAHundredAreLeftOutAndSaidSo) {
  board_.Write("pcbfile.cfg", Pairs(103) + "odd.lst\r\n");
  ReadAreaConfig();
  ASSERT_EQ(areaTable.areaCount, MaxAreas);
  EXPECT_EQ(areaTable.areaTitle[99].Text(), "Area 100");
  EXPECT_EQ(areaTable.areasLeftOut, 4);
  EXPECT_EQ(ScreenRow(1),
            "pcbfile.cfg names 4 more areas than the 100 it can hold; they were left out.");
  // The notice is written in light red, which must not colour later output.
  EXPECT_EQ(consoleState.screen.currentAttribute, consoleState.normalAttribute);
}

#if QUILL_LINUX_TESTS  // Linux only: the death test must see the files made before it (fork)
class AreaConfigMissing : public testing::BoardTest {};

// The child inherits the working directory, so chdir comes first and each case has a directory of
// its own.
TEST_F(AreaConfigMissing, AConfigurationThatCannotBeOpenedIsReportedAndEndsWithZero) {
  struct Case {
    const char* name;
    void (*prepare)(const testing::TempDir&);
  };
  const Case cases[] = {
      {"missing", [](const testing::TempDir&) {}},
      {"directory",
       [](const testing::TempDir& dir) { mkdir((dir / "pcbfile.cfg").c_str(), 0755); }},
      {"dangling link",
       [](const testing::TempDir& dir) {
         EXPECT_EQ(symlink("nowhere", (dir / "pcbfile.cfg").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    c.prepare(dir);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EXIT(
        {
          TranscriptInto("screen");
          WriteText(console, "earlier text");
          ReadAreaConfig();
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
    // The window is cleared before the message, yet the transcript keeps the earlier text and only
    // starts a new line.
    EXPECT_EQ(dir.Read("screen"), "earlier text\nConfig File Not Found!\n") << c.name;
  }
}
#endif

}  // namespace
}  // namespace quill
