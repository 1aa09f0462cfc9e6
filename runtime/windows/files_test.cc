// The files seam on Windows, on real files in a temporary directory.
#include "runtime/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/stop_request.h"
#include "runtime/text_file.h"
#include "runtime/windows/handles.h"
#include "runtime/windows/wide_name.h"
#include "tests/support/board_fixture.h"
#include "tests/support/dos_error_printer.h"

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

}  // namespace
}  // namespace quill
