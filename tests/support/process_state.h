// A process as /proc tells of it: its state and the processor time it spent.
#pragma once

namespace quill::testing {

/// The state letter of process `pid` ('R', 'S', 'T' stopped, 'Z' ended but
/// not waited for); 0 when there is no such process.
char ProcessState(int pid);

inline bool IsStopped(char state) { return state == 'T'; }
inline bool HasEnded(char state) { return state == 0 || state == 'Z'; }

/// Looks at `pid`'s state every 100 ms, for at most `timeoutMs`, until
/// `reached` says yes; whether it did.
bool WaitForProcessState(int pid, bool (*reached)(char), int timeoutMs = 8000);

/// The processor time `pid` has spent, user and system, in clock ticks.
long long ProcessorTicks(int pid);

/// Ends every process of session `sessionId` with SIGKILL, its process
/// groups of jobs too: what a test started never outlives it, hung or
/// spinning.
void EndSession(int sessionId);

}  // namespace quill::testing
