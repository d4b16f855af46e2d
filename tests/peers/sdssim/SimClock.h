#pragma once
// The simulated clock of the Sample Dump simulation: whole milliseconds from the start of a run. The
// run loop alone moves it, to the next moment one of its parties or the link has something to do.

#include <QtGlobal>

#include <limits>

using TSimMs = qint64;

constexpr TSimMs SimNever = std::numeric_limits<TSimMs>::max();

class TSimClock {
public:
    TSimMs Now() const { return FNow; }
    // Time only goes forward; an earlier moment leaves the clock where it is.
    void AdvanceTo(TSimMs Moment)
    {
        if (Moment > FNow)
            FNow = Moment;
    }

private:
    TSimMs FNow = 0;
};
