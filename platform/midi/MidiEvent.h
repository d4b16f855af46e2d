#pragma once
// TMyMidiEvent: one event read from a MIDI input, or handed to a MIDI output.

#include <QtGlobal>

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
};
