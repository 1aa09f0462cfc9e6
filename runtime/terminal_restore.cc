#include "runtime/terminal_restore.h"

#include <cstring>

namespace quill {

namespace {

struct RestoreSlot {
  char text[64] = {};
  std::size_t length = 0;
};
RestoreSlot slots[2];
std::atomic<int> slotInUse = 0;
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void SetRestoreSequence(const char* text, std::size_t length) {
  const int next = 1 - slotInUse.load();
  RestoreSlot& slot = slots[next];
  if (length > sizeof slot.text) length = sizeof slot.text;
  std::memcpy(slot.text, text, length);
  slot.length = length;
  slotInUse.store(next);
}

RestoreText CurrentRestoreSequence() {
  const RestoreSlot& slot = slots[slotInUse.load()];
  return {slot.text, slot.length};
}

void ClearRestoreSequence() { SetRestoreSequence("", 0); }

}  // namespace quill
