#include "platform/clock.h"

#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace platform {
int64_t TickMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
namespace {
// Milliseconds the process has run, from its start time in /proc/self/stat
// (clock ticks since boot) and the boot-time clock; -1 when unreadable.
int64_t MsSinceStart() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The name in parentheses may hold blanks; the fields after it are plain.
    const char* rest = read ? std::strrchr(line, ')') : nullptr;
    unsigned long long ticks = 0;
    // The start time is the 22nd field, the 20th after the name.
    if (!rest || std::sscanf(rest + 1,
                             "%*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s "
                             "%*s %*s %*s %llu",
                             &ticks) != 1)
        return -1;
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    const long hz = sysconf(_SC_CLK_TCK);
    const int64_t nowMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return nowMs - static_cast<int64_t>(ticks * 1000 / static_cast<unsigned long long>(hz));
}
} // namespace

int64_t ProcessStartTickMs() {
    static const int64_t start = [] {
        const int64_t ran = MsSinceStart();
        return TickMs() - (ran >= 0 ? ran : 0);
    }();
    return start;
}

void ProcessEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}
} // namespace platform
