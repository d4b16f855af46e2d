/*
 * Maps each result code of the MIDI port layer to the text its components raise. A single switch
 * over the constants does it, with one fallback.
 */
#include "platform/midi/MidiResult.h"

namespace plat {

QString MidiGetErrorText(MidiResult Code)
{
    switch (Code) {
    case MIDI_NOERROR:
        return QStringLiteral("No error.");
    case MIDI_ERROR:
        return QStringLiteral("The MIDI system refused the request.");
    case MIDI_BADDEVICEID:
        return QStringLiteral("There is no MIDI port with this number.");
    case MIDI_ALLOCATED:
        return QStringLiteral("The MIDI port is in use.");
    case MIDI_INVALHANDLE:
        return QStringLiteral("The MIDI port is not open.");
    case MIDI_NODRIVER:
        return QStringLiteral("No MIDI system is available.");
    case MIDI_NOMEM:
        return QStringLiteral("Not enough memory for the MIDI port.");
    case MIDI_INVALPARAM:
        return QStringLiteral("The MIDI message is not valid.");
    case MIDI_STILLPLAYING:
        return QStringLiteral("MIDI data is still being sent.");
    case MIDI_NODEVICE:
        return QStringLiteral("The MIDI port is no longer present.");
    // Any value that is not one of the listed constants lands here. That includes 3, which the
    // header leaves unassigned.
    default:
        return QStringLiteral("Specified error number is out of range");
    }
}

}  // namespace plat
