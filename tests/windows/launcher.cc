// Starts a command line as a scheduler does, in a console without a window
// (CREATE_NO_WINDOW), waits for it and exits with its exit code. With
// --no-standard-handles the child starts with none (the Windows form of
// standard streams that came closed).
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool noStandardHandles = argc == 3 && std::strcmp(argv[1], "--no-standard-handles") == 0;
  if (argc != 2 && !noStandardHandles) {
    std::fprintf(stderr, "usage: launcher [--no-standard-handles] \"COMMAND LINE\"\n");
    return 2;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (noStandardHandles) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, argv[argc - 1], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "CreateProcess failed: %lu\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
