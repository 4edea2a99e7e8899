#pragma once
#include <cmath>

#include "state/rounding.h"

namespace core {

// A length split into hours, minutes, seconds and tenths for the clocks and
// the file list. The rounded last part carries upward, so 59.96 s reads
// 00:01:00, never 00:00:60.
struct Hms {
    double h = 0, m = 0, s = 0, tenths = 0;
};

inline Hms CarryUp(Hms v) {
    if (v.tenths > 9) {
        v.tenths = 0;
        v.s += 1;
    }
    if (v.s >= 60) {
        v.s = 0;
        v.m += 1;
    }
    if (v.m >= 60) {
        v.m = 0;
        v.h += 1;
    }
    return v;
}

// Whole seconds, rounded half to even.
inline Hms SplitSeconds(double t) {
    const double h = std::trunc(t / 3600);
    const double m = std::trunc((t - 3600 * h) / 60);
    return CarryUp({h, m, RoundEven(t - 3600 * h - 60 * m), 0});
}

// Whole seconds truncated and tenths rounded half to even.
inline Hms SplitTenths(double t) {
    const double h = std::trunc(t / 3600);
    const double m = std::trunc((t - 3600 * h) / 60);
    const double s = std::trunc(t - 3600 * h - 60 * m);
    return CarryUp({h, m, s, RoundEven((t - 3600 * h - 60 * m - s) * 10)});
}

} // namespace core
