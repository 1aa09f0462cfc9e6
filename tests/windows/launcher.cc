// Starts a command line as a scheduler does, in a console without a window
// (CREATE_NO_WINDOW), waits for it and exits with its exit code. With
// --no-standard-handles the child starts with none (the Windows form of
// standard streams that came closed).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// --hold PATH MS: opens PATH for reading, sharing reading only (as a caller
// downloading the file holds it), says "held" on standard output, keeps it
// MS milliseconds and lets it go.
int Hold(const char* path, const char* milliseconds) {
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "CreateFile failed: %lu\n", GetLastError());
    return 2;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::strtoul(milliseconds, nullptr, 10)));
  CloseHandle(file);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--hold") == 0) return Hold(argv[2], argv[3]);
  const bool noStandardHandles = argc == 3 && std::strcmp(argv[1], "--no-standard-handles") == 0;
  if (argc != 2 && !noStandardHandles) {
    std::fprintf(stderr,
                 "usage: launcher [--no-standard-handles] \"COMMAND LINE\" | --hold PATH MS\n");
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
