// The end of the process, in a file of its own: the program's every way out
// goes through EndProcess, so that a harness that runs whole runs in one
// process can link its own in place of this one.
#pragma once

namespace quill {

/// Ends the process with `code` as its exit status, through the C library's
/// exit (streams flushed, handlers run).
[[noreturn]] void EndProcess(int code);

}  // namespace quill
