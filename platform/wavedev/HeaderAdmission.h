#pragma once
// Taking a header into a device's queue, the same for output blocks and input buffers.

#include "platform/wavedev/WaveHeader.h"
#include "platform/wavedev/WaveNotices.h"

namespace plat {

// Checks Header and reserves the notice of its return: MMSYSERR_INVALPARAM without a header,
// WAVERR_UNPREPARED when it is not prepared, WAVERR_STILLPLAYING when it is already queued,
// MMSYSERR_NOMEM when Notices cannot make room; the header is left as it was. On MMSYSERR_NOERROR the
// header is marked queued and not done, and the caller links it into its queue.
MMResult AdmitHeader(WaveHeader* Header, WaveNotices& Notices);

}  // namespace plat
