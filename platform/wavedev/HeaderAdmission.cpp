/*
 * All checks run before anything changes, and the notice room is reserved last, so any failure
 * leaves the header untouched.
 */
#include "platform/wavedev/HeaderAdmission.h"

namespace plat {

MMResult AdmitHeader(WaveHeader* Header, WaveNotices& Notices)
{
    if (!Header)
        return MMSYSERR_INVALPARAM;
    if (!(Header->flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (Header->flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (!Notices.Reserve())
        return MMSYSERR_NOMEM;
    // Clearing DONE lets a buffer that came back earlier be queued again.
    Header->flags &= ~WHDR_DONE;
    Header->flags |= WHDR_INQUEUE;
    return MMSYSERR_NOERROR;
}

}  // namespace plat
