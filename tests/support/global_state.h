#pragma once
// The program keeps its state in globals, as one process holds one recorder.
// Tests share a process, so each one starts from how a fresh start has it.

namespace testsupport {

// Every global of the program back to its start value and every seam (prompt,
// capture device, clocks, probes, pickers) back to the real thing; the capture
// ring is closed first if a test left it open.
void ResetGlobalState();

} // namespace testsupport
