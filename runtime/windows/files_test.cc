// The files seam on Windows, on real files in a temporary directory.
#include "runtime/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "runtime/text_file.h"
#include "runtime/windows/control_events.h"
#include "runtime/windows/handles.h"
#include "runtime/windows/wide_name.h"
#include "tests/support/board_fixture.h"
#include "tests/support/dos_error_printer.h"
#include "tests/windows/import_patch.h"

namespace quill {
namespace {

class WindowsFiles : public testing::BoardTest {
 protected:
  static DosError OpenError(const char* name) {
    OpenedFile opened;
    const FileOutcome outcome = OpenFileForReading(name, opened);
    if (outcome.status == FileStatus::Done) CloseFileHandle(opened.handle, IoDirection::Read);
    return outcome.error;
  }
  static DosError CreateError(const char* name) {
    OpenedFile opened;
    const FileOutcome outcome = OpenFileForWriting(name, opened);
    if (outcome.status == FileStatus::Done) CloseFileHandle(opened.handle, IoDirection::Write);
    return outcome.error;
  }
  // Whether `name`, read as a listing's name, leads to the list's file.
  static bool NameTheList(const char* name) {
    FileIdentity list;
    FileIdentity listing;
    return IdentifyNamedFile("pcbfiles.lst", list).look == NameLook::Found &&
           IdentifyNamedFile(name, listing).look == NameLook::Found && list == listing;
  }
};

// The same errors as the text files' test, with Windows' own separator, and
// the seam's own limit on names.
TEST_F(WindowsFiles, SystemErrorsBecomeDosErrorNumbers) {
  board_.Write("plain", "x");
  std::filesystem::create_directory("adir");
  EXPECT_EQ(OpenError("adir\\missing"), DosError::FileNotFound);
  EXPECT_EQ(OpenError("nodir\\missing"), DosError::PathNotFound);
  EXPECT_EQ(OpenError("plain\\missing"), DosError::PathNotFound);
  EXPECT_EQ(CreateError("nodir\\out"), DosError::PathNotFound);
  EXPECT_EQ(OpenError("plain"), DosError::None);
  EXPECT_EQ(OpenError(std::string(80, 'n').c_str()), DosError::PathNotFound)
      << "longer than a DOS path";
}

TEST_F(WindowsFiles, NamesAreCodePage437AndCaseAndSeparatorsAreTheSystemsOwn) {
  // "ÄREA\ü.LST" in code page 437: 0x8E and 0x81.
  std::filesystem::create_directory(std::filesystem::path(L"\u00C4REA"));
  {
    OpenedFile opened;
    ASSERT_EQ(OpenFileForWriting("\x8e"
                                 "REA\\\x81.lst",
                                 opened)
                  .status,
              FileStatus::Done)
        << "the name was not read as code page 437";
    const FileHandle handle = opened.handle;
    const char bytes[] = "listing";
    EXPECT_EQ(WriteFileBytes(handle, bytes, 7).count, 7u);
    EXPECT_EQ(CloseFileHandle(handle, IoDirection::Write), DosError::None);
  }
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(L"\u00C4REA/\u00FC.lst")));
  EXPECT_EQ(OpenError("\x8e"
                      "rea/\x81.LST"),
            DosError::None);
}

// A board deep in the tree: the full path of a listing passes MAX_PATH,
// which Windows lifts for names given as \\?\ full paths. (Wine opens
// such names either way; the name's form is what shows.)
TEST_F(WindowsFiles, ANameWhoseFullPathIsTooLongForMaxPathIsOpenedAsALiteralFullPath) {
  std::filesystem::path deep = std::filesystem::current_path();
  while (deep.wstring().size() < 200) deep /= std::wstring(40, L'd');
  std::filesystem::create_directories(deep / "eeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
  std::filesystem::current_path(deep);
  {
    std::FILE* listing =
        _wfopen((deep.wstring() + L"\\eeeeeeeeeeeeeeeeeeeeeeeeeeeeee\\listing-with-a-long-name.lst")
                    .c_str(),
                L"wb");
    ASSERT_NE(listing, nullptr);
    std::fputs("deep\r\n", listing);
    std::fclose(listing);
  }
  const char* name = "eeeeeeeeeeeeeeeeeeeeeeeeeeeeee/listing-with-a-long-name.lst";
  WideName wide;
  ASSERT_TRUE(ToWideName(name, wide));
  const std::wstring expected = L"\\\\?\\" + deep.wstring() +
                                L"\\eeeeeeeeeeeeeeeeeeeeeeeeeeeeee\\listing-with-a-long-name.lst";
  EXPECT_EQ(std::wstring(wide.text), expected);
  EXPECT_EQ(OpenError(name), DosError::None);
  // A short one, and a device name, stay as written.
  ASSERT_TRUE(ToWideName("a.lst", wide));
  EXPECT_EQ(std::wstring(wide.text), L"a.lst");
  ASSERT_TRUE(ToWideName("CON", wide));
  EXPECT_EQ(std::wstring(wide.text), L"CON");
  std::filesystem::current_path(board_.path());
}

// The prefix from the length on that Windows' MAX_PATH refuses: 248 and up
// (a directory's limit, and a file's from 260 with its NUL), never below.
TEST_F(WindowsFiles, TheLiteralPrefixStartsAtAFullPathOf248Characters) {
  std::filesystem::path deep = std::filesystem::current_path();
  while (deep.wstring().size() < 190) deep /= std::wstring(30, L'p');
  std::filesystem::create_directories(deep);
  std::filesystem::current_path(deep);
  const std::size_t base = deep.wstring().size() + 1;  // the directory and its backslash
  for (const std::size_t fullLength : {std::size_t{247}, std::size_t{248}, std::size_t{259}}) {
    const std::string name(fullLength - base, 'n');
    WideName wide;
    ASSERT_TRUE(ToWideName(name.c_str(), wide)) << fullLength;
    const std::wstring full = deep.wstring() + L"\\" + std::wstring(name.begin(), name.end());
    ASSERT_EQ(full.size(), fullLength);
    EXPECT_EQ(std::wstring(wide.text),
              fullLength < 248 ? std::wstring(name.begin(), name.end()) : L"\\\\?\\" + full)
        << "a full path of " << fullLength << " characters";
  }
  std::filesystem::current_path(board_.path());
}

TEST_F(WindowsFiles, SameFileIsFoundThroughAnyNameAndLockedFilesAreDenied) {
  TextFile list;
  OpenWrite(list, "pcbfiles.lst");
  CutText(list);
  ASSERT_EQ(TakeIoResult(), DosError::None);
  ASSERT_TRUE(CreateHardLinkW(L"hard", L"pcbfiles.lst", nullptr));
  board_.Write("other", "");
  for (const char* name : {"pcbfiles.lst", ".\\PCBFILES.LST", "hard"}) {
    TextFile listing;
    OpenRead(listing, name);
    ASSERT_EQ(TakeIoResult(), DosError::None) << name;
    EXPECT_TRUE(MayBeSameFile(listing, list)) << name;
    CloseText(listing);
    EXPECT_TRUE(NameTheList(name)) << name;
  }
  EXPECT_FALSE(NameTheList("other"));
  EXPECT_FALSE(NameTheList("missing"));
  // The list is open for writing, and no one else may write it meanwhile.
  EXPECT_EQ(CreateError("pcbfiles.lst"), DosError::AccessDenied);
  CloseText(list);
}

TEST_F(WindowsFiles, AConsoleOrPipeIsNoDiskFileUnderAnotherName) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  TextFile list;
  OpenWrite(list, "pcbfiles.lst");
  CutText(list);
  OpenedFile listOpened;
  ASSERT_EQ(OpenFileForReading("pcbfiles.lst", listOpened).status, FileStatus::Done);
  const FileHandle listHandle = listOpened.handle;
  FileIdentity pipe;
  FileIdentity listIdentity;
  EXPECT_EQ(IdentifyOpenFile(FromHandle(readEnd), pipe), DosError::None);
  EXPECT_EQ(IdentifyOpenFile(listHandle, listIdentity), DosError::None);
  EXPECT_FALSE(pipe == listIdentity);
  // A pipe whose writer is gone has come to its end.
  CloseHandle(writeEnd);
  char byte = 0;
  const FileOutcome read = ReadFileBytes(FromHandle(readEnd), &byte, 1);
  EXPECT_EQ(read.status, FileStatus::Done);
  EXPECT_EQ(read.count, 0u);
  CloseHandle(readEnd);
  CloseFileHandle(listHandle, IoDirection::Read);
  CloseText(list);
}

TEST_F(WindowsFiles, AReadThatWaitsOnAPipeAsStandardInputEndsWhenTheBreakKeyIsPressed) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  const DWORD written = [&] {
    DWORD count = 0;
    WriteFile(writeEnd, "ab", 2, &count, nullptr);
    return count;
  }();
  ASSERT_EQ(written, 2u);
  char bytes[8] = {};
  FileOutcome read = ReadFileBytes(FromHandle(readEnd), bytes, sizeof bytes);
  EXPECT_EQ(read.status, FileStatus::Done);
  EXPECT_EQ(read.count, 2u) << "what the pipe holds, without waiting for more";
  // Nothing more comes, and the writer stays: a read of standard input waits
  // until the break key, as the console's control handler records it.
  const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, readEnd));
  std::thread breakKey([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    breakRequested = 1;
  });
  read = ReadFileBytes(FromHandle(readEnd), bytes, sizeof bytes);
  breakKey.join();
  SetStdHandle(STD_INPUT_HANDLE, standardInput);
  EXPECT_EQ(read.status, FileStatus::Interrupted);
  breakRequested = 0;
  CloseHandle(writeEnd);
  CloseHandle(readEnd);
}

// Stand-ins for the calls that the control handler can cancel: each takes
// the break as the handler does (it records the request, wakes the main
// thread and cancels its call) and then fails as a cancelled call fails.
void TakeTheBreakAndCancel() {
  OnControlEvent(CTRL_C_EVENT);
  SetLastError(ERROR_OPERATION_ABORTED);
}
HANDLE WINAPI CancelledCreateFile(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                  HANDLE) {
  TakeTheBreakAndCancel();
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI CancelledOnHandle(HANDLE) {
  TakeTheBreakAndCancel();
  return FALSE;
}
BOOL WINAPI CancelledInformationEx(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) {
  TakeTheBreakAndCancel();
  return FALSE;
}
BOOL WINAPI CancelledInformation(HANDLE, LPBY_HANDLE_FILE_INFORMATION) {
  TakeTheBreakAndCancel();
  return FALSE;
}
BOOL WINAPI CancelledWrite(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  TakeTheBreakAndCancel();
  return FALSE;
}

TextFile theList;
TextFile theListing;

// A break that cancels a call of the files seam, wherever it is made, is
// the break: the stop is left pending, and the end takes it as the break key
// (255). It is never a hardware failure (162), nor the list's error.
TEST_F(WindowsFiles, ACallThatTheBreakCancelsIsTheBreakWhereverItIsMade) {
  board_.Write("listing", "line\r\n");
  board_.Write("pcbfiles.lst", "old list\r\n");
  using Call = std::pair<const char*, void*>;
  const Call createFile{"CreateFileW", reinterpret_cast<void*>(CancelledCreateFile)};
  const std::vector<Call> identity{
      {"GetFileInformationByHandleEx", reinterpret_cast<void*>(CancelledInformationEx)},
      {"GetFileInformationByHandle", reinterpret_cast<void*>(CancelledInformation)}};
  struct Case {
    const char* what;
    std::vector<Call> cancelled;
    void (*before)();  // made for real
    void (*during)();  // made with the calls cancelled
  };
  const Case cases[] = {
      {"the open of a listing", {createFile}, [] {}, [] { OpenRead(theListing, "listing"); }},
      {"the open of the list", {createFile}, [] {}, [] { OpenWrite(theList, "pcbfiles.lst"); }},
      {"the cut of the list",
       {{"SetEndOfFile", reinterpret_cast<void*>(CancelledOnHandle)}},
       [] { OpenWrite(theList, "pcbfiles.lst"); },
       [] { CutText(theList); }},
      {"a write of the list",
       {{"WriteFile", reinterpret_cast<void*>(CancelledWrite)}},
       [] {
         OpenWrite(theList, "pcbfiles.lst");
         WriteLine(theList, {"line"});
       },
       [] { CloseText(theList); }},
      {"the flush of the list as it is closed",
       {{"FlushFileBuffers", reinterpret_cast<void*>(CancelledOnHandle)}},
       [] { OpenWrite(theList, "pcbfiles.lst"); },
       [] { CloseText(theList); }},
      {"the look at an open listing's identity", identity,
       [] {
         OpenWrite(theList, "pcbfiles.lst");
         OpenRead(theListing, "listing");
       },
       [] { MayBeSameFile(theListing, theList); }},
      {"the open that looks at a listing's name",
       {createFile},
       [] { OpenWrite(theList, "pcbfiles.lst"); },
       [] { MayBeNamedFile(theList, "listing"); }},
      {"the look at the file a listing's name opens", identity,
       [] { OpenWrite(theList, "pcbfiles.lst"); }, [] { MayBeNamedFile(theList, "listing"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    ASSERT_EQ(pendingIoResult, DosError::None);
    {
      std::vector<std::unique_ptr<testing::ImportPatch>> patches;
      for (const auto& [name, standIn] : c.cancelled) {
        patches.push_back(std::make_unique<testing::ImportPatch>(name, standIn));
        ASSERT_TRUE(patches.back()->patched()) << name;
      }
      c.during();
    }
    EXPECT_EQ(pendingIoResult, DosError::StopPending);
    EXPECT_NE(breakRequested, 0) << "the stand-in was never called";
    breakRequested = 0;
    if (wakeEvent != nullptr) ResetEvent(wakeEvent);
    for (TextFile* file : {&theList, &theListing}) {
      pendingIoResult = DosError::None;
      if (file->mode != FileMode::Closed) CloseText(*file);
    }
    pendingIoResult = DosError::None;
  }
}

// A cancel that no stop request made is nobody's: a failure as any other,
// which the program reports, never a request it would wait to act on.
TEST_F(WindowsFiles, ACancelWithoutARequestIsAFailure) {
  {
    const testing::ImportPatch open(
        "CreateFileW", reinterpret_cast<void*>(+[](LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES,
                                                   DWORD, DWORD, HANDLE) -> HANDLE {
          SetLastError(ERROR_OPERATION_ABORTED);
          return INVALID_HANDLE_VALUE;
        }));
    ASSERT_TRUE(open.patched());
    EXPECT_EQ(OpenError("listing"), DosError::HardwareFailure);
  }
}

// The clock as a share that answers slowly makes it: each refused open
// takes a second.
LONGLONG slowShareTicks = 0;
int sharedOpens = 0;
void* realCounter = nullptr;
BOOL WINAPI CounterWithSlowShare(LARGE_INTEGER* now) {
  const BOOL read = reinterpret_cast<BOOL(WINAPI*)(LARGE_INTEGER*)>(realCounter)(now);
  now->QuadPart += slowShareTicks;
  return read;
}
HANDLE WINAPI SlowShareRefusal(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  slowShareTicks += frequency.QuadPart;
  ++sharedOpens;
  SetLastError(ERROR_SHARING_VIOLATION);
  return INVALID_HANDLE_VALUE;
}

// The wait for a list that a reader holds lasts its 10 s by the clock, not
// a count of tries: where each refused open takes a second, about ten tries
// (a count of a hundred would wait a hundred seconds), and then DOS's
// number for a file another holds.
TEST_F(WindowsFiles, TheWaitForAHeldListIsCountedInTimeNotInTries) {
  testing::ImportPatch counter("QueryPerformanceCounter",
                               reinterpret_cast<void*>(CounterWithSlowShare));
  ASSERT_TRUE(counter.patched());
  realCounter = counter.original();
  slowShareTicks = 0;
  sharedOpens = 0;
  DosError error = DosError::None;
  {
    const testing::ImportPatch open("CreateFileW", reinterpret_cast<void*>(SlowShareRefusal));
    ASSERT_TRUE(open.patched());
    OpenedFile opened;
    error = OpenFileForWriting("pcbfiles.lst", opened).error;
  }
  EXPECT_EQ(error, DosError::AccessDenied);
  EXPECT_GE(sharedOpens, 5) << "tried again while the 10 s lasted";
  EXPECT_LE(sharedOpens, 11) << "each try took a second: no more than 10 s of them";
}

int opensAfterTheBreak = 0;
HANDLE WINAPI ShareRefusal(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  if (breakRequested != 0) ++opensAfterTheBreak;
  SetLastError(ERROR_SHARING_VIOLATION);
  return INVALID_HANDLE_VALUE;
}

// A break during the wait for a held list ends the wait at once, as the
// handler gives it (the request, then its event), whenever in the wait it
// comes: the open is cut short, for the end to act on the break.
TEST_F(WindowsFiles, ABreakDuringTheWaitForAHeldListEndsItAtOnce) {
  InstallSignalHandlers();
  ASSERT_NE(wakeEvent, nullptr);
  for (const int afterMs : {0, 150, 1000}) {
    SCOPED_TRACE(afterMs);
    opensAfterTheBreak = 0;
    const testing::ImportPatch open("CreateFileW", reinterpret_cast<void*>(ShareRefusal));
    ASSERT_TRUE(open.patched());
    std::thread handler([afterMs] {
      Sleep(static_cast<DWORD>(afterMs));
      OnControlEvent(CTRL_C_EVENT);
    });
    OpenedFile opened;
    const FileOutcome outcome = OpenFileForWriting("pcbfiles.lst", opened);
    handler.join();
    EXPECT_EQ(outcome.status, FileStatus::Interrupted);
    // (One open may begin just as the break comes, between the wait's end and
    // the open; none after that.)
    EXPECT_LE(opensAfterTheBreak, 1) << "the list was tried again after the break";
    breakRequested = 0;
    ResetEvent(wakeEvent);
  }
}

}  // namespace
}  // namespace quill
