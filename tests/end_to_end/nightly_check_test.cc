// The README's nightly check, as it stands there, on the logs and lists of
// real runs of the README's cron line: each way a night can end gets its
// own verdict, and only a complete list passes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/board_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// The shell block of the README that starts with `start`, up to its fence.
std::string ReadmeBlock(const std::string& start) {
  const std::string readme = ReadWholeFile(QUILL_EXAMPLES_DIR "/../README.md");
  const std::size_t begin = readme.find("```sh\n" + start);
  if (begin == std::string::npos) return "";
  const std::size_t body = begin + 6;
  return readme.substr(body, readme.find("\n```", body) - body + 1);
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The process that holds `path` open, other than this one; -1 when none.
pid_t HolderOf(const std::string& path) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const auto& fd : std::filesystem::directory_iterator(entry.path() / "fd", error)) {
      if (std::filesystem::read_symlink(fd.path(), error).string() == path &&
          std::stoi(name) != getpid()) {
        return std::stoi(name);
      }
    }
  }
  return -1;
}

struct Night {
  const char* name;
  std::string config;  // "<none>": no pcbfile.cfg
  int signal;          // sent while the run waits on its FIFO listing; 0: none
  std::string verdict;
  std::string jobLimit = "";      // a shell command before the job's
  std::string programLimit = "";  // a command that runs the program
  std::string oldList = "";       // a list left by the night before, under that name
};

// The job's command of a crontab block, as cron runs it: the crontab line's
// part after the time.
std::string JobOf(const std::string& block) {
  const std::size_t command = block.find("cd /srv/bbs");
  return block.substr(command, block.find("' |", command) - command);
}

// Each way a night ends gets its own verdict from the README's check, and
// the README's mail alert mails exactly the nights that are not complete:
// its cron job prints the verdict (cron mails what a job prints) then only.
TEST(NightlyCheck, NamesEachWayANightEndsAndTheAlertMailsEveryNightThatIsNotComplete) {
  const std::string cronLine = ReadmeBlock("echo '15 3 * * *");
  const std::string alertLines = ReadmeBlock("printf '%s\\n' 'MAILTO=");
  const std::string install = ReadmeBlock("sudo tee /usr/local/bin/pcbfiles-check");
  ASSERT_FALSE(cronLine.empty());
  ASSERT_FALSE(alertLines.empty());
  ASSERT_FALSE(install.empty());
  // The check as the block installs it: the lines of its here-document.
  const std::size_t body = install.find('\n') + 1;
  const std::string check = install.substr(body, install.find("\nCHECK\n") + 1 - body);
  const std::string job = JobOf(cronLine);
  const std::string alert = JobOf(alertLines);
  // The alert's job is the cron line's, and then the check.
  ASSERT_EQ(alert.substr(0, job.size()), job);
  AreaList tooMany;
  for (int area = 0; area < 101; ++area) tooMany.push_back({"a.lst", "Area"});
  // Adding lines of 103 characters (two rows of the transcript) and headings
  // of 16 bytes: the log passes 512 bytes (the file size limit below) at the
  // fifth area, the list never does. (A row cut short leaves the exit line
  // at the end of the log's last line.)
  const std::string longPath = std::string(73, 'a') + ".lst";
  const AreaList longPaths(7, {longPath, "L"});
  const Night nights[] = {
      {"a complete list", ConfigFor({{"a.lst", "A"}}), 0, "the list is complete"},
      {"a missing listing", ConfigFor({{"a.lst", "A"}, {"gone.lst", "Gone"}}), 0,
       "failed: Runtime error 002 at 0003:0004."},
      {"no configuration", "<none>", 0,
       "failed: no readable pcbfile.cfg in the board's directory (no list written)"},
      {"areas left out", ConfigFor(tooMany), 0,
       "failed: pcbfile.cfg names 1 more area than the 100 it can hold; it was left out."},
      {"an empty configuration", "", 0, "failed: the list is empty (pcbfile.cfg names no area)"},
      {"the break", ConfigFor({{"a.lst", "A"}, {"wait.fifo", "Waits"}}), SIGINT,
       "stopped by the break key (exit 255)"},
      {"a signal", ConfigFor({{"a.lst", "A"}, {"wait.fifo", "Waits"}}), SIGTERM,
       "ended by signal 15 (exit 143)"},
      {"no board directory", "<no board>", 0,
       "failed before the program ran (exit 2: the cd or the log)"},
      {"a log that fills its disk", ConfigFor(longPaths), 0,
       "failed: the log was cut short (its disk full?); the run's end is unknown",
       "trap '' XFSZ; ulimit -f 1; "},
      {"a log that filled its disk, and then had room again", ConfigFor(longPaths), 0,
       "failed: the log could not be written (exit 101); the list was still made", "",
       "prlimit --fsize=512 "},
      {"a board moved from DOS, its list in capitals", ConfigFor({{"a.lst", "A"}}), 0,
       "the list is complete", "", "", "PCBFILES.LST"},
      {"a board moved from DOS whose configuration names no area", "", 0,
       "failed: the list is empty (pcbfile.cfg names no area)", "", "", "PCBFILES.LST"},
      {"a listing named as the program's own message",
       ConfigFor({{"Config File Not Found.lst", "A"}, {"than the 100 it can hold.lst", "B"}}), 0,
       "the list is complete"},
  };
  for (const Night& night : nights) {
    TempDir root;
    const std::string board = root / "srv-bbs";
    const std::string logs = root / "log-bbs";
    std::filesystem::create_directories(logs);
    if (night.config != "<no board>") {
      std::filesystem::create_directories(board);
      WriteFileBytes(board + "/a.lst", "first area\r\n");
      WriteFileBytes((std::filesystem::path(board) / longPath).string(), "first area\r\n");
      WriteFileBytes(board + "/Config File Not Found.lst", "first area\r\n");
      WriteFileBytes(board + "/than the 100 it can hold.lst", "first area\r\n");
      if (!night.oldList.empty()) WriteFileBytes(board + "/" + night.oldList, "last night\r\n");
      if (night.config != "<none>") WriteFileBytes(board + "/pcbfile.cfg", night.config);
      if (night.signal != 0) {
        ASSERT_EQ(mkfifo((board + "/wait.fifo").c_str(), 0600), 0);
      }
    }
    const auto here = [&](const std::string& text) {
      return Replaced(
          Replaced(Replaced(Replaced(text, "/srv/bbs", board), "/var/log/bbs", logs),
                   "/usr/bin/quillaborontesvarnique", night.programLimit + "\"$PROGRAM\""),
          "/usr/local/bin/pcbfiles-check", "sh " + (root / "pcbfiles-check"));
    };
    WriteFileBytes(root / "pcbfiles-check", here(check));
    std::string mailed;
    std::thread cron([&] { mailed = RunShell(root.path(), night.jobLimit + here(alert)).output; });
    if (night.signal != 0) {
      pid_t program = -1;
      for (int waitedMs = 0; program < 0 && waitedMs < 10000; waitedMs += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        program = HolderOf(board + "/wait.fifo");
      }
      EXPECT_GT(program, 0) << night.name;
      if (program > 0) kill(program, night.signal);
    }
    cron.join();
    if (night.config == ConfigFor(longPaths)) {
      std::string expected;
      for (int area = 0; area < 7; ++area) expected += Heading("L") + "first area\r\n";
      EXPECT_EQ(ReadWholeFile(board + "/pcbfiles.lst"), expected) << night.name;
    }
    if (!night.oldList.empty()) {
      EXPECT_FALSE(std::filesystem::exists(board + "/pcbfiles.lst"))
          << night.name << ": the program wrote into the list in capitals";
    }
    const ProgramRun verdict = RunShell(root.path(), "sh ./pcbfiles-check");
    EXPECT_EQ(verdict.output, night.verdict + "\n") << night.name << "\n"
                                                    << ReadWholeFile(logs + "/pcbfiles.log");
    const bool complete = night.verdict == "the list is complete";
    // (A job limited in its file size cuts the log; what it mails is the
    // verdict of the check that runs inside it, as cron would mail it.)
    EXPECT_EQ(mailed, complete ? "" : night.verdict + "\n") << night.name;
  }
}

// The README's blocks that a sysop pastes whole before the first night (the
// board's directories, the sample board's first run), run as written on a
// machine whose board already holds its own pcbfile.cfg and listings: the
// board stays as it was, and the sample board runs in a directory of its
// own. (The shell runs them as this user: without sudo, the package's
// installs and the user's creation left out, the paths made the test's own.)
TEST(ReadmeBlocks, NeverTouchAnExistingBoard) {
  const std::string directories =
      ReadmeBlock("sudo apt-get install -y --no-install-recommends cron");
  const std::string sample = ReadmeBlock("mkdir -p ~/bbs-sample");
  ASSERT_FALSE(directories.empty());
  ASSERT_FALSE(sample.empty());
  TempDir root;
  const std::string board = root / "srv-bbs";
  std::filesystem::create_directories(board + "/areas");
  WriteFileBytes(board + "/pcbfile.cfg", ConfigFor({{"areas/comm.lst", "Our own area"}}));
  for (const char* listing : {"comm.lst", "utils.lst", "games.lst", "newups.lst"}) {
    WriteFileBytes(board + "/areas/" + listing, std::string("our own ") + listing + "\r\n");
  }
  const auto before = ReadWholeFile(board + "/pcbfile.cfg") +
                      ReadWholeFile(board + "/areas/comm.lst") +
                      ReadWholeFile(board + "/areas/newups.lst");
  std::string script;
  for (const std::string& line : Lines(directories + sample)) {
    if (line.find("apt-get") != std::string::npos || line.starts_with("id bbs")) continue;
    script += line + "\n";
  }
  script = Replaced(Replaced(script, "sudo ", ""), "-o bbs -g bbs ", "");
  script = Replaced(Replaced(script, "/srv/bbs", board), "/var/log/bbs", root / "log-bbs");
  script = Replaced(script, "/usr/share/doc/quillaborontesvarnique/examples", QUILL_EXAMPLES_DIR);
  script = Replaced(Replaced(script, "~/", root.path() + "/home/"), "&& quillaborontesvarnique",
                    "&& \"$PROGRAM\" > screen.out");
  const ProgramRun run = RunShell(root.path(), "set -e\n" + script);
  EXPECT_EQ(run.exitCode, 0) << script;
  EXPECT_EQ(ReadWholeFile(board + "/pcbfile.cfg") + ReadWholeFile(board + "/areas/comm.lst") +
                ReadWholeFile(board + "/areas/newups.lst"),
            before)
      << "the board's own files changed";
  EXPECT_FALSE(std::filesystem::exists(board + "/pcbfiles.lst"));
  EXPECT_EQ(ReadWholeFile(root / "home/bbs-sample/pcbfile.cfg"),
            ReadWholeFile(QUILL_EXAMPLES_DIR "/sample-board/pcbfile.cfg"));
  EXPECT_NE(ReadWholeFile(root / "home/bbs-sample/pcbfiles.lst").find("File Area: Communications"),
            std::string::npos);
}

}  // namespace
}  // namespace quill::testing
