#pragma once
// Letting the main thread's event loop run for a while, so queued calls and timer ticks arrive.

#include "tests/support/TestSupport.h"

#include <QElapsedTimer>

// Runs the main thread's events for Milliseconds.
inline void PumpFor(int Milliseconds)
{
    QElapsedTimer Timer;
    Timer.start();
    WaitUntil([&] { return Timer.elapsed() >= Milliseconds; }, Milliseconds + 1000);
}
