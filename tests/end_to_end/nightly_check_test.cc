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
};

TEST(NightlyCheck, NamesEachWayANightEnds) {
  const std::string cronLine = ReadmeBlock("echo '15 3 * * *");
  const std::string check = ReadmeBlock("log=/var/log/bbs/pcbfiles.log");
  ASSERT_FALSE(cronLine.empty());
  ASSERT_FALSE(check.empty());
  // The job's command, as cron runs it: the crontab line's part after the time.
  const std::size_t command = cronLine.find("cd /srv/bbs");
  const std::string job = cronLine.substr(command, cronLine.find("' |") - command);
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
       "failed: the log was cut short (its disk full?); the run's end is unknown", "ulimit -f 1; "},
      {"a log that filled its disk, and then had room again", ConfigFor(longPaths), 0,
       "failed: the log could not be written (exit 101); the list was still made", "",
       "prlimit --fsize=512 "},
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
      if (night.config != "<none>") WriteFileBytes(board + "/pcbfile.cfg", night.config);
      if (night.signal != 0) {
        ASSERT_EQ(mkfifo((board + "/wait.fifo").c_str(), 0600), 0);
      }
    }
    const auto here = [&](const std::string& text) {
      return Replaced(Replaced(Replaced(text, "/srv/bbs", board), "/var/log/bbs", logs),
                      "/usr/bin/quillaborontesvarnique", night.programLimit + "\"$PROGRAM\"");
    };
    std::thread cron([&] { RunShell(root.path(), night.jobLimit + here(job)); });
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
    const ProgramRun verdict = RunShell(root.path(), here(check));
    EXPECT_EQ(verdict.output, night.verdict + "\n") << night.name << "\n"
                                                    << ReadWholeFile(logs + "/pcbfiles.log");
  }
}

}  // namespace
}  // namespace quill::testing
