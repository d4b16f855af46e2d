#pragma once
// The messages of the MIDI Sample Dump Standard as the simulated samplers build and read them, written
// from the public MIDI 1.0 document "Sample Dump Standard" (layouts in the header comment of
// tests/peers/sds/SdsSampler.h), and the time a message takes on a MIDI wire. Pure functions.

#include "tests/peers/sdssim/SimClock.h"

#include <QtGlobal>

#include <cstddef>
#include <string>
#include <vector>

namespace simsds {

using TBytes = std::vector<quint8>;

enum TId : quint8 {
    Header = 0x01,
    Packet = 0x02,
    Request = 0x03,
    Wait = 0x7C,
    Cancel = 0x7D,
    Nak = 0x7E,
    Ack = 0x7F,
};

constexpr int WordsPerPacket = 40;
constexpr std::size_t PacketSize = 127;
constexpr std::size_t HeaderSize = 21;
constexpr std::size_t HandshakeSize = 6;
constexpr std::size_t RequestSize = 7;
// A MIDI wire carries 31,250 bits a second, ten to a byte.
constexpr qint64 MicrosPerByte = 320;
// The largest sample length a header can give (three 7-bit groups).
constexpr quint32 MaxWords = 0x1FFFFF;

constexpr int PacketsOf(quint32 Words) { return int((Words + WordsPerPacket - 1) / WordsPerPacket); }
constexpr qint64 WireMicros(std::size_t Bytes) { return qint64(Bytes) * MicrosPerByte; }

TBytes MakeHeader(quint8 Channel, int SampleNumber, quint32 PeriodNs, quint32 Words);
// Packet Number (0..127) of Count words (at most 40; the rest of the packet is silence).
TBytes MakePacket(quint8 Channel, quint8 Number, const qint16* Words, int Count);
TBytes MakeRequest(quint8 Channel, int SampleNumber);
TBytes MakeHandshake(TId Id, quint8 Channel, quint8 Number);

// The sub-id of a Sample Dump message on Channel (F0 7E cc id ...), 0 for any other message.
quint8 IdOf(const TBytes& Message, quint8 Channel);
// The packet number a packet or handshake carries (byte 4), 0 when it has none.
quint8 NumberOf(const TBytes& Message);
// A whole packet: 127 bytes, F7 last, and a checksum that matches.
bool PacketIntact(const TBytes& Message);
// The words of a whole packet.
void PacketWords(const TBytes& Message, qint16 (&Words)[WordsPerPacket]);
// The sample number a request asks for (-1 when it is not 7 bytes).
int RequestedNumber(const TBytes& Message);
// The sample length a header gives (0 when it is not 21 bytes).
quint32 HeaderWords(const TBytes& Message);

// One line for a replay story: the sub-id by name and the packet number.
std::string Describe(const TBytes& Message);

}  // namespace simsds
