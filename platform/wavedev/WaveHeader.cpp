/*
 * Sets or clears a header's WHDR_PREPARED mark, and refuses either change while WHDR_INQUEUE shows
 * the device holds the header.
 */
#include "platform/wavedev/WaveHeader.h"

namespace plat {

MMResult PrepareWaveHeader(WaveHeader* Header)
{
    // A header with no memory passes when its length is 0.
    if (!Header || (!Header->data && Header->bufferLength > 0))
        return MMSYSERR_INVALPARAM;
    if (Header->flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    Header->flags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMResult UnprepareWaveHeader(WaveHeader* Header)
{
    if (!Header)
        return MMSYSERR_INVALPARAM;
    if (Header->flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    Header->flags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

}  // namespace plat
