#pragma once
#include <cstdint>

namespace platform {
// Milliseconds since an arbitrary start, monotonic and 64-bit so nothing wraps.
int64_t TickMs();
// TickMs() at the moment the kernel started this process (before the dynamic
// loader ran), to 10 ms; the first call reads it from /proc and keeps it.
int64_t ProcessStartTickMs();
// Lets pending GUI events run (timer ticks, clicks, hot keys), if an application exists.
void ProcessEvents();
} // namespace platform
