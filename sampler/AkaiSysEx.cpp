/*
 * Builds and reads Akai system exclusive messages. Names become indices into a 41-character table,
 * numbers become 7-bit groups with the low group first, and each header byte becomes two nibbles
 * with the low nibble first. Frame opens every message; the request and header builders append
 * their fields and the end byte. The header builders fill fixed byte layouts that HeaderWords and
 * HeaderRate read back.
 */
#include "sampler/AkaiSysEx.h"

#include <algorithm>

namespace akai {

namespace {

// Index 0..40: the digits, a blank, A to Z, '#', '+', '-', '.'.
constexpr char Characters[CharacterCount + 1] = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.";

// Where KeygroupHeader puts the sample name in a keygroup header.
constexpr int KeygroupNameOffset = 34;

// Low byte first, with no bounds check: Value 0x00012345 at offset 26 writes 45 23 01 00 to bytes
// 26 to 29.
void PutLittleEndian32(THeader& Header, int Offset, quint32 Value)
{
    for (int I = 0; I < 4; ++I)
        Header[Offset + I] = quint8(Value >> (8 * I));
}

// Copies all of EncodeName's indices starting at Offset, blank padding included.
void PutName(THeader& Header, int Offset, const QString& Name)
{
    const TName Indices = EncodeName(Name);
    std::copy(Indices.begin(), Indices.end(), Header.begin() + Offset);
}

// Two 7-bit groups hold only 14 bits, so any higher bits of Number are dropped. The header takes
// twice its byte count in the message.
QByteArray HeaderMessage(quint8 Op, int Number, const THeader& Header)
{
    QByteArray Out = Frame(Op);
    Append7Bit(Out, quint32(Number), 2);
    AppendNibbles(Out, Header);
    Out.append(char(SysExEnd));
    return Out;
}

}  // namespace

// Lower case is raised first and anything past NameLength is cut. A character missing from the
// table keeps a blank in its place, so "kick_1" becomes KICK, a blank, then 1.
TName EncodeName(const QString& Name)
{
    TName Out;
    Out.fill(BlankCharacter);
    const QString Upper = Name.left(NameLength).toUpper();
    for (int I = 0; I < Upper.size(); ++I) {
        const QChar C = Upper[I];
        for (int Index = 0; Index < CharacterCount; ++Index)
            if (C == QLatin1Char(Characters[Index])) {
                Out[I] = quint8(Index);
                break;
            }
    }
    return Out;
}

// Fails on the first index at or above CharacterCount and leaves Name untouched. Trailing blanks
// are kept in the decoded name.
bool DecodeName(const quint8* Indices, QString& Name)
{
    QString Out;
    for (int I = 0; I < NameLength; ++I) {
        if (Indices[I] >= CharacterCount)
            return false;
        Out.append(QLatin1Char(Characters[Indices[I]]));
    }
    Name = Out;
    return true;
}

// Five bytes that every builder in this file starts from.
QByteArray Frame(quint8 Op)
{
    QByteArray Out;
    Out.append(char(SysExStart));
    Out.append(char(ManufacturerId));
    Out.append(char(0));  // exclusive channel
    Out.append(char(Op));
    Out.append(char(ModelId));
    return Out;
}

QByteArray Request(quint8 Op)
{
    QByteArray Out = Frame(Op);
    Out.append(char(SysExEnd));
    return Out;
}

// 300 goes out as 0x2C then 0x02.
QByteArray NumberRequest(quint8 Op, int Number)
{
    QByteArray Out = Frame(Op);
    Append7Bit(Out, quint32(Number), 2);
    Out.append(char(SysExEnd));
    return Out;
}

// The offset and the word count each take four groups, so 28 bits apiece.
QByteArray SampleDataRequest(int Number, quint32 Words)
{
    QByteArray Out = Frame(OpSampleDataRequest);
    Append7Bit(Out, quint32(Number), 2);
    Append7Bit(Out, 0, 4);  // offset of the first word
    Append7Bit(Out, Words, 4);
    Out.append(char(0x01));  // every word
    Out.append(char(0x00));
    Out.append(char(SysExEnd));
    return Out;
}

// 300 in two groups: 300 & 0x7F gives 0x2C, then 300 >> 7 gives 0x02. Bits beyond 7 × Groups are
// lost.
void Append7Bit(QByteArray& Out, quint32 Value, int Groups)
{
    for (int I = 0; I < Groups; ++I) {
        Out.append(char(Value & 0x7F));
        Value >>= 7;
    }
}

// Walks from the last group down and masks each top bit: 0x2C, 0x02 gives (2 << 7) | 44 = 300.
quint32 Read7Bit(const quint8* Bytes, int Groups)
{
    quint32 Value = 0;
    for (int I = Groups - 1; I >= 0; --I)
        Value = (Value << 7) | (Bytes[I] & 0x7F);
    return Value;
}

// 0xA5 goes out as 0x05 then 0x0A.
void AppendNibbles(QByteArray& Out, const THeader& Header)
{
    for (const quint8 Byte : Header) {
        Out.append(char(Byte & 0x0F));
        Out.append(char(Byte >> 4));
    }
}

// Needs 2 × HeaderBytes readable bytes. On a byte above 0x0F it returns false, with Header already
// filled up to that byte.
bool ReadNibbles(const quint8* Bytes, THeader& Header)
{
    for (int I = 0; I < HeaderBytes; ++I) {
        const quint8 Low = Bytes[2 * I];
        const quint8 High = Bytes[2 * I + 1];
        if (Low > 0x0F || High > 0x0F)
            return false;
        Header[I] = quint8(Low | (High << 4));
    }
    return true;
}

QByteArray SampleHeaderMessage(int Number, const THeader& Header)
{
    return HeaderMessage(OpSampleHeader, Number, Header);
}

QByteArray ProgramHeaderMessage(int Number, const THeader& Header)
{
    return HeaderMessage(OpProgramHeader, Number, Header);
}

// The number field is fixed at 255, which goes out as 0x7F, 0x01. The keygroup takes one byte
// masked to 7 bits.
QByteArray KeygroupHeaderMessage(int Keygroup, const THeader& Header)
{
    QByteArray Out = Frame(OpKeygroupHeader);
    Append7Bit(Out, 255, 2);
    Out.append(char(Keygroup & 0x7F));
    AppendNibbles(Out, Header);
    Out.append(char(SysExEnd));
    return Out;
}

// Type byte 3. The root note is clamped to LowestPitch..HighestPitch. Words is stored at 26 and
// Words − 1 at 34, both low byte first. The 128 at HeaderRateValidOffset is the mark HeaderRate
// checks before using the stored rate.
THeader SampleHeader(const QString& Name, quint8 RootNote, quint32 Words, quint8 Bandwidth, quint16 Rate)
{
    THeader H{};
    H[0] = 3;
    H[HeaderBandwidthOffset] = Bandwidth;
    H[HeaderPitchOffset] = std::clamp(RootNote, LowestPitch, HighestPitch);
    PutName(H, HeaderNameOffset, Name);
    H[HeaderRateValidOffset] = 128;
    H[19] = 3;
    PutLittleEndian32(H, 26, Words);
    PutLittleEndian32(H, 34, Words - 1);
    H[HeaderRateOffset] = quint8(Rate);
    H[HeaderRateOffset + 1] = quint8(Rate >> 8);
    return H;
}

// Type byte 1. Only the name and the play range at 19 and 20 vary; every other byte is fixed.
THeader ProgramHeader(const QString& Name, quint8 PlayLow, quint8 PlayHigh)
{
    THeader H{};
    H[0] = 1;
    PutName(H, HeaderNameOffset, Name);
    H[17] = 31;
    H[18] = 1;
    H[19] = PlayLow;
    H[20] = PlayHigh;
    H[22] = 255;
    H[23] = 99;
    H[25] = 80;
    H[26] = 20;
    H[29] = 1;
    H[30] = 99;
    H[33] = 50;
    H[36] = 30;
    H[39] = 2;
    H[42] = 1;
    std::fill(H.begin() + 62, H.begin() + 65, 16);
    H[70] = 50;
    H[73] = 2;
    constexpr quint8 Block76[] = {8, 6, 12, 6, 3, 6, 6, 6, 5, 8, 10, 10, 5};
    std::copy(std::begin(Block76), std::end(Block76), H.begin() + 76);
    H[98] = 80;
    H[99] = 128;
    H[100] = 224;
    return H;
}

// Type byte 2. The key range sits at 3 and 4, and the sample name at KeygroupNameOffset.
THeader KeygroupHeader(quint8 LowKey, quint8 HighKey, const QString& SampleName)
{
    THeader H{};
    H[0] = 2;
    H[3] = LowKey;
    H[4] = HighKey;
    H[7] = 99;
    std::fill(H.begin() + 13, H.begin() + 16, 99);
    std::fill(H.begin() + 21, H.begin() + 24, 99);
    H[28] = 19;
    H[30] = 1;
    PutName(H, KeygroupNameOffset, SampleName);
    H[47] = 127;
    H[54] = 127;
    H[55] = 127;
    // Velocity zones 2 to 4: a blank name and 255 in the four bytes after its eight zero bytes.
    for (const int Zone : {58, 82, 106}) {
        std::fill(H.begin() + Zone, H.begin() + Zone + NameLength, BlankCharacter);
        std::fill(H.begin() + Zone + 20, H.begin() + Zone + 24, 255);
    }
    H[150] = 50;
    H[156] = 9;
    H[157] = 50;
    H[158] = 99;
    H[160] = 255;
    H[168] = 1;
    H[169] = 1;
    H[177] = 99;
    std::fill(H.begin() + 180, H.begin() + 183, 99);
    H[184] = 99;
    H[185] = 45;
    H[191] = 25;
    return H;
}

// Reads back the low-byte-first count that SampleHeader writes at 26.
quint32 HeaderWords(const THeader& Header)
{
    return quint32(Header[26]) | quint32(Header[27]) << 8 | quint32(Header[28]) << 16 | quint32(Header[29]) << 24;
}

// The stored rate is used only when the mark byte is 128 and the rate is nonzero. Otherwise a
// bandwidth byte of 0 gives 22050 and any other value gives 44100. A SampleHeader built with Rate
// 0 therefore falls back to the bandwidth.
quint32 HeaderRate(const THeader& Header)
{
    if (Header[HeaderRateValidOffset] == 128) {
        const quint32 Rate = quint32(Header[HeaderRateOffset]) | quint32(Header[HeaderRateOffset + 1]) << 8;
        if (Rate > 0)
            return Rate;
    }
    return Header[HeaderBandwidthOffset] == 0 ? 22050 : 44100;
}

}  // namespace akai
