// Tests that need what only a POSIX system gives a test (symbolic links and
// hard links it makes itself, /dev/full, pipes, descriptors, signals) are
// built on Linux only. Each such part of a test file stands inside
//   #if QUILL_POSIX_TESTS  // Linux only: <what it needs>
// and the Windows build has its own tests of those paths where Windows has
// them (runtime/windows/*_test.cc).
#pragma once

// (They use Linux's own facilities too: /proc, memfd_create, SIGPWR.)
#if defined(__linux__)
#define QUILL_POSIX_TESTS 1
#else
#define QUILL_POSIX_TESTS 0
#endif
