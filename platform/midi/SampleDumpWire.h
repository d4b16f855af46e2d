#pragma once
// The layout of the MIDI Sample Dump messages both the Sample Dump driver and the process cycle's
// answers (SampleDumpAnswers.h) read: their sub-IDs, the sizes of a data packet and a handshake, and
// the packet's checksum. A data packet is F0 7E cc 02 pp, 120 data bytes, the checksum, F7: 127
// bytes; a handshake is F0 7E cc kk pp F7. Pure functions; any thread, the process thread too (no
// allocation).

#include <QtGlobal>

#include <cstddef>

namespace plat {

// The sub-ID (the byte after the device channel) of each kind of message.
enum SampleDumpSubId : quint8 {
    SampleDumpHeaderId = 0x01,
    SampleDumpPacketId = 0x02,
    SampleDumpRequestId = 0x03,
    SampleDumpWaitId = 0x7C,
    SampleDumpCancelId = 0x7D,
    SampleDumpNakId = 0x7E,
    SampleDumpAckId = 0x7F,
};

constexpr std::size_t SampleDumpPacketBytes = 127;
constexpr std::size_t SampleDumpChecksumAt = 125;
constexpr std::size_t SampleDumpHandshakeBytes = 6;

// The checksum a data packet must carry: the exclusive or of every byte from 7E to the last data
// byte, in 7 bits. Packet holds at least SampleDumpChecksumAt bytes.
quint8 SampleDumpChecksum(const quint8* Packet);

// A data packet that arrived whole: its length, its end byte and its checksum right.
bool SampleDumpPacketIsSound(const quint8* Bytes, std::size_t Length);

}  // namespace plat
