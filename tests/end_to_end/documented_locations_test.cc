// What the documentation says of the program's fatal stops, held against
// the program: the line it prints (the README's example and the manual
// page's), and the manual page's table of statement locations against every
// location the code has.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "runtime/fatal_stop.h"
#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

TEST(Transcript, TheDocumentedFatalStopLineIsTheOneTheProgramPrints) {
  TempDir board;
  board.Write("pcbfile.cfg", ConfigFor({{"missing.lst", "Missing"}}));
  const ProgramRun run = RunProgram(board.path());
  ASSERT_EQ(run.exitCode, 2);
  const size_t start = run.output.rfind("Runtime error ");
  ASSERT_NE(start, std::string::npos) << run.output;
  const std::string line = run.output.substr(start, run.output.find('\r', start) - start);
  EXPECT_EQ(line.size(), 31u) << line;
  // The README's example and the manual page's are a missing listing's line.
  const std::string source = QUILL_EXAMPLES_DIR "/..";
  EXPECT_NE(ReadWholeFile(source + "/README.md").find("```\n" + line + "\n```"), std::string::npos)
      << line;
  EXPECT_NE(ReadWholeFile(source + "/doc/quillaborontesvarnique.1.in").find(".B " + line + "\n"),
            std::string::npos)
      << line;
}

// The program's own sources: every header and implementation file of the
// program's folders.
struct Sources {
  std::string headers;
  std::string code;
};

Sources ProgramSources() {
  Sources sources;
  const std::string root = QUILL_EXAMPLES_DIR "/..";
  for (const char* folder : {"app", "presentation", "runtime"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/" + folder)) {
      const std::string path = entry.path().string();
      if (path.ends_with("_test.cc")) continue;
      if (path.ends_with(".h")) sources.headers += ReadWholeFile(path);
      if (path.ends_with(".cc")) sources.code += ReadWholeFile(path);
    }
  }
  return sources;
}

// Each statement location the program declares, by name, as the fatal-stop
// line prints it: the one source of the tables below.
std::map<std::string, std::string> DeclaredLocations() {
  const std::string headers = ProgramSources().headers;
  const std::regex constant("StatementLocation (\\w+)\\{0x([0-9A-Fa-f]{4}), 0x([0-9A-Fa-f]{4})\\}");
  std::map<std::string, std::string> locations;
  for (auto match = std::sregex_iterator(headers.begin(), headers.end(), constant);
       match != std::sregex_iterator(); ++match) {
    const StatementLocation where{
        static_cast<std::uint16_t>(std::stoul((*match)[2].str(), nullptr, 16)),
        static_cast<std::uint16_t>(std::stoul((*match)[3].str(), nullptr, 16))};
    char location[10];
    FormatLocation(where, location);
    locations[(*match)[1]] = location;
  }
  return locations;
}

// The locations documented in `text`: each match of `row`'s first group.
std::set<std::string> DocumentedLocations(const std::string& text, const std::regex& row) {
  std::set<std::string> found;
  // The iterator refers to `text` and `row`, which the callers pass as temporaries; the set keeps
  // copies, so nothing in it outlives them.
  for (std::sregex_iterator match(text.begin(), text.end(), row), end; match != end; ++match) {
    // A set drops repeats: a location that a table lists twice passes as one.
    found.insert((*match)[1]);
  }
  return found;
}

TEST(Transcript, TheTablesOfStatementLocationsHoldEveryLocationTheProgramCanPrint) {
  const std::map<std::string, std::string> declared = DeclaredLocations();
  ASSERT_FALSE(declared.empty());
  std::set<std::string> program;
  for (const auto& [name, location] : declared) {
    EXPECT_TRUE(program.insert(location).second) << location << " names two statements";
  }
  // The one the program printed above is among them.
  EXPECT_EQ(declared.at("OpeningAListing"), "0003:0004");
  const std::string source = QUILL_EXAMPLES_DIR "/..";
  const std::string manual = ReadWholeFile(source + "/doc/quillaborontesvarnique.1.in");
  const size_t section = manual.find(".SH STATEMENT LOCATIONS");
  ASSERT_NE(section, std::string::npos);
  const std::string manualTable =
      manual.substr(section, manual.find("\n.SH ", section + 1) - section);
  EXPECT_EQ(DocumentedLocations(manualTable, std::regex("\n\\.B ([0-9A-F]{4}:[0-9A-F]{4})\n")),
            program);
}

// A location names one checked statement: each location's constant is used
// at one place of the program's code, never at two, and never at none.
TEST(Transcript, EveryCheckedStatementHasALocationOfItsOwn) {
  const std::string code = ProgramSources().code;
  for (const auto& [name, location] : DeclaredLocations()) {
    const std::regex use("\\b" + name + "\\b");
    const auto uses =
        std::distance(std::sregex_iterator(code.begin(), code.end(), use), std::sregex_iterator());
    EXPECT_EQ(uses, 1) << name << " (" << location << ") stands for " << uses << " statements";
  }
}

// The exit numbers: the DOS numbers of the program's error enum are the
// manual page's ERRORS, one for one (a number added to one alone fails
// here), and the fault sweep reads its documented exits from that section.
TEST(DocumentedExits, TheErrorNumbersOfTheProgramAreTheManualPagesErrors) {
  const std::string root = QUILL_EXAMPLES_DIR "/..";
  std::set<int> enumerated;
  const std::string header = ReadWholeFile(root + "/runtime/dos_error.h");
  const std::regex value(R"(^\s+([A-Z][A-Za-z]+) = (\d+),)", std::regex::multiline);
  for (std::sregex_iterator it(header.begin(), header.end(), value), end; it != end; ++it) {
    // No error, and the stop request: no error number of the list.
    if ((*it)[1] != "None" && (*it)[1] != "StopPending") enumerated.insert(std::stoi((*it)[2]));
  }
  ASSERT_GT(enumerated.size(), 10u) << "the enum was not read";
  const std::string manual = ReadWholeFile(root + "/doc/quillaborontesvarnique.1.in");
  const std::size_t errors = manual.find("\n.SH ERRORS\n");
  ASSERT_NE(errors, std::string::npos);
  const std::string section = manual.substr(errors, manual.find("\n.SH ", errors + 1) - errors);
  std::set<int> documented;
  const std::regex entry(R"(^\.B ([0-9][0-9 to]*)$)", std::regex::multiline);
  const std::regex ranged(R"((\d+) to (\d+))");
  const std::regex number(R"(\d+)");
  for (std::sregex_iterator it(section.begin(), section.end(), entry), end; it != end; ++it) {
    const std::string numbers = (*it)[1];
    std::smatch range;
    if (std::regex_match(numbers, range, ranged)) {
      for (int each = std::stoi(range[1]); each <= std::stoi(range[2]); ++each) {
        documented.insert(each);
      }
    } else {
      for (std::sregex_iterator n(numbers.begin(), numbers.end(), number), none; n != none; ++n) {
        documented.insert(std::stoi(n->str()));
      }
    }
  }
  EXPECT_EQ(enumerated, documented);
  EXPECT_EQ(ReadWholeFile(root + "/tests/end_to_end/fault_sweep.py").find("DOCUMENTED_EXITS ="),
            std::string::npos)
      << "the fault sweep keeps a list of its own";
}

}  // namespace
}  // namespace quill::testing
