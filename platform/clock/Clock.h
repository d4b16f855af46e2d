#pragma once
// The multimedia millisecond clock and a plain sleep. Callable from any thread.

#include <QtGlobal>

namespace plat {

// Milliseconds on the monotonic clock (never set back by a clock change); wraps around after
// about 49.7 days, so compare two readings by their unsigned difference.
quint32 timeGetTime();

// Sleeps at least Milliseconds on the monotonic clock; a signal does not cut it short. 0 yields.
void Sleep(unsigned Milliseconds);

}  // namespace plat
