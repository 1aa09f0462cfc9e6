/*
 * Drives text files end to end through real files on a test board: lines and byte runs read,
 * block-wise writing, name cutting, error numbers and file identity. Operations report through the
 * shared pendingIoResult rather than a return value, so a test looks at it directly or takes it
 * with TakeIoResult before going on. Content checks read the file back by name, which shows what
 * has reached the disk and not what still waits in a buffer. Cases with links or /dev/full are
 * built on Linux only.
 */
#include "runtime/text_file.h"
#include "runtime/text_file_internal.h"

#include <gtest/gtest.h>

#include "tests/support/linux_only.h"
#if QUILL_LINUX_TESTS  // Linux only: links, directories and /dev/full made by the tests
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/board_fixture.h"
#include "tests/support/dos_error_printer.h"

namespace quill {
namespace {

// Holds one reusable file_ and the helpers that open, read and create files under names relative
// to the board. A test may leave file_ open, because TearDown closes it; a second TextFile that a
// test declares itself is closed by that test.
class TextFileTest : public testing::BoardTest {
 protected:
  void TearDown() override {
    if (file_.mode != FileMode::Closed) {
      // An error left pending by the test would stop the close, so it is dropped first.
      pendingIoResult = DosError::None;
      CloseText(file_);
    }
    BoardTest::TearDown();
  }

  // Every line, read as the configuration is read: ReadLine while the text goes on.
  std::vector<std::string> ReadAllLines(const std::string& bytes, std::uint16_t maxLength) {
    board_.Write("input", bytes);
    OpenRead(file_, "input");
    EXPECT_EQ(pendingIoResult, DosError::None);
    std::vector<std::string> lines;
    // AtEndOfText is also true when an error is pending, hence the check for None after the loop.
    // The bound of 100 lines ends the loop if a reader makes no progress, so that the case fails
    // instead of hanging.
    while (!AtEndOfText(file_) && lines.size() < 100) {
      ByteString<255> line;
      ReadLine(file_, line, maxLength);
      lines.emplace_back(line.Text());
    }
    EXPECT_EQ(pendingIoResult, DosError::None);
    return lines;
  }

  // Taking the result also clears it, so several failing opens can follow one another in a test
  // without the first error stopping the next.
  DosError OpenReadError(const std::string& name) {
    OpenRead(file_, ByteView(name));
    return TakeIoResult();
  }
  DosError OpenWriteError(const std::string& name) {
    OpenWrite(file_, ByteView(name));
    return TakeIoResult();
  }
  // The list's open, as the program makes it once the guards have looked.
  static void CreateForWriting(TextFile& file, const std::string& name) {
    // Opening and cutting are separate calls, and both are needed here for a file that starts
    // empty.
    OpenWrite(file, ByteView(name));
    CutText(file);
  }
  // The next line of `file_`, as far as it goes.
  std::string NextLine() {
    // On an error the line comes back empty, since ReadLine sets the length to 0 before it looks
    // at pendingIoResult.
    ByteString<255> line;
    ReadLine(file_, line);
    return std::string(line.Text());
  }

  TextFile file_;
};

// One input and the lines it must give; maxLength is the number of bytes kept of each line, not
// the number read.
struct LineCase {
  const char* name;
  std::string bytes;
  std::uint16_t maxLength;
  std::vector<std::string> lines;
};

// Test names carry the case; its bytes need no printing.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class ReadLineCases : public TextFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineCases, SplitLinesAndStopAtTheEndOfText) {
  EXPECT_EQ(ReadAllLines(GetParam().bytes, GetParam().maxLength), GetParam().lines);
}

// In CrCrLfIsTwoLines the first CR ends "a"; the byte after it is another CR, not LF, so it stays
// and ends an empty second line. CrLfAcrossTheBufferEdge puts 127 bytes and the CR into one
// 128-byte block, so the LF is only found after a refill. In CutAtMaximum the bytes past the third
// are consumed but not stored, so the next line starts at "xy". Literals are split after \x1a
// because a following a, b or c would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadLineCases,
    ::testing::Values(LineCase{"CrLf", "a.lst\r\nArea A\r\n", 255, {"a.lst", "Area A"}},
                      LineCase{"LoneCrAndNoLastLineEnd", "a\rb", 255, {"a", "b"}},
                      LineCase{"LoneLfIsAnOrdinaryByte", "a\nb\r\n", 255, {"a\nb"}},
                      LineCase{"CrCrLfIsTwoLines", "a\r\r\nb", 255, {"a", "", "b"}},
                      LineCase{"EmptyLines", "\r\n\r\n", 255, {"", ""}},
                      LineCase{"Empty", "", 255, {}},
                      LineCase{"EndOfTextFirst",
                               "\x1a"
                               "a\r\n",
                               255,
                               {}},
                      LineCase{"EndOfTextAfterLastLineEnd",
                               "a\r\n\x1a"
                               "b\r\n",
                               255,
                               {"a"}},
                      LineCase{"EndOfTextInsideALine",
                               "ab\x1a"
                               "cd\r\nef",
                               255,
                               {"ab"}},
                      LineCase{"EndOfTextAfterCrStaysUnread", "ab\r\x1a\n", 255, {"ab"}},
                      LineCase{"CutAtMaximum", "abcdef\r\nxy\r\n", 3, {"abc", "xy"}},
                      LineCase{"CutLineSkipsUpToEndOfText", "abcdef\x1a", 3, {"abc"}},
                      LineCase{"LongLineKeeps255",
                               std::string(300, 'p') + "\r\ntitle",
                               255,
                               {std::string(255, 'p'), "title"}},
                      LineCase{"CrLfAcrossTheBufferEdge",
                               std::string(127, 'x') + "\r\nnext",
                               255,
                               {std::string(127, 'x'), "next"}},
                      LineCase{"EndOfTextAtTheBufferEdge",
                               std::string(128, 'x') + "\x1a",
                               255,
                               {std::string(128, 'x')}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Three rounds of 255 byte values make 765 bytes, five full blocks and 125 more, so runs must go
// on across refills and the close must write the remainder. The bytes after the 0x1A must not
// appear in the copy.
TEST_F(TextFileTest, RunsCopyEveryByteButEndOfTextUnchanged) {
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) {
      if (b != 0x1A) bytes += static_cast<char>(b);
    }
  }
  board_.Write("all", bytes +
                          "\x1a"
                          "after");
  OpenRead(file_, "all");
  TextFile copy;
  CreateForWriting(copy, "copy");
  while (!AtEndOfText(file_)) CopyTextRun(file_, copy);
  CloseText(copy);
  EXPECT_EQ(pendingIoResult, DosError::None);
  EXPECT_EQ(board_.Read("copy"), bytes);
  // The end test consumes nothing: the 0x1A is still the next byte.
  ASSERT_LT(file_.position, file_.filled);
  EXPECT_EQ(file_.buffer[file_.position], EndOfTextByte);
}

// The 128th byte fills the buffer and is written out at once, not when the next byte comes. The
// line adds 11 + 1 + 2 = 14 bytes and the last text 200, so 214 follow the first block: one more
// block reaches the disk, 256 bytes in all, and 86 wait for the close.
TEST_F(TextFileTest, DiskOutputArrivesIn128ByteBlocksAndTheRestAtClose) {
  CreateForWriting(file_, "out");
  ASSERT_EQ(pendingIoResult, DosError::None);
  for (int i = 0; i < 127; ++i) WriteText(file_, "a");
  EXPECT_EQ(board_.Read("out").size(), 0u);
  WriteText(file_, "b");
  EXPECT_EQ(board_.Read("out").size(), 128u);
  WriteLine(file_, {"File Area: ", "x"});
  WriteText(file_, ByteView(std::string(200, 'c')));
  EXPECT_EQ(board_.Read("out").size(), 256u);
  CloseText(file_);
  EXPECT_EQ(pendingIoResult, DosError::None);
  EXPECT_EQ(board_.Read("out"),
            std::string(127, 'a') + "bFile Area: x\r\n" + std::string(200, 'c'));
}

TEST_F(TextFileTest, AnExistingFileOpenedAndCutIsReplaced) {
  // The old content is far longer than the five new bytes, so any of it that survived would show
  // in the final comparison.
  board_.Write("out", std::string(1000, 'o'));
  CreateForWriting(file_, "out");
  WriteLine(file_, "new");
  CloseText(file_);
  EXPECT_EQ(pendingIoResult, DosError::None);
  EXPECT_EQ(board_.Read("out"), "new\r\n");
}

TEST_F(TextFileTest, NamesUseTheirFirst79BytesUpToANul) {
  // The file's name is exactly as long as the limit, so the open succeeds only if the tail is
  // dropped.
  const std::string name79(79, 'n');
  board_.Write(name79, "long");
  OpenRead(file_, ByteView(name79 + "-ignored-tail"));
  ASSERT_EQ(TakeIoResult(), DosError::None);
  EXPECT_EQ(NextLine(), "long");
  CloseText(file_);
  board_.Write("short", "nul");
  // The explicit length of 10 keeps the NUL and the tail in the string; without it the constructor
  // would stop at the NUL and the case would test nothing.
  OpenRead(file_, ByteView(std::string("short\0tail", 10)));
  ASSERT_EQ(TakeIoResult(), DosError::None);
  EXPECT_EQ(NextLine(), "nul");
}

TEST_F(TextFileTest, OperatingSystemErrorsBecomeDosErrorNumbers) {
  board_.Write("plain", "x");
  ASSERT_TRUE(std::filesystem::create_directory("adir"));

  // A missing last part of the name is FileNotFound, while a missing directory, or a plain file
  // used as one, is PathNotFound. Opening a directory itself is AccessDenied both ways.
  EXPECT_EQ(OpenReadError("missing"), DosError::FileNotFound);
  EXPECT_EQ(OpenReadError("adir/missing"), DosError::FileNotFound);
  EXPECT_EQ(OpenReadError("nodir/missing"), DosError::PathNotFound);
  EXPECT_EQ(OpenReadError("plain/missing"), DosError::PathNotFound);
  EXPECT_EQ(OpenReadError("adir"), DosError::AccessDenied);
  EXPECT_EQ(OpenWriteError("adir"), DosError::AccessDenied);
  EXPECT_EQ(OpenWriteError("nodir/out"), DosError::PathNotFound);
}

#if QUILL_LINUX_TESTS  // Linux only: a symbolic link loop and /dev/full
TEST_F(TextFileTest, ALinkLoopAndAFullDiskBecomeDosErrorNumbers) {
  // The first link points to itself and so never resolves; the second leads to a device that
  // refuses each write for lack of space.
  ASSERT_EQ(symlink("loop", "loop"), 0);
  ASSERT_EQ(symlink("/dev/full", "full"), 0);
  EXPECT_EQ(OpenReadError("loop"), DosError::PathNotFound);

  CreateForWriting(file_, "full");
  ASSERT_EQ(TakeIoResult(), DosError::None);
  WriteText(file_, ByteView(std::string(127, 'f')));
  EXPECT_EQ(pendingIoResult, DosError::None) << "nothing reaches the disk before a block is full";
  WriteText(file_, "f");
  EXPECT_EQ(TakeIoResult(), DosError::DiskFull);
  // WriteBuffer empties the buffer even when the write fails, so the close needs new bytes to have
  // something that can fail.
  WriteText(file_, "tail");
  CloseText(file_);
  EXPECT_EQ(TakeIoResult(), DosError::DiskFull) << "the rest at close fails too";
}
#endif

TEST_F(TextFileTest, ModeErrorsAndAPendingErrorStopEveryOperation) {
  // A file that was never opened reads as ended, which stops a reading loop, and the reason is
  // left pending.
  TextFile never;
  EXPECT_TRUE(AtEndOfText(never));
  EXPECT_EQ(TakeIoResult(), DosError::FileNotOpen);
  CloseText(never);
  EXPECT_EQ(TakeIoResult(), DosError::FileNotOpen);

  board_.Write("in", "abc");
  OpenRead(file_, "in");
  WriteText(file_, "x");
  EXPECT_EQ(TakeIoResult(), DosError::FileNotOpenForOutput);

  TextFile out;
  CreateForWriting(out, "out");
  ByteString<8> line;
  ReadLine(out, line);
  EXPECT_EQ(TakeIoResult(), DosError::FileNotOpenForInput);

  // With an error already pending, the read, the write and the close must each do nothing and
  // leave that first error in place.
  pendingIoResult = DosError::DiskFull;
  EXPECT_EQ(NextLine(), "");
  WriteText(out, "lost");
  CloseText(out);
  EXPECT_EQ(TakeIoResult(), DosError::DiskFull);
  EXPECT_EQ(NextLine(), "abc") << "a failed read consumed nothing";
  // The earlier close was stopped by the pending error, so out is still open and is closed here;
  // "lost" never entered its buffer, so the file stays empty.
  CloseText(out);
  EXPECT_EQ(board_.Read("out"), "");
}

#if QUILL_LINUX_TESTS  // Linux only: symbolic and hard links
TEST_F(TextFileTest, SameFileIsFoundThroughAnyName) {
  TextFile list;
  CreateForWriting(list, "pcbfiles.lst");
  ASSERT_EQ(symlink("pcbfiles.lst", "soft"), 0);
  ASSERT_EQ(link("pcbfiles.lst", "hard"), 0);
  board_.Write("other", "");
  // Each name leads to the one file that list holds open, through a path prefix, a symbolic link
  // or a hard link, so comparing names would not be enough.
  for (const char* name : {"pcbfiles.lst", "./pcbfiles.lst", "soft", "hard"}) {
    OpenRead(file_, name);
    ASSERT_EQ(TakeIoResult(), DosError::None);
    EXPECT_TRUE(MayBeSameFile(file_, list)) << name;
    CloseText(file_);
  }
  OpenRead(file_, "other");
  // Both files are empty, so equal content does not count as identity. An identity remembered from
  // an earlier open of file_ would also fail here, as would a failed open, since a pending error
  // makes the answer true.
  EXPECT_FALSE(MayBeSameFile(file_, list));
  CloseText(list);
}
#endif

}  // namespace
}  // namespace quill
