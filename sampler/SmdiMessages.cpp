/*
 * Builds and reads SMDI messages in buffers the caller owns. Every builder starts with PutHead,
 * which writes the tag, the id, the sub-id and a 24-bit count of the bytes that follow; the
 * builder then appends its big-endian fields and returns the message's full length. The readers
 * check the tag and every length against the bytes passed in before reading a field. Rate and
 * period conversions and two name cleaners, one for sending and one for file names, finish the
 * set.
 */
#include "sampler/SmdiMessages.h"

#include <algorithm>
#include <cmath>

namespace smdi {

namespace {

constexpr quint8 Tag[4] = {'S', 'M', 'D', 'I'};

// Offsets of the Sample Header's fields.
constexpr int NumberAt = 11;
constexpr int BitsAt = 14;
constexpr int ChannelsAt = 15;
constexpr int PeriodAt = 16;
constexpr int WordsAt = 19;
constexpr int LoopStartAt = 23;
constexpr int LoopEndAt = 27;
constexpr int LoopControlAt = 31;
constexpr int PitchIntegerAt = 32;
constexpr int PitchFractionAt = 34;
constexpr int NameLengthAt = 36;        // the plain header
constexpr int KeyZoneRootAt = 36;       // the key-zone header: three keys, then the name length at 39

}  // namespace

// Writes the low Bytes bytes of Value, most significant first, filling from the last byte
// backward; higher bits are dropped, so 0x012345 with Bytes 3 gives 01 23 45.
void PutBigEndian(quint8* At, quint32 Value, int Bytes)
{
    for (int I = Bytes - 1; I >= 0; --I) {
        At[I] = quint8(Value);
        Value >>= 8;
    }
}

// Shifts each byte in after the ones before it, so 01 23 45 reads back as 0x012345; with more than
// 4 bytes the leading ones would shift out of the 32-bit result.
quint32 GetBigEndian(const quint8* At, int Bytes)
{
    quint32 Value = 0;
    for (int I = 0; I < Bytes; ++I)
        Value = Value << 8 | At[I];
    return Value;
}

// Out is not size-checked here and needs 11 bytes; Following keeps only its low 24 bits.
int PutHead(std::span<quint8> Out, quint16 Id, quint16 SubId, quint32 Following)
{
    std::copy(std::begin(Tag), std::end(Tag), Out.begin());
    PutBigEndian(&Out[4], Id, 2);
    PutBigEndian(&Out[6], SubId, 2);
    PutBigEndian(&Out[8], Following, 3);
    return HeadBytes;
}

int PutPlain(std::span<quint8> Out, quint16 Id, quint16 SubId)
{
    return PutHead(Out, Id, SubId, 0);
}

// For number 5 this gives a head whose following count is 3, then 00 00 05: 14 bytes in all.
int PutNumbered(std::span<quint8> Out, quint16 Id, quint32 Number)
{
    PutHead(Out, Id, 0, NumberBytes);
    PutBigEndian(&Out[HeadBytes], Number, NumberBytes);
    return RequestBytes;
}

int PutBeginTransfer(std::span<quint8> Out, quint32 Number, quint32 PacketLength)
{
    // The following count is 6 because both the sample number and the packet length are 3 bytes.
    PutHead(Out, IdBeginSampleTransfer, 0, 2 * NumberBytes);
    PutBigEndian(&Out[HeadBytes], Number, NumberBytes);
    PutBigEndian(&Out[HeadBytes + NumberBytes], PacketLength, NumberBytes);
    return BeginTransferBytes;
}

bool HasTag(std::span<const quint8> Bytes)
{
    return Bytes.size() >= 4 && std::equal(std::begin(Tag), std::end(Tag), Bytes.begin());
}

THead ReadHead(std::span<const quint8> Bytes)
{
    THead Head;
    // A short buffer or a wrong tag returns a head with Valid false and every field zero.
    if (Bytes.size() < std::size_t(HeadBytes) || !HasTag(Bytes))
        return Head;
    Head.Valid = true;
    Head.Id = quint16(GetBigEndian(&Bytes[4], 2));
    Head.SubId = quint16(GetBigEndian(&Bytes[6], 2));
    Head.Following = GetBigEndian(&Bytes[8], 3);
    return Head;
}

int PutSampleHeader(std::span<quint8> Out, const TSampleHeader& Header)
{
    // The following count becomes 281 for the plain form or 284 for the key-zone form; the zero
    // fill leaves the unused part of the name field zero.
    const int Total = Header.KeyZone ? KeyZoneHeaderBytes : SampleHeaderBytes;
    std::fill_n(Out.begin(), Total, quint8(0));
    PutHead(Out, IdSampleHeader, Header.KeyZone ? SubKeyZone : 0, quint32(Total - HeadBytes));
    PutBigEndian(&Out[NumberAt], Header.Number, 3);
    Out[BitsAt] = Header.Bits;
    Out[ChannelsAt] = Header.Channels;
    PutBigEndian(&Out[PeriodAt], Header.Period, 3);
    PutBigEndian(&Out[WordsAt], Header.Words, 4);
    PutBigEndian(&Out[LoopStartAt], Header.LoopStart, 4);
    PutBigEndian(&Out[LoopEndAt], Header.LoopEnd, 4);
    Out[LoopControlAt] = Header.LoopControl;
    PutBigEndian(&Out[PitchIntegerAt], Header.PitchInteger, 2);
    PutBigEndian(&Out[PitchFractionAt], Header.PitchFraction, 2);
    int NameAt = NameLengthAt;
    if (Header.KeyZone) {
        Out[KeyZoneRootAt] = Header.RootKey;
        Out[KeyZoneRootAt + 1] = Header.LowKey;
        Out[KeyZoneRootAt + 2] = Header.HighKey;
        // The three keys push the name-length byte from offset 36 to 39.
        NameAt = KeyZoneRootAt + 3;
    }
    // Names longer than 255 bytes are cut to 255, so the length always fits its single byte.
    const int NameLength = int(std::min<qsizetype>(Header.Name.size(), NameFieldBytes));
    Out[NameAt] = quint8(NameLength);
    std::copy_n(Header.Name.constData(), NameLength, &Out[NameAt + 1]);
    return Total;
}

bool ReadSampleHeader(std::span<const quint8> Bytes, TSampleHeader& Header)
{
    const THead Head = ReadHead(Bytes);
    // Only the plain form (sub-id 0) is read; a key-zone answer returns false. At least 37 bytes
    // must have arrived so that the name-length byte can be read.
    if (!Head.Valid || Head.Id != IdSampleHeader || Head.SubId != 0 || Bytes.size() <= std::size_t(NameLengthAt))
        return false;
    const int NameLength = Bytes[NameLengthAt];
    // A name length pointing past the bytes that arrived rejects the header instead of reading
    // beyond them.
    if (Bytes.size() < std::size_t(NameLengthAt + 1 + NameLength))
        return false;
    // The header is reset first so the key-zone fields keep their defaults.
    Header = TSampleHeader();
    Header.Number = GetBigEndian(&Bytes[NumberAt], 3);
    Header.Bits = Bytes[BitsAt];
    Header.Channels = Bytes[ChannelsAt];
    Header.Period = GetBigEndian(&Bytes[PeriodAt], 3);
    Header.Words = GetBigEndian(&Bytes[WordsAt], 4);
    Header.LoopStart = GetBigEndian(&Bytes[LoopStartAt], 4);
    Header.LoopEnd = GetBigEndian(&Bytes[LoopEndAt], 4);
    Header.LoopControl = Bytes[LoopControlAt];
    Header.PitchInteger = quint16(GetBigEndian(&Bytes[PitchIntegerAt], 2));
    Header.PitchFraction = quint16(GetBigEndian(&Bytes[PitchFractionAt], 2));
    Header.Name = QByteArray(reinterpret_cast<const char*>(&Bytes[NameLengthAt + 1]), NameLength);
    return true;
}

quint32 PeriodForRate(quint32 Rate)
{
    if (Rate == 0)
        return 0;
    // 44100 Hz gives 1e9 / 44100 = 22675.7, rounded to 22676 ns; below 60 Hz the period exceeds
    // 0xFFFFFF, so 59 Hz gives 0.
    const double Period = std::round(1e9 / double(Rate));
    return Period > double(HighestPeriod) ? 0 : quint32(Period);
}

quint32 RateForPeriod(quint32 Period)
{
    // Conversions do not round-trip exactly: 22676 ns gives 44099.48, so 44099 Hz.
    return Period == 0 ? 0 : quint32(std::lround(1e9 / double(Period)));
}

QByteArray NameBytes(const QString& Name)
{
    QByteArray Out;
    // Anything outside 0x20 to 0x7E, accented letters included, becomes one blank, so the byte
    // count equals the character count, at most 255.
    for (QChar C : Name.left(NameFieldBytes))
        Out += C.unicode() >= 0x20 && C.unicode() < 0x7F ? char(C.unicode()) : ' ';
    return Out;
}

QString FileSafeName(const QByteArray& Bytes)
{
    QString Out;
    for (char C : Bytes) {
        const quint8 B = quint8(C);
        // Bytes 0x80 and up are kept as Latin-1 characters; only control bytes, DEL and '/' are
        // dropped.
        if (B < 0x20 || B == 0x7F || C == '/')
            continue;
        Out += QChar(B);   // the name field is 8-bit text: each byte one Latin-1 character
    }
    return Out.trimmed();
}

}  // namespace smdi
