// The installed program: `cmake --install` into a temporary prefix, the
// installed program run on the sample board, and the Debian package.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

const std::string buildDir = QUILL_BUILD_DIR;

TEST(Install, PutsTheProgramAndItsManualPageInThePrefixAndTheProgramRuns) {
  TempDir prefix;
  const ProgramRun install = RunShell(
      prefix.path(), "cmake --install " + ShellQuote(buildDir) + " --prefix . > install.log 2>&1");
  ASSERT_EQ(install.exitCode, 0) << prefix.Read("install.log");
  EXPECT_TRUE(prefix.Exists("bin/quillaborontesvarnique"));
  const bool gzipped = prefix.Exists("share/man/man1/quillaborontesvarnique.1.gz");
  EXPECT_TRUE(gzipped || prefix.Exists("share/man/man1/quillaborontesvarnique.1"));

  TempDir board;
  std::filesystem::copy(QUILL_EXAMPLES_DIR "/sample-board", board.path(),
                        std::filesystem::copy_options::recursive);
  const ProgramRun run =
      RunShell(board.path(), "exec " + ShellQuote(prefix / "bin/quillaborontesvarnique"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string list = board.Read("pcbfiles.lst");
  EXPECT_EQ(list.find(Heading("Communications") + UpToEndOfText(board.Read("areas/comm.lst"))), 0u);
  for (const char* title : {"Utilities", "Door Games", "New Uploads"}) {
    EXPECT_NE(list.find(Heading(title)), std::string::npos) << title;
  }
  EXPECT_NE(run.output.find("Adding areas/newups.lst to pcbfiles.lst\n"), std::string::npos);

  if (RunShell("/", "command -v man").exitCode == 0) {
    const std::string page = gzipped ? "share/man/man1/quillaborontesvarnique.1.gz"
                                     : "share/man/man1/quillaborontesvarnique.1";
    const ProgramRun man = RunShell(prefix.path(), "MANWIDTH=80 man -l " + page + " 2>&1");
    EXPECT_EQ(man.exitCode, 0);
    EXPECT_NE(man.output.find("EXIT STATUS"), std::string::npos);
    EXPECT_NE(man.output.find("Runtime error 002 at 0003:0032."), std::string::npos);
  }
}

TEST(Install, TheDebianPackageHoldsTheProgramAndTheManualPage) {
  if (RunShell("/", "command -v dpkg-deb && command -v cpack").exitCode != 0) {
    GTEST_SKIP() << "dpkg-deb or cpack is not installed";
  }
  TempDir out;
  const ProgramRun pack = RunShell(out.path(), "cpack -G DEB -B . --config " +
                                                   ShellQuote(buildDir + "/CPackConfig.cmake") +
                                                   " > cpack.log 2>&1 && ls *.deb");
  ASSERT_EQ(pack.exitCode, 0) << out.Read("cpack.log");
  const std::string deb = pack.output.substr(0, pack.output.find('\n'));
  const ProgramRun fields =
      RunShell(out.path(), "dpkg-deb -f " + ShellQuote(deb) +
                               " Package Version Section Maintainer Depends Description");
  EXPECT_NE(fields.output.find("Package: quillaborontesvarnique\n"), std::string::npos)
      << fields.output;
  EXPECT_NE(fields.output.find("Version: 1.0\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Section: utils\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Maintainer: "), std::string::npos) << fields.output;
  const size_t depends = fields.output.find("Depends: ");
  ASSERT_NE(depends, std::string::npos) << fields.output;
  EXPECT_NE(
      fields.output.substr(depends, fields.output.find('\n', depends) - depends).find("libc6"),
      std::string::npos)
      << fields.output;
  EXPECT_NE(fields.output.find("Description: BBS master file list builder\n"), std::string::npos)
      << fields.output;
  const ProgramRun contents = RunShell(out.path(), "dpkg-deb -c " + ShellQuote(deb));
  EXPECT_NE(contents.output.find("./usr/bin/quillaborontesvarnique\n"), std::string::npos)
      << contents.output;
  EXPECT_NE(contents.output.find("./usr/share/man/man1/quillaborontesvarnique.1"),
            std::string::npos)
      << contents.output;
}

}  // namespace
}  // namespace quill::testing
