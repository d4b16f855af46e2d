/*
 * Millisecond readings and sleeps, both on CLOCK_MONOTONIC.
 */
#include "platform/clock/Clock.h"

#include <cerrno>
#include <ctime>

#include <sched.h>

namespace plat {

quint32 timeGetTime()
{
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    // Truncating the 64-bit millisecond count to 32 bits gives the wraparound.
    const quint64 Ms = static_cast<quint64>(Now.tv_sec) * 1000u + static_cast<quint64>(Now.tv_nsec) / 1000000u;
    return static_cast<quint32>(Ms);
}

void Sleep(unsigned Milliseconds)
{
    if (Milliseconds == 0) {
        sched_yield();
        return;
    }
    // An absolute deadline, so that an interrupted sleep resumes without drifting.
    timespec Deadline{};
    clock_gettime(CLOCK_MONOTONIC, &Deadline);
    Deadline.tv_sec += Milliseconds / 1000;
    Deadline.tv_nsec += static_cast<long>(Milliseconds % 1000) * 1000000L;
    // Keeps tv_nsec below one second: a start at 0.5 s plus 900 ms carries to 1 s and 400,000,000
    // ns.
    if (Deadline.tv_nsec >= 1000000000L) {
        Deadline.tv_nsec -= 1000000000L;
        ++Deadline.tv_sec;
    }
    // clock_nanosleep returns its error number rather than setting errno, hence the direct
    // comparison with EINTR.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Deadline, nullptr) == EINTR) {
    }
}

}  // namespace plat
