// The built program with standard output redirected, as a nightly batch runs
// it: a plain transcript of the screen, the list, and the exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/board_files.h"
#include "tests/support/process_state.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

TEST(Transcript, NoConfigurationIsReportedAndEndsWithZero) {
  TempDir board;
  ProgramRun run = RunProgram(board.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "Config File Not Found!\n");
  // The list must not be created before the configuration has been found, or a run in the wrong
  // directory would leave an empty one behind.
  EXPECT_FALSE(board.Exists("pcbfiles.lst"));

  ASSERT_EQ(mkdir((board / "pcbfile.cfg").c_str(), 0755), 0);
  run = RunProgram(board.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "Config File Not Found!\n") << "a directory is no configuration";
}

// A night's log is live: each row is in it as soon as the cursor leaves it,
// so that a run waiting on its third listing names it, and a kill that no
// program can catch (systemd's last resort) leaves every row already done.
TEST(Transcript, EachRowReachesTheLogWhenItIsDoneAndAKillLosesNone) {
  TempDir board;
  board.Write("a.lst", "first\r\n");
  board.Write("b.lst", "second\r\n");
  board.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"},
                                        {"b.lst", "B"},
                                        {std::string(70, 'w') + ".fifo", "Waits"},
                                        {"d.lst", "D"}}));
  const std::string fifo = board / (std::string(70, 'w') + ".fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string log = board / "night.log";
  const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(output, 0);
  // A writer of the FIFO that sends its bytes and then stays: the run shows
  // the FIFO's Adding line (longer than a row) and waits in its copy.
  std::thread runner;
  int code = 0;
  runner = std::thread([&] { code = RunWithStandardOutput(board.path(), output); });
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "fed\r\n", 5), 5);
  // (The third Adding line is 98 characters: two rows, both done.)
  const std::string third = "Adding " + std::string(70, 'w') + ".fifo to pcbfiles.lst";
  const std::string expected = "Adding a.lst to pcbfiles.lst\nAdding b.lst to pcbfiles.lst\n" +
                               third.substr(0, 80) + "\n" + third.substr(80) + "\n";
  std::string seen;
  for (int waitedMs = 0; waitedMs < 10000 && seen != expected; waitedMs += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = ReadWholeFile(log);
  }
  EXPECT_EQ(seen, expected) << "the log while the run waits on its third listing";
  // The program, found as the one process that holds the FIFO open to read.
  pid_t program = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(entry.path() / "fd", error)) {
      if (std::filesystem::read_symlink(fd.path(), error).string() == fifo &&
          std::stoi(name) != getpid()) {
        program = std::stoi(name);
      }
    }
  }
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGKILL), 0);
  runner.join();
  close(writer);
  close(output);
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_EQ(ReadWholeFile(log), expected) << "what a kill leaves";
}

// A FIFO's listing is open once its writer is: the Adding line comes then,
// before the writer's first byte, so that a generator that stalls is named
// on the screen and in the log.
TEST(Transcript, AFifosAddingLineComesOnceItsWriterOpensBeforeItsFirstByte) {
  TempDir board;
  board.Write("pcbfile.cfg", ConfigFor({{"wait.fifo", "Fed"}}));
  const ProgramRun run = RunShell(
      board.path(),
      "mkfifo wait.fifo; \"$PROGRAM\" > night.log & program=$!; exec 3> wait.fifo; i=0; "
      "while ! grep -q Adding night.log && [ $i -lt 200 ]; do sleep 0.02; i=$((i+1)); done; "
      "cp night.log seen.log; printf 'fed\\r\\n' >&3; exec 3>&-; wait $program");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(board.Read("seen.log"), "Adding wait.fifo to pcbfiles.lst\n")
      << "the log while the writer has written nothing";
  EXPECT_EQ(board.Read("pcbfiles.lst"), Heading("Fed") + "fed\r\n");
}

// Every glyph of code page 437 that a path can carry onto the screen, as
// the transcript shows it, against tables written apart from the program's:
// Python's cp437 codec for 0x80 to 0xFF (0xB3 is │, 0xFF a no-break space),
// and the DOS screen's own glyphs for the control bytes that the console
// does not act on (0x07 to 0x0A ring, back, tab and feed as on DOS; 0x0D and
// 0x1A end a path in the configuration).
TEST(Transcript, EveryGlyphOfCodePage437IsShownAsTheDosScreenDrawsIt) {
  TempDir board;
  std::string low;
  for (int byte = 1; byte < 0x20; ++byte) {
    if ((byte >= 0x07 && byte <= 0x0A) || byte == 0x0D || byte == 0x1A) continue;
    low += static_cast<char>(byte);
  }
  low += '\x7f';
  std::string high, higher;
  for (int byte = 0x80; byte < 0xC0; ++byte) high += static_cast<char>(byte);
  for (int byte = 0xC0; byte < 0x100; ++byte) higher += static_cast<char>(byte);
  for (const std::string& name : {low, high, higher}) board.Write(name, "x\r\n");
  board.Write("pcbfile.cfg", ConfigFor({{low, "Low"}, {high, "High"}, {higher, "Higher"}}));
  const ProgramRun run = RunProgram(board.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The Adding lines, their rows joined again (a path of 64 glyphs wraps).
  std::string shown;
  for (const std::string& line : Lines(run.output)) {
    if (line.starts_with("Finished!")) break;
    shown += line;
  }
  const std::string lowGlyphs =
      "\u263A\u263B\u2665\u2666\u2663\u2660\u2642\u2640\u266B\u263C\u25BA\u25C4\u2195"
      "\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2190\u221F\u2194\u25B2\u25BC\u2302";
  const std::string highGlyphs = Cp437UpperHalfByPython(board.path());
  ASSERT_FALSE(highGlyphs.empty()) << "needs python3";
  const std::size_t half = highGlyphs.find("\u2514");  // 0xC0, the first of the second path
  ASSERT_NE(half, std::string::npos);
  const std::string tail = " to pcbfiles.lst";
  EXPECT_EQ(shown, "Adding " + lowGlyphs + tail + "Adding " + highGlyphs.substr(0, half) + tail +
                       "Adding " + highGlyphs.substr(half) + tail);
}

TEST(Transcript, AnEmptyConfigurationGoesThroughEveryStep) {
  TempDir board;
  board.Write("pcbfile.cfg", "");
  // With no areas there is nothing to copy, yet the old list must still be emptied: the program
  // replaces its contents and does not append to them.
  board.Write("pcbfiles.lst", "an old list");
  const ProgramRun run = RunProgram(board.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, ClosingTranscript());
  EXPECT_EQ(board.Read("pcbfiles.lst"), "");
}

TEST(Transcript, TwoAreasAreReportedAndListedInOrder) {
  TempDir board;
  board.Write("pcbfile.cfg", ConfigFor({{"a.lst", "Area A"}, {"b.lst", "Area B"}}));
  board.Write("a.lst", "x\r\ny\r\n");
  // This listing has no line end, and none may be added: the list must end with the bare "z".
  board.Write("b.lst", "z");
  const ProgramRun run = RunProgram(board.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            "Adding a.lst to pcbfiles.lst\nAdding b.lst to pcbfiles.lst\n" + ClosingTranscript());
  EXPECT_EQ(board.Read("pcbfiles.lst"), Heading("Area A") + "x\r\ny\r\n" + Heading("Area B") + "z");
}

TEST(Transcript, RealListingsAreCopiedByteForByteUpToTheirEndOfText) {
  TempDir board;
  // The sizes SOURCES.md records: the fixtures are the boards' bytes, untouched.
  const struct {
    const char* name;
    size_t size;
  } listings[] = {
      {"c128-text.COPMCTRY.LST", 73353},       {"cpmug-directry.CPMUG.DIR", 112258},
      {"sigm-vol049.0CATALOG.049", 2560},      {"superhackerdocs.FILES.BBS", 5927},
      {"znode3-uploads.FILES.BBS", 54990},     {"znode3-uploads.FILES-COLUMNS.LST", 97485},
      {"znode3-uploads.ZFILEV13.LST", 180096}, {"znode3.FILES", 41344},
  };
  AreaList areas;
  std::string expected;
  for (const auto& [name, size] : listings) {
    const std::string bytes =
        ReadWholeFile(std::string(QUILL_FIXTURE_DIR) + "/real-listings/" + name);
    ASSERT_EQ(bytes.size(), size) << name;
    board.Write(std::string("areas/") + name, bytes);
    areas.push_back({std::string("areas/") + name, name});
    expected += Heading(name) + UpToEndOfText(bytes);
  }
  board.Write("pcbfile.cfg", ConfigFor(areas));
  const ProgramRun run = RunProgram(board.path());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string list = board.Read("pcbfiles.lst");
  EXPECT_EQ(list.size(), expected.size());
  EXPECT_TRUE(list == expected) << "the list differs from the listings";
}

TEST(Transcript, AnEightyCharacterAddingLineLeavesAnEmptyRow) {
  TempDir board;
  const std::string path = std::string(53, 'p') + ".lst";  // 57 characters
  board.Write("pcbfile.cfg", ConfigFor({{path, "Wide"}, {"b.lst", "B"}}));
  board.Write(path, "");
  board.Write("b.lst", "");
  const ProgramRun run = RunProgram(board.path());
  EXPECT_EQ(run.exitCode, 0);
  // 7 + 57 + 16 characters fill the 80-column row, so the cursor is already on the next row when
  // the line ends. The transcript shows that as an empty line, just as the screen does.
  EXPECT_EQ(run.output, "Adding " + path + " to pcbfiles.lst\n\nAdding b.lst to pcbfiles.lst\n" +
                            ClosingTranscript());
}

TEST(Transcript, AnEmptyPathReadsStandardInput) {
  TempDir board;
  board.Write("pcbfile.cfg", "a.lst\r\nA\r\n\r\n");
  board.Write("a.lst", "first\r\n");
  // printf turns \032 into byte 26, the DOS end-of-text mark (Ctrl-Z). The copy from the pipe must
  // stop there, so "ignored" may not reach the list.
  const ProgramRun run =
      RunShell(board.path(), "printf 'from the pipe\\r\\n\\032ignored' | exec \"$PROGRAM\"");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            "Adding a.lst to pcbfiles.lst\nAdding  to pcbfiles.lst\n" + ClosingTranscript());
  EXPECT_EQ(board.Read("pcbfiles.lst"),
            Heading("A") + "first\r\n" + Heading("") + "from the pipe\r\n");
}

TEST(Transcript, PairsBeyondAHundredAreCountedAndSaidSoFirstAndAgainBeforeTheEnd) {
  struct Case {
    int leftOut;
    const char* notice;  // as the transcript holds it: a full row is followed by an empty one
  };
  // The counts cover the singular and plural wording and numbers too large for 16 bits: 40000 is
  // above the signed maximum of 32767, and 65536 would wrap to 0. With five digits the notice is
  // exactly 80 characters long, hence the second line end in those two cases.
  const Case cases[] = {
      {1, "pcbfile.cfg names 1 more area than the 100 it can hold; it was left out.\n"},
      {2, "pcbfile.cfg names 2 more areas than the 100 it can hold; they were left out.\n"},
      {40000,
       "pcbfile.cfg names 40000 more areas than the 100 it can hold; they were left out.\n\n"},
      {65536,
       "pcbfile.cfg names 65536 more areas than the 100 it can hold; they were left out.\n\n"},
  };
  for (const Case& c : cases) {
    TempDir board;
    AreaList areas;
    // Every pair names the same small file, so even 65636 areas need only one listing on disk; the
    // numbered titles tell them apart in the list.
    for (int i = 1; i <= 100 + c.leftOut; ++i)
      areas.push_back({"same.lst", "Area " + std::to_string(i)});
    board.Write("pcbfile.cfg", ConfigFor(areas));
    board.Write("same.lst", "s\r\n");
    const ProgramRun run = RunProgram(board.path());
    EXPECT_EQ(run.exitCode, 0) << c.leftOut;
    const std::string notice = c.notice;
    EXPECT_TRUE(run.output.starts_with(notice)) << c.leftOut;
    // Read again where it stays on the screen: just before the closing lines.
    EXPECT_NE(run.output.find("to pcbfiles.lst\n" + notice + ClosingTranscript()),
              std::string::npos)
        << c.leftOut;
    const std::string list = board.Read("pcbfiles.lst");
    // The first hundred pairs are kept and the later ones dropped. The line end in the search text
    // makes the whole number match, not just its first digits.
    EXPECT_NE(list.find("File Area: Area 100\r\n"), std::string::npos) << c.leftOut;
    EXPECT_EQ(list.find("File Area: Area 101\r\n"), std::string::npos) << c.leftOut;
  }
}

TEST(Transcript, ListingNamesWrittenOnDosAreFoundAndAnExactNameWins) {
  TempDir board;
  board.Write("areas/comm.lst", "comm\r\n");
  board.Write("areas/games.lst", "games\r\n");
  // This is a file in a directory "odd", while the next one is a single file name containing a
  // backslash. "odd\name.lst" matches the second exactly and must take it; "ODD\NAME.LST" has no
  // exact match, so its backslash separates directories and it finds the first.
  board.Write("odd/name.lst", "by the DOS reading\r\n");
  board.Write("odd\\name.lst", "by the exact name\r\n");  // a Linux name with a backslash
  board.Write("pcbfile.cfg", ConfigFor({{"AREAS\\COMM.LST", "Comm"},
                                        {"Areas\\Games.lst", "Games"},
                                        {"odd\\name.lst", "Odd"},
                                        {"ODD\\NAME.LST", "Dos"}}));
  const ProgramRun run = RunProgram(board.path());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The transcript shows the path as the configuration spells it, not the name found on disk.
  EXPECT_TRUE(run.output.starts_with("Adding AREAS\\COMM.LST to pcbfiles.lst\n")) << run.output;
  EXPECT_EQ(board.Read("pcbfiles.lst"), Heading("Comm") + "comm\r\n" + Heading("Games") +
                                            "games\r\n" + Heading("Odd") + "by the exact name\r\n" +
                                            Heading("Dos") + "by the DOS reading\r\n");
}

TEST(Transcript, ABoardMovedFromDosKeepsItsOwnListAndItsLongestNames) {
  TempDir board;
  // "AREAS\" and 73 characters: a DOS path of exactly 79, the longest there is.
  const std::string name(69, 'f');
  board.Write("areas/" + name + ".lst", "longest\r\n");
  // 6 + 69 + 4 = 79 characters. The file on disk is in lower case, so the whole path has to be
  // matched without regard to case and without losing its last character.
  const std::string dosPath = "AREAS\\" + std::string(69, 'F') + ".LST";
  ASSERT_EQ(dosPath.size(), 79u);
  board.Write("PCBFILE.CFG", ConfigFor({{dosPath, "Longest"}}));
  board.Write("PCBFILES.LST", "yesterday's list, longer than today's");
  // An unusual mode, so that a list deleted and created anew would show up in the mode check
  // below.
  ASSERT_EQ(chmod((board / "PCBFILES.LST").c_str(), 0640), 0);
  const ProgramRun run = RunProgram(board.path());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(board.Read("PCBFILES.LST"), Heading("Longest") + "longest\r\n")
      << "the board's own list is replaced in place";
  EXPECT_FALSE(board.Exists("pcbfiles.lst")) << "no second list beside it";
  struct stat status {};
  ASSERT_EQ(stat((board / "PCBFILES.LST").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u) << "an existing list keeps its mode";

  // The list so found is guarded as "pcbfiles.lst" is.
  ASSERT_EQ(unlink((board / "PCBFILES.LST").c_str()), 0);
  // The link's target is resolved from the board's directory, so the list and the listing are now
  // one file. Emptying the list through the link would destroy the listing, so the run must end
  // with 5 and leave its bytes alone.
  ASSERT_EQ(symlink(("areas/" + name + ".lst").c_str(), (board / "PCBFILES.LST").c_str()), 0);
  const ProgramRun linked = RunProgram(board.path());
  EXPECT_EQ(linked.exitCode, 5) << linked.output;
  EXPECT_EQ(board.Read("areas/" + name + ".lst"), "longest\r\n");
}

TEST(Transcript, AFailedStageEndsInTheFatalStopAfterTheScreen) {
  TempDir board;
  board.Write("pcbfile.cfg", ConfigFor({{"a.lst", "A"}, {"missing.lst", "M"}}));
  board.Write("a.lst", "kept\r\n");
  const ProgramRun first = RunProgram(board.path());
  EXPECT_EQ(first.exitCode, 2);
  // regex_match needs the whole output to fit, so an "Adding" line for missing.lst would fail the
  // test. Only the four hexadecimal digits of the location are left open, and the fatal line ends
  // with CR LF where the screen's lines end with LF.
  const std::regex expected(
      "Adding a\\.lst to pcbfiles\\.lst\nRuntime error 002 at 0003:[0-9A-F]{4}\\.\r\n");
  EXPECT_TRUE(std::regex_match(first.output, expected)) << first.output;
  EXPECT_EQ(board.Read("pcbfiles.lst"), Heading("A") + "kept\r\n");
  // This run starts with the list left by the first one; neither that nor a new process may change
  // the output, the location's digits included.
  const ProgramRun second = RunProgram(board.path());
  EXPECT_EQ(second.output, first.output) << "the location is the same from run to run";
}

}  // namespace
}  // namespace quill::testing
