#include "tests/support/process_state.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace quill::testing {

namespace {

// The fields of /proc/PID/stat after the command's name, from the state on
// (field 3); empty when there is no such process.
std::string FieldsFromState(int pid) {
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? "" : stat.substr(end + 2);
}

}  // namespace

char ProcessState(int pid) {
  const std::string fields = FieldsFromState(pid);
  if (fields.empty()) return '\0';
  return fields[0];
}

bool WaitForProcessState(int pid, bool (*reached)(char), int timeoutMs) {
  for (int waitedMs = 0;; waitedMs += 10) {
    if (reached(ProcessState(pid))) return true;
    if (waitedMs >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

long long ProcessorTicks(int pid) {
  std::istringstream fields(FieldsFromState(pid));
  std::string field;
  long long total = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index >= 14) total += std::stoll(field);  // utime and stime
  }
  return total;
}

void EndSession(int sessionId) {
  if (sessionId <= 0) return;
  // Twice: a process that forked while the first round went by.
  for (int round = 0; round < 2; ++round) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      // Field 6 of stat, the session: the fourth after the state.
      std::istringstream fields(FieldsFromState(std::stoi(name)));
      std::string state, parent, group;
      int session = 0;
      if (fields >> state >> parent >> group >> session && session == sessionId) {
        kill(std::stoi(name), SIGKILL);
      }
    }
  }
}

}  // namespace quill::testing
