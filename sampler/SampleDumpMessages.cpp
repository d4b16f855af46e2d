/*
 * Builds and reads the Sample Dump messages declared in the header. Pack7 and Append7 split
 * numbers into 7-bit groups, EncodeSample and DecodeSample convert samples to and from three
 * bytes, and each Build function returns a whole F0 … F7 message. On the reading side, SubIdOf
 * filters by channel, while IsHandshake and ParseHeader check the length before reading any field.
 */
#include "sampler/SampleDumpMessages.h"

#include <cmath>

namespace sds {

TPacked Pack7(quint32 Value)
{
    TPacked packed;
    for (int i = 0; i < 4; ++i) {
        packed.Groups[std::size_t(i)] = quint8((Value >> (7 * i)) & 0x7F);
        // Count ends one past the highest nonzero group, and Value 0 keeps the default of 1. For
        // example, 200 gives the groups 0x48 and 0x01 with Count 2.
        if (packed.Groups[std::size_t(i)] != 0)
            packed.Count = i + 1;
    }
    return packed;
}

std::array<quint8, 3> EncodeSample(qint16 Sample)
{
    // Flipping the sign bit maps -32768..32767 onto 0..65535, which is then sent as the top 7
    // bits, the next 7 bits, and the last 2 bits shifted to the top of the third byte. Sample 0
    // gives u = 0x8000 and the bytes 0x40, 0x00, 0x00.
    const quint16 u = quint16(quint16(Sample) ^ 0x8000);
    return {quint8(u >> 9), quint8((u >> 2) & 0x7F), quint8((u & 0x03) << 5)};
}

qint16 DecodeSample(const quint8* Bytes)
{
    // The factors 512 and 4 put the first two groups back in place, and the division by 32 drops
    // the five zero bits below the last two bits.
    const quint32 u = quint32(Bytes[0] & 0x7F) * 512 + quint32(Bytes[1] & 0x7F) * 4 + quint32(Bytes[2] & 0x7F) / 32;
    return qint16(quint16(u ^ 0x8000));
}

quint32 PeriodOfRate(quint32 Rate)
{
    // With rate 0 the division is skipped and 0 is returned. At 44100 Hz the period is 22675.7 ns,
    // which rounds to 22676.
    return Rate == 0 ? 0 : quint32(std::llround(1e9 / double(Rate)));
}

quint32 RateOfPeriod(quint32 PeriodNs)
{
    return PeriodNs == 0 ? 0 : quint32(std::llround(1e9 / double(PeriodNs)));
}

namespace {

void Append7(TMessage& Message, quint32 Value, int Groups)
{
    const TPacked packed = Pack7(Value);
    for (int i = 0; i < Groups; ++i)
        Message.push_back(packed.Groups[std::size_t(i)]);
}

}  // namespace

TMessage BuildHeader(quint8 Channel, qint32 SampleNumber, quint32 Rate, quint32 Words)
{
    // The fields are 4 bytes of prefix, 2 groups, the format byte, five 3-group fields, the loop
    // byte and F7, 21 bytes in all, matching HeaderBytes.
    TMessage m{0xF0, 0x7E, Channel, DumpHeader};
    Append7(m, quint32(SampleNumber), 2);
    m.push_back(16);
    Append7(m, PeriodOfRate(Rate), 3);
    Append7(m, Words, 3);
    Append7(m, 0, 3);      // loop start
    Append7(m, Words, 3);  // loop end
    m.push_back(0x7F);     // loop off
    m.push_back(0xF7);
    return m;
}

TMessage BuildPacket(quint8 Channel, quint8 Packet, const qint16* Samples, int Count)
{
    TMessage m{0xF0, 0x7E, Channel, DataPacket, quint8(Packet & 0x7F)};
    for (int i = 0; i < SamplesPerPacket; ++i) {
        // Slots at or past Count are zero, so every packet carries all 120 data bytes.
        const std::array<quint8, 3> bytes = i < Count ? EncodeSample(Samples[i]) : std::array<quint8, 3>{0, 0, 0};
        m.insert(m.end(), bytes.begin(), bytes.end());
    }
    m.push_back(plat::SampleDumpChecksum(m.data()));
    m.push_back(0xF7);
    return m;
}

TMessage BuildRequest(quint8 Channel, qint32 SampleNumber)
{
    TMessage m{0xF0, 0x7E, Channel, DumpRequest};
    Append7(m, quint32(SampleNumber), 2);
    m.push_back(0xF7);
    return m;
}

TMessage BuildHandshake(TSubId Kind, quint8 Channel, quint8 Packet)
{
    return {0xF0, 0x7E, Channel, quint8(Kind), quint8(Packet & 0x7F), 0xF7};
}

quint8 SubIdOf(const quint8* Bytes, std::size_t Length, quint8 Channel)
{
    if (Length < 5 || Bytes[0] != 0xF0 || Bytes[1] != 0x7E || Bytes[2] != Channel)
        return 0;
    return Bytes[3];
}

bool IsHandshake(const quint8* Bytes, std::size_t Length)
{
    // The length is tested first, so Bytes[5] is read only when the message is HandshakeBytes
    // long.
    return Length == HandshakeBytes && Bytes[5] == 0xF7;
}

bool ParseHeader(const quint8* Bytes, std::size_t Length, THeader& Header)
{
    if (Length != HeaderBytes || Bytes[20] != 0xF7)
        return false;
    const auto groups = [&](int First, int Count) {
        quint32 value = 0;
        // Running from the last group down leaves the byte at First as the least significant
        // group.
        for (int i = Count - 1; i >= 0; --i)
            value = (value << 7) | (Bytes[First + i] & 0x7F);
        return value;
    };
    Header.SampleNumber = qint32(groups(4, 2));
    Header.Format = Bytes[6];
    Header.PeriodNs = groups(7, 3);
    Header.Words = groups(10, 3);
    return true;
}

}  // namespace sds
