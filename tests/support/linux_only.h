// Tests that need what a POSIX system gives a test (symbolic links and hard
// links it makes itself, pipes, descriptors, signals) and Linux's own
// (/dev/full, /proc, memfd_create, SIGPWR) are built on Linux only. Each
// such part of a test file stands inside
//   #if QUILL_LINUX_TESTS  // Linux only: <what it needs>
// and the Windows build has its own tests of those paths where Windows has
// them (runtime/windows/*_test.cc).
#pragma once

#if defined(__linux__)
#define QUILL_LINUX_TESTS 1
#else
#define QUILL_LINUX_TESTS 0
#endif
