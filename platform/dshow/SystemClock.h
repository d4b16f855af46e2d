#pragma once
// The system reference clock: the monotonic clock in units of 100 ns. Any thread.

#include "platform/dshow/DshowInterfaces.h"

namespace plat {

HRESULT CreateSystemClock(REFIID Iid, void** Object);

}  // namespace plat
