#pragma once
// The simulated clock as the protocol machines see it: steady_clock time points, millisecond 0 of a
// run being a day after the clock's epoch, so that moments before the run are still valid.

#include "tests/peers/sdssim/SimClock.h"

#include <chrono>

inline const std::chrono::steady_clock::time_point SimEpoch{std::chrono::hours(24)};

inline std::chrono::steady_clock::time_point SimTimeAt(TSimMs Ms)
{
    return SimEpoch + std::chrono::milliseconds(Ms);
}

// The millisecond of Time, rounded up: negative before the run, SimNever for a year or more on.
inline TSimMs SimMsOf(std::chrono::steady_clock::time_point Time)
{
    if (Time >= SimEpoch + std::chrono::hours(24 * 365))
        return SimNever;
    return std::chrono::ceil<std::chrono::milliseconds>(Time - SimEpoch).count();
}
