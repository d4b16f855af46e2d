/*
 * Maps each result code of the wave layer to one sentence for a message box. Any other value gets
 * a generic text.
 */
#include "platform/wavedev/WaveResult.h"

namespace plat {

QString WaveGetErrorText(MMResult Code)
{
    switch (Code) {
    case MMSYSERR_NOERROR:
        return QStringLiteral("No error.");
    // The catch-all that the open calls return for sound-system failures that no other code
    // covers.
    case MMSYSERR_ERROR:
        return QStringLiteral("The sound system reported an error.");
    case MMSYSERR_BADDEVICEID:
        return QStringLiteral("The device number is out of range.");
    case MMSYSERR_ALLOCATED:
        return QStringLiteral("The device is already in use.");
    case MMSYSERR_INVALHANDLE:
        return QStringLiteral("The device handle is not valid.");
    case MMSYSERR_NODRIVER:
        return QStringLiteral("No sound driver is available.");
    case MMSYSERR_NOMEM:
        return QStringLiteral("Not enough memory for the sound device.");
    case MMSYSERR_INVALPARAM:
        return QStringLiteral("A parameter given to the sound device is not valid.");
    case WAVERR_BADFORMAT:
        return QStringLiteral("The device cannot use this wave format.");
    case WAVERR_STILLPLAYING:
        return QStringLiteral("Blocks are still queued on the device.");
    case WAVERR_UNPREPARED:
        return QStringLiteral("The block has not been prepared.");
    // The codes are not consecutive: 3, 8 to 10, 12 to 31 and everything above 34 are unused, so
    // any of those values lands here.
    default:
        return QStringLiteral("Unknown sound device error.");
    }
}

}  // namespace plat
