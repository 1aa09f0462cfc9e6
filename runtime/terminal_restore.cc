#include "runtime/terminal_restore.h"

#include "runtime/terminal_sequences.h"

namespace quill {

namespace {

struct RestoreSlot {
  char text[MaxFreshLineLength] = {};
  std::size_t length = 0;
  int row = 0;
  bool scroll = false;
};
RestoreSlot slots[2];
std::atomic<int> slotInUse = 0;
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

// Fills the slot not in use and only then switches to it: a handler reads a
// whole slot, whenever it runs.
void SetRestorePlace(int row, bool scroll) {
  const int next = 1 - slotInUse.load();
  RestoreSlot& slot = slots[next];
  const char* end = row > 0 ? PutFreshLine(slot.text, row, scroll) : slot.text;
  slot.length = static_cast<std::size_t>(end - slot.text);
  slot.row = row;
  slot.scroll = scroll;
  slotInUse.store(next);
}

RestoreText CurrentRestoreSequence() {
  const RestoreSlot& slot = slots[slotInUse.load()];
  return {slot.text, slot.length, slot.row, slot.scroll};
}

void ClearRestoreSequence() { SetRestorePlace(0, false); }

}  // namespace quill
