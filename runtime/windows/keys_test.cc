// The keys of the Windows seam on a real console input buffer, records
// written into it as the console would deliver them. They need a console:
// without one they are skipped, and windows_end_to_end's console_tests case
// runs them in a tmux window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "runtime/windows/control_events.h"
#include "runtime/windows/handles.h"
#include "tests/windows/import_patch.h"

namespace quill {
namespace {

class WindowsConsoleKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (input_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &savedMode_)) {
      GTEST_SKIP() << "needs a console";
    }
    ASSERT_TRUE(SetConsoleMode(
        input_, savedMode_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)));
    FlushConsoleInputBuffer(input_);
    ResetStopRequests();
  }
  void TearDown() override {
    if (input_ == INVALID_HANDLE_VALUE) return;
    SetConsoleMode(input_, savedMode_);
    FlushConsoleInputBuffer(input_);
    CloseHandle(input_);
    ResetStopRequests();
  }

  static INPUT_RECORD Key(bool down, WORD virtualKey, wchar_t character) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
  }
  void Deliver(const INPUT_RECORD* records, DWORD count) const {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input_, records, count, &written));
    ASSERT_EQ(written, count);
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
  DWORD savedMode_ = 0;
};

// A character that comes with a key's release and with no press of its own
// (conhost gives Alt+Numpad's so, with the release of Alt) is a key; the
// release of a key whose press gave its character is none.
TEST_F(WindowsConsoleKeys, ACharacterThatComesWithAKeysReleaseIsTyped) {
  // 'a' pressed and let go; Alt+Numpad 176 (the digits give nothing, Alt's
  // release gives U+2591); then 'b'.
  const INPUT_RECORD records[] = {Key(true, 'A', L'a'),      Key(false, 'A', L'a'),
                                  Key(true, VK_MENU, 0),     Key(true, VK_NUMPAD1, 0),
                                  Key(false, VK_NUMPAD1, 0), Key(false, VK_MENU, 0x2591),
                                  Key(true, 'B', L'b'),      Key(false, 'B', L'b')};
  Deliver(records, 8);
  std::u32string characters;
  for (int i = 0; i < 3; ++i) {
    TerminalKey key;
    const FileOutcome outcome = ReadTerminalKey(FromHandle(input_), key);
    ASSERT_EQ(outcome.status, FileStatus::Done) << i;
    EXPECT_TRUE(key.wholeCharacter) << i;
    characters += key.value;
  }
  EXPECT_EQ(characters, U"a\u2591b");
}

// A release types only where the console composes a character on one (Alt's
// release after Alt+Numpad, a character outside the layout: virtual key 0,
// VK_PACKET): a release whose key's press typed is none, whatever it
// carries (Windows Terminal gives key-ups the character of the shift state
// at their time), and so is the release of a key whose press this process
// never saw (the Enter that started it from cmd) or that gave nothing.
TEST_F(WindowsConsoleKeys, AReleaseTypesOnlyWhereTheConsoleComposesACharacterOnOne) {
  struct Case {
    const char* name;
    std::vector<INPUT_RECORD> records;
    std::u32string typed;
  };
  const Case cases[] = {
      // Shift let go before A: A's release carries 'a'.
      {"Shift released first",
       {Key(true, VK_SHIFT, 0), Key(true, 'A', L'A'), Key(false, VK_SHIFT, 0),
        Key(false, 'A', L'a'), Key(true, 'B', L'b'), Key(false, 'B', L'b')},
       U"Ab"},
      // "Hello" typed fast: each key's release comes after the next press,
      // H's with 'h' once Shift is up.
      {"keys overlapping",
       {Key(true, VK_SHIFT, 0), Key(true, 'H', L'H'), Key(false, VK_SHIFT, 0), Key(true, 'E', L'e'),
        Key(false, 'H', L'h'), Key(true, 'L', L'l'), Key(false, 'E', L'e'), Key(false, 'L', L'l'),
        Key(true, 'L', L'l'), Key(true, 'O', L'o'), Key(false, 'L', L'l'), Key(false, 'O', L'o'),
        Key(true, 'Z', L'z'), Key(false, 'Z', L'z')},
       U"Helloz"},
      // Ctrl let go before H: Ctrl-H erases, H's release carries 'h'.
      {"Ctrl released first",
       {Key(true, 'A', L'a'), Key(false, 'A', L'a'), Key(true, VK_CONTROL, 0), Key(true, 'H', 0x08),
        Key(false, VK_CONTROL, 0), Key(false, 'H', L'h'), Key(true, 'B', L'b'),
        Key(false, 'B', L'b')},
       U"a\bb"},
      // A paste: a release of no key at all carries the character.
      {"pasted on a release",
       {Key(false, 0, 0x20AC), Key(true, 'B', L'b'), Key(false, 'B', L'b')},
       U"\u20acb"},
      // A paste outside the layout, as VK_PACKET's press and release.
      {"pasted as a packet",
       {Key(true, VK_PACKET, 0x20AC), Key(false, VK_PACKET, 0x20AC), Key(true, 'B', L'b'),
        Key(false, 'B', L'b')},
       U"\u20acb"},
      // Started from cmd: the Enter that started the program was pressed
      // there, and its release, which carries CR, is the first record here.
      {"the release of the Enter that started the program",
       {Key(false, VK_RETURN, L'\r'), Key(true, 'A', L'a'), Key(false, 'A', L'a'),
        Key(true, 'B', L'b'), Key(false, 'B', L'b'), Key(true, 'C', L'c'), Key(false, 'C', L'c')},
       U"abc"},
      // A dead key: its press gives nothing, its release the accent; the
      // next key's press gives the accented letter.
      {"a dead key's accent on its release",
       {Key(true, VK_OEM_7, 0), Key(false, VK_OEM_7, 0x00B4), Key(true, 'E', 0x00E9),
        Key(false, 'E', 0x00E9), Key(true, 'B', L'b'), Key(false, 'B', L'b')},
       U"\u00e9b"},
      // A packet key held down: each repeat of its press types, its one
      // release does not.
      {"a packet key held down",
       {Key(true, VK_PACKET, L'x'), Key(true, VK_PACKET, L'x'), Key(true, VK_PACKET, L'x'),
        Key(false, VK_PACKET, L'x'), Key(true, 'B', L'b'), Key(false, 'B', L'b')},
       U"xxxb"},
      // More keys held at once than the presses kept: the newest are kept,
      // so a packet pressed then is still known at its release.
      {"nine keys held, then a packet",
       {Key(true, '1', L'1'), Key(true, '2', L'2'), Key(true, '3', L'3'), Key(true, '4', L'4'),
        Key(true, '5', L'5'), Key(true, '6', L'6'), Key(true, '7', L'7'), Key(true, '8', L'8'),
        Key(true, '9', L'9'), Key(true, VK_PACKET, 0x20AC), Key(false, VK_PACKET, 0x20AC),
        Key(false, '1', L'1'), Key(false, '9', L'9'), Key(true, 'B', L'b'), Key(false, 'B', L'b')},
       U"123456789\u20acb"},
  };
  for (const Case& c : cases) {
    FlushConsoleInputBuffer(input_);
    Deliver(c.records.data(), static_cast<DWORD>(c.records.size()));
    std::u32string characters;
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      TerminalKey key;
      ASSERT_EQ(ReadTerminalKey(FromHandle(input_), key).status, FileStatus::Done) << c.name;
      characters += key.value;
    }
    // (A release typed would come before the last key, which ends each case.)
    EXPECT_EQ(characters, c.typed) << c.name;
  }
}

// The release of a key already read is no key waiting: the wait for the
// next key goes on, and a break that comes meanwhile ends it at once (a
// read begun on the release alone would block until another key came).
TEST_F(WindowsConsoleKeys, AKeysReleaseIsNoKeyWaitingAndABreakEndsTheWait) {
  InstallSignalHandlers();
  ASSERT_NE(wakeEvent, nullptr);
  const INPUT_RECORD typed[] = {Key(true, 'A', L'a'), Key(false, 'A', L'a')};
  Deliver(typed, 2);
  TerminalKey key;
  ASSERT_EQ(ReadTerminalKey(FromHandle(input_), key).status, FileStatus::Done);
  ASSERT_EQ(key.value, U'a');
  // The break, as the control handler gives it, a moment after the wait
  // began; should the wait be stuck in a read, a key after three seconds
  // ends it (and the test fails instead of hanging).
  const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread windows([this, done] {
    Sleep(300);
    breakRequested = 1;
    SetEvent(wakeEvent);
    if (WaitForSingleObject(done, 3000) == WAIT_TIMEOUT) {
      const INPUT_RECORD rescue[] = {Key(true, 'Z', L'z'), Key(false, 'Z', L'z')};
      DWORD written = 0;
      WriteConsoleInputW(input_, rescue, 2, &written);
    }
  });
  const FileOutcome waited = ReadTerminalKey(FromHandle(input_), key);
  SetEvent(done);
  windows.join();
  CloseHandle(done);
  EXPECT_EQ(waited.status, FileStatus::Interrupted);
}

// Every read of the console is made on a wait together with the break's
// event: where the console cannot be waited on or looked at, the read
// fails with that call's error, and is never left to a read that blocks
// (which the handler's cancel does not end on every Windows). A key waits
// in the input all along, so that a read that is made anyway returns it.
TEST_F(WindowsConsoleKeys, AConsoleThatCannotBeWaitedOnFailsTheReadAndNeverBlocksIt) {
  struct Case {
    const char* call;
    void* standIn;
  };
  const Case cases[] = {
      {"WaitForMultipleObjects",
       reinterpret_cast<void*>(+[](DWORD, const HANDLE*, BOOL, DWORD) -> DWORD {
         SetLastError(ERROR_INVALID_HANDLE);
         return WAIT_FAILED;
       })},
      {"PeekConsoleInputW",
       reinterpret_cast<void*>(+[](HANDLE, PINPUT_RECORD, DWORD, LPDWORD) -> BOOL {
         SetLastError(ERROR_INVALID_HANDLE);
         return FALSE;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    FlushConsoleInputBuffer(input_);
    const INPUT_RECORD typed[] = {Key(true, 'A', L'a'), Key(false, 'A', L'a')};
    Deliver(typed, 2);
    TerminalKey key;
    FileOutcome read;
    {
      const testing::ImportPatch patch(c.call, c.standIn);
      ASSERT_TRUE(patch.patched());
      read = ReadTerminalKey(FromHandle(input_), key);
    }
    EXPECT_EQ(read.status, FileStatus::Failed);
    EXPECT_EQ(ErrorNumber(read.error), ERROR_INVALID_HANDLE);
  }
}

// Ctrl-C comes to a read of the console as a read of nothing, and the
// control handler runs on a thread of its own, maybe a moment later: that
// nothing is the break once the handler has run, not the end of the keys.
TEST_F(WindowsConsoleKeys, CtrlCsReadOfNothingIsTheBreakThoughTheHandlerComesLater) {
  InstallSignalHandlers();
  ASSERT_NE(wakeEvent, nullptr);
  const INPUT_RECORD typed[] = {Key(true, 'A', L'a'), Key(false, 'A', L'a')};
  Deliver(typed, 2);
  FileOutcome read;
  {
    // The read gives nothing, as the console gives Ctrl-C; the handler
    // comes 50 ms after.
    const testing::ImportPatch patch(
        "ReadConsoleW", reinterpret_cast<void*>(+[](HANDLE, LPVOID, DWORD, LPDWORD count,
                                                    PCONSOLE_READCONSOLE_CONTROL) -> BOOL {
          *count = 0;
          return TRUE;
        }));
    ASSERT_TRUE(patch.patched());
    std::thread handler([] {
      Sleep(50);
      OnControlEvent(CTRL_C_EVENT);
    });
    TerminalKey key;
    read = ReadTerminalKey(FromHandle(input_), key);
    handler.join();
  }
  EXPECT_EQ(read.status, FileStatus::Interrupted) << "the nothing was taken as the end";
  ResetEvent(wakeEvent);
}

}  // namespace
}  // namespace quill
