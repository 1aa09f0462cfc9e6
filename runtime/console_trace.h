// A seam for the tests of the console and the animation: while it is enabled
// the console records its pauses and write statements instead of waiting,
// and can press the break key in a given pause.
#pragma once

#include <cstdint>

namespace quill {

/// Test seam. While `enabled`, PauseMs records its wait instead of sleeping,
/// and every write statement records where it began and in which attribute.
struct ConsoleTrace {
  enum class Kind : std::uint8_t { Pause, Write };
  struct Event {
    Kind kind = Kind::Pause;
    int delayMs = 0;
    int column = 0;
    int row = 0;
    std::uint8_t attribute = 0;
  };
  static constexpr int MaxEvents = 64;

  bool enabled = false;
  int breakAtPause = 0;  // when > 0: the break key is pressed during that pause (1 is the first)
  int pausesSeen = 0;
  bool statementOpen = false;
  int count = 0;
  Event events[MaxEvents];
};
extern ConsoleTrace consoleTrace;

}  // namespace quill
