// The run of the program from start to end.
#pragma once

#include "runtime/fatal_stop.h"

namespace quill {

/// The closing lines' checked statements, unit 0001 of the fatal stop's
/// locations.
namespace program_flow {
inline constexpr StatementLocation ShowingTheFinishedLine{0x0001, 0x0001};
inline constexpr StatementLocation ShowingTheTitle{0x0001, 0x0002};
}  // namespace program_flow

/// Starts the services, clears the screen, reads the configuration, writes
/// the master list, shows the closing lines and the animation, and ends the
/// program. Never returns.
[[noreturn]] void RunProgram();

}  // namespace quill
