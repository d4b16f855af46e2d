#pragma once
// TMyMidiEvent: one event read from a MIDI input, or handed to a MIDI output.

#include <QtGlobal>

#include <cstddef>
#include <vector>

class TMyMidiEvent {
public:
    // Status byte; 240 (F0) for a system-exclusive block.
    quint8 MidiMessage = 0;
    // First and second data byte of a short message; 0 for a system-exclusive block.
    quint8 Data1 = 0;
    quint8 Data2 = 0;
    // Milliseconds since the input was started.
    quint32 Time = 0;
    // Bytes of the system-exclusive block, F0 to F7 included; 0 for a short message.
    quint16 SysexLength = 0;
    // The block's bytes (SysexLength of them); empty when SysexLength is 0.
    std::vector<quint8> Sysex;
    // The messages the input queued before this one since it opened (the pieces of one block share
    // it), and whether the input's answer rule answered it in the cycle it arrived
    // (TMidiInput::SetAnswerRule).
    quint64 Ordinal = 0;
    bool Answered = false;
};

namespace plat {

// Bytes of a short message that starts with Status (running status aside): 1 to 3; 0 for a data
// byte, and for F0 (a system-exclusive block ends only at its F7).
inline std::size_t MidiMessageLength(quint8 Status)
{
    if (Status < 0x80 || Status == 0xF0)
        return 0;
    if (Status < 0xC0 || (Status >= 0xE0 && Status < 0xF0))
        return 3;
    if (Status < 0xE0)
        return 2;
    switch (Status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

}  // namespace plat
