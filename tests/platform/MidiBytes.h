#pragma once
// Raw MIDI messages for the MIDI tests, as the ports and peers send and receive them.

#include <QtGlobal>

#include <vector>

using MidiBytes = std::vector<quint8>;

// A system-exclusive block, F0 and F7 included, with DataBytes data bytes that differ from their
// neighbours and from another Seed's, so that a lost, doubled or misplaced byte shows.
inline MidiBytes Sysex(int DataBytes, quint8 Seed)
{
    MidiBytes Message{0xF0};
    for (int i = 0; i < DataBytes; ++i)
        Message.push_back(quint8((Seed + i * 5) & 0x7F));
    Message.push_back(0xF7);
    return Message;
}
