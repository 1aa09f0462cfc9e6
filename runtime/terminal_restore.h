// What both terminal seams keep for their signal and fault handlers: where
// the cursor goes to leave the terminal tidy, readable at any moment,
// whatever the program was doing when the handler ran.
#pragma once

namespace quill {

/// Where a fresh line below everything in use starts: `row` of the
/// terminal, made by a line feed on its last row when `scroll`. Row 0 is no
/// place (nothing drawn yet).
struct FreshLinePlace {
  int row = 1;
  bool scroll = false;
};

/// What leaves the terminal tidy when a signal or a fault ends or stops the
/// program: its own colours back and the cursor on the fresh line at
/// `place` (on POSIX the fresh line's sequence, PutFreshLine; on Windows
/// the console painter's FreshLine).
void SetRestorePlace(FreshLinePlace place);

/// The place in effect; row 0 when there is none. Safe in a signal handler:
/// the place is kept in one lock-free atomic word.
FreshLinePlace CurrentRestorePlace();

/// No place: the session has not drawn anything yet.
void ClearRestorePlace();

}  // namespace quill
