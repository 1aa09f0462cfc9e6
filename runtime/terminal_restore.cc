#include "runtime/terminal_restore.h"

#include <atomic>

namespace quill {

namespace {

// The row and the scroll in one word (row * 2 + scroll), so that a handler
// reads a whole place whenever it runs.
std::atomic<int> restorePlace = 0;
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void SetRestorePlace(FreshLinePlace place) {
  restorePlace.store(place.row > 0 ? place.row * 2 + (place.scroll ? 1 : 0) : 0);
}

FreshLinePlace CurrentRestorePlace() {
  const int word = restorePlace.load();
  return {word / 2, (word % 2) != 0};
}

void ClearRestorePlace() { restorePlace.store(0); }

}  // namespace quill
