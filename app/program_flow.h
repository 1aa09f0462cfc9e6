// The run of the program from start to end.
#pragma once

namespace quill {

/// Starts the services, clears the screen, reads the configuration, writes
/// the master list, shows the closing lines and the animation, and ends the
/// program. Never returns.
[[noreturn]] void RunProgram();

}  // namespace quill
