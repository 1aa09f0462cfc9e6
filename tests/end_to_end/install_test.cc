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

// Tests what a user receives from the build tree: the installed files, the Debian package and the
// systemd example. Commands run through a shell in temporary directories; where their output goes
// to a log file there, the assertion prints that log on failure. The first test installs straight
// from the build directory, and the two package tests each build a package of their own through
// BuildPackage, so no test relies on another having run. The data-section and systemd tests look
// at the built program itself, through ProgramPath(). Where an outside tool is missing, the test
// that needs it is skipped, except that the manual page check is merely left out.
const std::string buildDir = QUILL_BUILD_DIR;

TEST(Install, PutsTheProgramAndItsManualPageInThePrefixAndTheProgramRuns) {
  TempDir prefix;
  const ProgramRun install = RunShell(
      prefix.path(), "cmake --install " + ShellQuote(buildDir) + " --prefix . > install.log 2>&1");
  ASSERT_EQ(install.exitCode, 0) << prefix.Read("install.log");
  EXPECT_TRUE(prefix.Exists("bin/quillaborontesvarnique"));
  const bool gzipped = prefix.Exists("share/man/man1/quillaborontesvarnique.1.gz");
  EXPECT_TRUE(gzipped || prefix.Exists("share/man/man1/quillaborontesvarnique.1"));
  for (const char* doc : {"LICENSE", "copyright"}) {
    EXPECT_TRUE(prefix.Exists(std::string("share/doc/quillaborontesvarnique/") + doc)) << doc;
  }
  // The examples, each file as the source tree has it.
  const std::string examples = QUILL_EXAMPLES_DIR;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(examples)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().string().substr(examples.size() + 1);
    EXPECT_EQ(prefix.Read("share/doc/quillaborontesvarnique/examples/" + relative),
              ReadWholeFile(entry.path().string()))
        << relative;
  }
  EXPECT_NE(prefix.Read("share/doc/quillaborontesvarnique/LICENSE")
                .find("Copyright (c) 2026 The Quillaborontesvarnique developers"),
            std::string::npos);

  TempDir board;
  std::filesystem::copy(QUILL_EXAMPLES_DIR "/sample-board", board.path(),
                        std::filesystem::copy_options::recursive);
  const ProgramRun run =
      RunShell(board.path(), "exec " + CommandFor(prefix / "bin/quillaborontesvarnique"));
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
    EXPECT_NE(man.output.find("Runtime error 002 at 0003:"), std::string::npos);
    EXPECT_NE(man.output.find("Quillaborontesvarnique " QUILL_PROJECT_VERSION), std::string::npos)
        << "the version is project()'s";
  }
}

// The Debian package, built with cpack in `out`; its file name, or "" when it
// could not be built.
std::string BuildPackage(const TempDir& out) {
  // cpack's own output goes to the log, which leaves only the names from ls in the captured
  // output. A failed cpack, or an ls that matches no package, gives a non-zero exit code.
  const ProgramRun pack = RunShell(out.path(), "cpack -G DEB -B . --config " +
                                                   ShellQuote(buildDir + "/CPackConfig.cmake") +
                                                   " > cpack.log 2>&1 && ls *.deb");
  if (pack.exitCode != 0) return "";
  // Takes the first name only: "a.deb\nb.deb\n" gives "a.deb".
  return pack.output.substr(0, pack.output.find('\n'));
}

TEST(Install, TheDebianPackageHoldsTheProgramTheManualPageAndTheCopyright) {
  if (RunShell("/", "command -v dpkg-deb && command -v cpack").exitCode != 0) {
    GTEST_SKIP() << "dpkg-deb or cpack is not installed";
  }
  TempDir out;
  const std::string deb = BuildPackage(out);
  ASSERT_FALSE(deb.empty()) << out.Read("cpack.log");
  const ProgramRun fields =
      RunShell(out.path(), "dpkg-deb -f " + ShellQuote(deb) +
                               " Package Version Section Maintainer Depends Description");
  EXPECT_NE(fields.output.find("Package: quillaborontesvarnique\n"), std::string::npos)
      << fields.output;
  EXPECT_NE(fields.output.find("Version: " QUILL_PROJECT_VERSION "\n"), std::string::npos)
      << fields.output;
  EXPECT_NE(fields.output.find("Section: utils\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Maintainer: "), std::string::npos) << fields.output;
  const size_t depends = fields.output.find("Depends: ");
#ifdef QUILL_STATIC_PROGRAM
  // A program linked statically needs no package of the system.
  EXPECT_EQ(depends, std::string::npos) << fields.output;
#else
  ASSERT_NE(depends, std::string::npos) << fields.output;
  // The same whatever tools the build machine has (dpkg-dev or not).
  EXPECT_EQ(fields.output.substr(depends, fields.output.find('\n', depends) - depends),
            "Depends: libc6 (>= 2.34)")
      << fields.output;
#endif
  EXPECT_NE(fields.output.find("Description: BBS master file list builder\n"), std::string::npos)
      << fields.output;
  const ProgramRun contents = RunShell(out.path(), "dpkg-deb -c " + ShellQuote(deb));
  for (const char* path :
       {"./usr/bin/quillaborontesvarnique\n", "./usr/share/man/man1/quillaborontesvarnique.1.gz\n",
        "./usr/share/doc/quillaborontesvarnique/LICENSE\n",
        "./usr/share/doc/quillaborontesvarnique/copyright\n",
        "./usr/share/doc/quillaborontesvarnique/changelog.gz\n"}) {
    EXPECT_NE(contents.output.find(path), std::string::npos) << path << contents.output;
  }

  // Unpacked as dpkg would install it: the program runs, stripped of its
  // symbols; the copyright file is machine-readable; the changelog's version
  // is the package's.
  const ProgramRun unpack = RunShell(out.path(), "dpkg-deb -x " + ShellQuote(deb) + " root");
  ASSERT_EQ(unpack.exitCode, 0);
  const std::string program = out / "root/usr/bin/quillaborontesvarnique";
  EXPECT_EQ(RunShell("/", "readelf -S " + ShellQuote(program) + " | grep -q '\\.symtab'").exitCode,
            1)
      << "the packaged program is stripped";
  TempDir board;
  std::filesystem::copy(QUILL_EXAMPLES_DIR "/sample-board", board.path(),
                        std::filesystem::copy_options::recursive);
  EXPECT_EQ(RunShell(board.path(), "exec " + CommandFor(program)).exitCode, 0);
  EXPECT_TRUE(out.Read("root/usr/share/doc/quillaborontesvarnique/copyright")
                  .starts_with("Format: https://www.debian.org/doc/packaging-manuals/"
                               "copyright-format/1.0/\n"));
  const ProgramRun changelog = RunShell(
      out.path(), "gzip -dc root/usr/share/doc/quillaborontesvarnique/changelog.gz | head -1");
  EXPECT_EQ(changelog.output,
            "quillaborontesvarnique (" QUILL_PROJECT_VERSION ") unstable; urgency=medium\n");
}

// The screens and buffers (over 100 KB, nearly all zeros) are made at
// start-up in zeroed memory, not carried in the executable's data.
TEST(Install, TheProgramsLargeStateIsNotInItsData) {
#ifdef QUILL_SANITIZED
  GTEST_SKIP() << "AddressSanitizer keeps every global, zeros and all, in the data";
#endif
  const ProgramRun sections = RunShell(
      "/", "readelf -S -W " + ShellQuote(ProgramBinary()) + " | awk '$2 == \".data\" {print $6}'");
  ASSERT_EQ(sections.exitCode, 0);
  ASSERT_FALSE(sections.output.empty()) << "a .data section";
  EXPECT_LT(std::stoul(sections.output, nullptr, 16), 8192u) << sections.output;
}

TEST(Install, LintianFindsNoErrorAndNoWarningInThePackage) {
  if (RunShell("/", "command -v lintian && command -v cpack").exitCode != 0) {
    GTEST_SKIP() << "lintian or cpack is not installed";
  }
  TempDir out;
  const std::string deb = BuildPackage(out);
  ASSERT_FALSE(deb.empty()) << out.Read("cpack.log");
  // Informational tags are allowed; overrides, if ever needed, live in the tree.
  const ProgramRun check = RunShell(
      out.path(), "lintian --fail-on error,warning " + ShellQuote(deb) + " >lint.log 2>&1");
  EXPECT_EQ(check.exitCode, 0) << out.Read("lint.log");
}

// The package's nightly units, templates whose instance names a board's
// directory: in the package where systemd finds them, also on a system that
// leaves out documentation and manual pages (found and enabled there with
// systemctl --root), and valid and hardened for a board in /srv/bbs.
TEST(Install, ThePackagesNightlyUnitsAreFoundByTheirBoardAndValid) {
  if (RunShell("/", "command -v dpkg-deb && command -v cpack && command -v systemd-analyze")
          .exitCode != 0) {
    GTEST_SKIP() << "dpkg-deb, cpack or systemd-analyze is not installed";
  }
  TempDir out;
  const std::string deb = BuildPackage(out);
  ASSERT_FALSE(deb.empty()) << out.Read("cpack.log");
  ASSERT_EQ(RunShell(out.path(), "dpkg-deb -x " + ShellQuote(deb) +
                                     " root && rm -rf root/usr/share/doc root/usr/share/man")
                .exitCode,
            0);
  const std::string units = out / "root/usr/lib/systemd/system";
  const std::string service =
      out.Read("root/usr/lib/systemd/system/quillaborontesvarnique@.service");
  const std::string timer = out.Read("root/usr/lib/systemd/system/quillaborontesvarnique@.timer");
  // A oneshot run in the instance's directory, as a user of its own, into the journal.
  for (const char* line : {"\nType=oneshot\n", "\nWorkingDirectory=%f\n", "\nReadWritePaths=%f\n",
                           "\nStandardOutput=journal\n", "\nUser=bbs\n",
                           "\nExecStart=/usr/bin/quillaborontesvarnique\n"}) {
    EXPECT_NE(service.find(line), std::string::npos) << line;
  }
  for (const char* line : {"\nOnCalendar=", "\nPersistent=true\n", "\nWantedBy=timers.target\n"}) {
    EXPECT_NE(timer.find(line), std::string::npos) << line;
  }
  const ProgramRun enabled = RunShell(
      out.path(),
      "mkdir -p root/etc && SYSTEMD_LOG_LEVEL=err systemctl --root=root enable "
      "quillaborontesvarnique@srv-bbs.timer && ls root/etc/systemd/system/timers.target.wants");
  EXPECT_EQ(enabled.output, "quillaborontesvarnique@srv-bbs.timer\n") << enabled.output;
  // Verified as the board in /srv/bbs, with this build's program in place
  // of the installed path.
  TempDir instance;
  std::string local = service;
  local.replace(local.find("/usr/bin/quillaborontesvarnique"),
                std::string("/usr/bin/quillaborontesvarnique").size(), ProgramPath());
  instance.Write("quillaborontesvarnique@srv-bbs.service", local);
  instance.Write("quillaborontesvarnique@srv-bbs.timer", timer);
  const ProgramRun verify =
      RunShell(instance.path(),
               "systemd-analyze verify --man=no ./quillaborontesvarnique@srv-bbs.service "
               "./quillaborontesvarnique@srv-bbs.timer > verify.log 2>&1");
  EXPECT_EQ(verify.exitCode, 0) << instance.Read("verify.log");
  EXPECT_EQ(instance.Read("verify.log"), "");
  // Hardened: an exposure of 2.0 at most, on systemd-analyze's scale of 10
  // (the threshold counts tenths).
  const ProgramRun security =
      RunShell(instance.path(),
               "systemd-analyze security --offline=yes --threshold=20 "
               "./quillaborontesvarnique@srv-bbs.service > security.log 2>&1");
  EXPECT_EQ(security.exitCode, 0) << instance.Read("security.log");
}

}  // namespace
}  // namespace quill::testing
