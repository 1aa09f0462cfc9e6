// What the documentation says of the program's fatal stops, held against
// the program: the line it prints, and the tables of statement locations in
// the README and the manual page against every location the code has.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/area_config.h"
#include "app/master_list.h"
#include "app/program_flow.h"
#include "presentation/credits.h"
#include "runtime/fatal_stop.h"
#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// Holds the documentation and the source text against the program in three separate ways. One test
// runs the program on a board whose listing is missing, cuts the fatal line out of its output and
// looks for that exact line in the README and the manual page source. The next formats the
// compiled location constants and compares them, as a set, with the rows that regular expressions
// pick out of both documents. The last reads the headers and sources as plain text and counts the
// uses of each constant. The documents and sources are read from the parent of the examples
// directory, so the tests need the source tree at run time.
TEST(Transcript, TheDocumentedFatalStopLineIsTheOneTheProgramPrints) {
  TempDir board;
  board.Write("pcbfile.cfg", ConfigFor({{"missing.lst", "Missing"}}));
  const ProgramRun run = RunProgram(board.path());
  ASSERT_EQ(run.exitCode, 2);
  const size_t start = run.output.rfind("Runtime error ");
  ASSERT_NE(start, std::string::npos) << run.output;
  const std::string line = run.output.substr(start, run.output.find('\r', start) - start);
  // The fixed parts, "Runtime error ", " at ", a nine-character location and the full stop, make
  // 28 characters, which leaves three for the error number.
  EXPECT_EQ(line.size(), 31u) << line;
  // The README's example and the manual page's are a missing listing's line.
  const std::string source = QUILL_EXAMPLES_DIR "/..";
  EXPECT_NE(ReadFileBytes(source + "/README.md").find("```\n" + line + "\n```"), std::string::npos)
      << line;
  EXPECT_NE(ReadFileBytes(source + "/doc/quillaborontesvarnique.1.in").find(".B " + line + "\n"),
            std::string::npos)
      << line;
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
  // This list is kept by hand. A new constant needs an entry here, a row in both tables and a
  // higher count in the test below.
  const StatementLocation statements[] = {program_flow::ShowingTheFinishedLine,
                                          program_flow::ShowingTheTitle,
                                          config_stage::ShowingConfigFileNotFound,
                                          config_stage::ReadingTheConfiguration,
                                          config_stage::ReadingAListingPath,
                                          config_stage::ReadingAnAreaTitle,
                                          config_stage::CountingTheAreasLeftOut,
                                          config_stage::ShowingTheAreasLeftOut,
                                          list_stage::OpeningTheList,
                                          list_stage::RefusingAListThatIsAnInput,
                                          list_stage::CuttingTheList,
                                          list_stage::OpeningAListing,
                                          list_stage::RefusingAListingThatIsTheList,
                                          list_stage::ShowingTheAddingLine,
                                          list_stage::WritingTheHeading,
                                          list_stage::WritingTheEmptyLine,
                                          list_stage::ReadingAListing,
                                          list_stage::WritingTheList,
                                          list_stage::ClosingAListing,
                                          list_stage::ClosingTheList,
                                          config_stage::SkippingAPathLeftOut,
                                          config_stage::SkippingATitleLeftOut,
                                          credits::ScrollingForTheTitle,
                                          credits::DrawingTheTitle,
                                          credits::DrawingTheCredit,
                                          credits::ScrollingForTheCredit};
  std::set<std::string> program;
  for (const StatementLocation where : statements) {
    // Nine characters such as 0003:0004, and the NUL.
    char location[10];
    FormatLocation(where, location);
    EXPECT_TRUE(program.insert(location).second) << location << " names two statements";
  }
  const std::string source = QUILL_EXAMPLES_DIR "/..";
  const std::string manual = ReadFileBytes(source + "/doc/quillaborontesvarnique.1.in");
  const size_t section = manual.find(".SH STATEMENT LOCATIONS");
  ASSERT_NE(section, std::string::npos);
  // Ends at the next section heading; were this the last section, the huge length would be clamped
  // to the end of the text.
  const std::string manualTable =
      manual.substr(section, manual.find("\n.SH ", section + 1) - section);
  // Equality works both ways: a stale row fails just as a missing one does.
  EXPECT_EQ(DocumentedLocations(ReadFileBytes(source + "/README.md"),
                                std::regex("\n\\| ([0-9A-F]{4}:[0-9A-F]{4}) \\| ")),
            program);
  // Each match takes the newline after its row, so a row directly below another would be missed;
  // some line has to stand between two of them.
  EXPECT_EQ(DocumentedLocations(manualTable, std::regex("\n\\.B ([0-9A-F]{4}:[0-9A-F]{4})\n")),
            program);
}

// A location names one checked statement: each location's constant is used
// at one place of the program's code, never at two.
TEST(Transcript, EveryCheckedStatementHasALocationOfItsOwn) {
  const std::string source = QUILL_EXAMPLES_DIR "/..";
  std::string headers;
  std::string code;
  for (const char* unit :
       {"app/program_flow", "app/area_config", "app/master_list", "presentation/credits"}) {
    headers += ReadFileBytes(source + "/" + unit + ".h");
    code += ReadFileBytes(source + "/" + unit + ".cc");
  }
  // Finds only constants initialised with a brace straight after the name.
  const std::regex constant("StatementLocation (\\w+)\\{");
  int constants = 0;
  for (auto match = std::sregex_iterator(headers.begin(), headers.end(), constant);
       match != std::sregex_iterator(); ++match, ++constants) {
    // Whole words only, or ReadingAListing would also be counted inside ReadingAListingPath. A
    // mention in a source comment counts as a use.
    const std::regex use("\\b" + (*match)[1].str() + "\\b");
    const auto uses =
        std::distance(std::sregex_iterator(code.begin(), code.end(), use), std::sregex_iterator());
    EXPECT_EQ(uses, 1) << (*match)[1] << " stands for " << uses << " statements";
  }
  // Without this count the loop would pass on no matches at all, for instance after a change in
  // how the constants are declared.
  EXPECT_EQ(constants, 26);
}

}  // namespace
}  // namespace quill::testing
