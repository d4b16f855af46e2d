#pragma once
// The messages of the MIDI Sample Dump Standard as this program builds and reads them (universal
// non-real-time system exclusive F0 7E cc ... F7; cc is the device channel, the profile's MIDI
// channel minus 1). Multi-byte numbers travel as 7-bit groups, least significant first. Samples are
// 16 bits: u = sample + 0x8000 in three left-justified 7-bit bytes, 40 to a 127-byte data packet.
// Pure functions; any thread.

#include "platform/midi/SampleDumpWire.h"

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

namespace sds {

using TMessage = std::vector<quint8>;

enum TSubId : quint8 {
    DumpHeader = plat::SampleDumpHeaderId,
    DataPacket = plat::SampleDumpPacketId,
    DumpRequest = plat::SampleDumpRequestId,
    Wait = plat::SampleDumpWaitId,
    Cancel = plat::SampleDumpCancelId,
    Nak = plat::SampleDumpNakId,
    Ack = plat::SampleDumpAckId,
};

constexpr std::size_t HeaderBytes = 21;
constexpr std::size_t PacketBytes = plat::SampleDumpPacketBytes;
constexpr std::size_t RequestBytes = 7;
constexpr std::size_t HandshakeBytes = plat::SampleDumpHandshakeBytes;
constexpr int SamplesPerPacket = 40;
constexpr int PacketDataBytes = 120;
// The largest sample number (two 7-bit groups) and sample length in words (three groups).
constexpr qint32 MaxSampleNumber = 0x3FFF;
constexpr quint32 MaxSampleWords = 0x1FFFFF;
// Rates a received header may give.
constexpr quint32 MinRate = 1000;
constexpr quint32 MaxRate = 768000;

// Up to four 7-bit groups of Value, least significant first; Count is the number of significant
// groups, at least 1.
struct TPacked {
    std::array<quint8, 4> Groups{};
    int Count = 1;
};
TPacked Pack7(quint32 Value);

// The three bytes of one sample, and back.
std::array<quint8, 3> EncodeSample(qint16 Sample);
qint16 DecodeSample(const quint8* Bytes);

// Sample period in nanoseconds for Rate Hz (rounded to the nearest), and the rate of a period.
quint32 PeriodOfRate(quint32 Rate);
quint32 RateOfPeriod(quint32 PeriodNs);

TMessage BuildHeader(quint8 Channel, qint32 SampleNumber, quint32 Rate, quint32 Words);
// A data packet of Samples (at most 40; the rest of the 120 data bytes are zero).
TMessage BuildPacket(quint8 Channel, quint8 Packet, const qint16* Samples, int Count);
TMessage BuildRequest(quint8 Channel, qint32 SampleNumber);
TMessage BuildHandshake(TSubId Kind, quint8 Channel, quint8 Packet);

// A message from the sampler on Channel: F0 7E cc <sub-id> ...; 0 when it is none.
quint8 SubIdOf(const quint8* Bytes, std::size_t Length, quint8 Channel);
// A well-formed handshake (6 bytes, F7 last).
bool IsHandshake(const quint8* Bytes, std::size_t Length);

// What a dump header says. Taken only when it is 21 bytes and ends in F7.
struct THeader {
    qint32 SampleNumber = 0;
    quint8 Format = 0;      // bits per sample
    quint32 PeriodNs = 0;
    quint32 Words = 0;      // sample length in words
};
bool ParseHeader(const quint8* Bytes, std::size_t Length, THeader& Header);

}  // namespace sds
