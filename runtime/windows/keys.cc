// The keys of the Windows terminal seam: the console's characters, read one
// at a time and given to the line input as the whole characters they are,
// with the wait for a key made together with the break's event.
#include <windows.h>

#include <cstdint>

#include "runtime/stop_request.h"
#include "runtime/terminal.h"
#include "runtime/windows/control_events.h"
#include "runtime/windows/error_table.h"
#include "runtime/windows/handles.h"
#include "runtime/windows/utf16.h"

namespace quill {

namespace {

// The keys (their virtual key codes) whose press typed a character and that
// are not yet released (keys overlap when typed fast): the release of such a
// key is none, whatever character it carries (Windows Terminal gives a
// release the character of the shift state at its time: 'a' after a Shift
// let go first, 'h' after a Ctrl).
struct PressedKeys {
  static constexpr int Capacity = 8;
  WORD keys[Capacity] = {};
  int count = 0;
  void Press(WORD key) {
    for (int i = 0; i < count; ++i) {
      if (keys[i] == key) return;  // repeated while held
    }
    if (count == Capacity) count = 0;  // a release was missed: start afresh
    keys[count++] = key;
  }
  // Takes `key` out; false when no press of it typed anything.
  bool Release(WORD key) {
    for (int i = 0; i < count; ++i) {
      if (keys[i] != key) continue;
      keys[i] = keys[--count];
      return true;
    }
    return false;
  }
};
PressedKeys pressedKeys;

// How the wait for a key ended.
enum class KeyWait : std::uint8_t {
  Stop,      // a stop was requested
  KeyDown,   // a key that gives a character waits: the read takes it
  Released,  // a character came on a key's release (Alt+Numpad, a paste): `character`
  Failed,    // the console could not be waited on or looked at: GetLastError tells
};

// Whether a key's release carries a character to type: only where the
// console composes one on a release, and no press of that key typed it.
// Conhost gives Alt+Numpad's character with the release of Alt (whose press
// gave none), and a character outside the keyboard's layout (pasted text)
// with a release of no key at all or of VK_PACKET. Any other release is
// none, whatever it carries: the Enter that started the program from cmd
// was pressed before this process read a key, and its release carries CR.
bool ReleaseCarriesACharacter(const KEY_EVENT_RECORD& key) {
  if (key.bKeyDown != 0) return false;
  const bool pressTyped = pressedKeys.Release(key.wVirtualKeyCode);
  const WORD virtualKey = key.wVirtualKeyCode;
  const bool composed = virtualKey == VK_MENU || virtualKey == VK_PACKET || virtualKey == 0;
  return key.uChar.UnicodeChar != 0 && !pressTyped && composed;
}

// Waits until the console input holds a key that gives a character, or a
// stop is requested. Other input (a plain key's release, a cursor key, the
// mouse, focus and size events), which the read would pass over while it
// blocks, is taken out of the way. A console that cannot be waited on is a
// failure, never a read left to block: a read that waits is not cut short
// by the handler everywhere (Windows 7's console reads are no I/O that
// CancelSynchronousIo reaches), and a close would then meet Windows' own
// kill with the list's last block unwritten.
KeyWait WaitForKeyOrStop(HANDLE input, wchar_t& character) {
  for (;;) {
    if (StopRequested()) return KeyWait::Stop;
    const HANDLE handles[2] = {input, wakeEvent};
    const DWORD woken =
        WaitForMultipleObjects(wakeEvent != nullptr ? 2 : 1, handles, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) continue;  // the handler: the flags say why
    if (woken != WAIT_OBJECT_0) {
      // WAIT_FAILED tells its error; any other answer is none a wait with
      // no timeout gives.
      if (woken != WAIT_FAILED) SetLastError(ERROR_INVALID_HANDLE);
      return KeyWait::Failed;
    }
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!PeekConsoleInputW(input, &record, 1, &count)) return KeyWait::Failed;
    if (count == 0) continue;  // taken meanwhile
    const bool key = record.EventType == KEY_EVENT;
    if (key && record.Event.KeyEvent.bKeyDown != 0 &&
        record.Event.KeyEvent.uChar.UnicodeChar != 0) {
      pressedKeys.Press(record.Event.KeyEvent.wVirtualKeyCode);
      return KeyWait::KeyDown;
    }
    if (!ReadConsoleInputW(input, &record, 1, &count)) return KeyWait::Failed;
    if (key && ReleaseCarriesACharacter(record.Event.KeyEvent)) {
      character = record.Event.KeyEvent.uChar.UnicodeChar;
      return KeyWait::Released;
    }
  }
}

// Whether the last key read was a CR (see ReadTerminalKey).
bool afterCarriageReturn = false;

// Whether the console reads whole lines: a console input that the run could
// not set to keys one at a time (cmd's "< CON" opens it for reading only)
// keeps its own mode, in which Enter comes as CR LF.
bool ReadsWholeLines(HANDLE input) {
  DWORD mode = 0;
  return GetConsoleMode(input, &mode) && (mode & ENABLE_LINE_INPUT) != 0;
}

// One key read: the wait, then the key that it found.
FileOutcome ReadOneKey(FileHandle handle, TerminalKey& key) {
  // A break that came between two keys, or just before the read: the
  // handler's cancel finds no read to cut short, so the wait for a key is
  // made together with the handler's event.
  wchar_t released = 0;
  const KeyWait waited = WaitForKeyOrStop(ToHandle(handle), released);
  if (waited == KeyWait::Stop) return {FileStatus::Interrupted, DosError::None, 0};
  if (waited == KeyWait::Failed) return FailedCall(GetLastError());
  wchar_t units[2] = {released, 0};
  DWORD count = 1;
  const BOOL read =
      waited == KeyWait::Released || ReadConsoleW(ToHandle(handle), units, 1, &count, nullptr);
  // Ctrl-C ends a read that waits without a key, as the handler's cancel
  // or as a read of nothing, and the handler runs on a thread of its own,
  // maybe not yet: a moment for it (it sets the event) before the answer is
  // taken for what it says, the end of the input or a failure.
  const DWORD error = read ? ERROR_SUCCESS : GetLastError();
  if (!read && error != ERROR_OPERATION_ABORTED) return FailedCall(error);
  if (count == 0 || !read) {
    if (!StopRequested() && wakeEvent != nullptr)
      WaitForSingleObject(wakeEvent, BreakHandlerWaitMs);
    if (StopRequested()) return {FileStatus::Interrupted, DosError::None, 0};
    if (!read) return FailedCall(error);
    return {};
  }
  char32_t character = units[0];
  // A character beyond the Basic Multilingual Plane comes as two halves.
  if (IsLeadSurrogate(units[0]) && ReadConsoleW(ToHandle(handle), units + 1, 1, &count, nullptr) &&
      count == 1 && IsTrailSurrogate(units[1])) {
    character = FromSurrogates(units[0], units[1]);
  }
  key = TerminalKey{character, true};
  return {FileStatus::Done, DosError::None, 1};
}

}  // namespace

// The LF that the console's line input puts after an Enter's CR is that
// Enter's, and no key of its own: the line is ended once, as Enter ends it
// where the keys come one at a time.
FileOutcome ReadTerminalKey(FileHandle handle, TerminalKey& key) {
  for (;;) {
    const FileOutcome read = ReadOneKey(handle, key);
    if (read.status != FileStatus::Done || read.count == 0) return read;
    const bool lineFeedOfEnter =
        key.value == U'\n' && afterCarriageReturn && ReadsWholeLines(ToHandle(handle));
    afterCarriageReturn = key.value == U'\r';
    if (!lineFeedOfEnter) return read;
  }
}

// A console started without a window (CREATE_NO_WINDOW, as schedulers
// start programs) has a keyboard no one can reach. The console's own state
// decides, not the window station's: a session that no desktop shows
// (OpenSSH, PsExec) is typed at all the same, and asking the window station
// would take USER32, whose presence keeps Windows from giving a console
// program the logoff and shutdown events. (Whether the console's window is
// visible tells nothing: Windows Terminal's and Wine's consoles have hidden
// windows.) A scheduled run "whether the user is logged on or not" has a
// console window on a desktop nobody sees: its batch gives "< NUL".
bool KeyboardReachable(FileHandle) { return GetConsoleWindow() != nullptr; }

}  // namespace quill
