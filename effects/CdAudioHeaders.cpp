/*
 * Builds a WAV or AIFF header for 2-channel 44,100 Hz audio in a byte buffer, then writes it to
 * the stream in a single call. THeaderBytes appends tags and fields in either byte order. WriteWav
 * and WriteAiff lay out the chunks from the sample size and the data length. WriteAudioHeader
 * picks between them by the file name.
 */
#include "effects/CdAudioHeaders.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 CdRate = 44100;
constexpr quint16 CdChannels = 2;
// 44,100 as an 80-bit extended float, least significant byte first.
constexpr std::array<quint8, 10> CdRateExtended = {0, 0, 0, 0, 0, 0, 0x44, 0xAC, 0x0E, 0x40};

// Collects the header in order; nothing reaches the stream until WriteTo.
class THeaderBytes {
public:
    // Appends the four characters without the string's terminating null.
    void Tag(const char (&Text)[5]) { FBytes.append(Text, 4); }
    // Put copies the value's bytes as they sit in memory, so the value is first brought to
    // little-endian order whatever the host's order is.
    void Le16(quint16 Value) { Put(qToLittleEndian(Value)); }
    void Le32(quint32 Value) { Put(qToLittleEndian(Value)); }
    // Big-endian fields: the value reversed, then laid out least significant byte first.
    void Be16(quint16 Value) { Le16(ReverseBytes16(Value)); }
    void Be32(quint32 Value) { Le32(ReverseBytes32(Value)); }
    void Bytes(const std::array<quint8, 10>& Value) { FBytes.append(reinterpret_cast<const char*>(Value.data()), 10); }
    void WriteTo(plat::TStream& Stream) const { Stream.WriteBuffer(FBytes.constData(), qint32(FBytes.size())); }

private:
    template <class T>
    void Put(T LittleEndian)
    {
        FBytes.append(reinterpret_cast<const char*>(&LittleEndian), sizeof(T));
    }
    QByteArray FBytes;
};

void WriteWav(plat::TStream& Stream, int Bits, quint32 DataSize)
{
    const quint16 SampleBytes = quint16(Bits / 8);
    THeaderBytes H;
    H.Tag("RIFF");
    // The RIFF size counts everything after its own field: 36 more header bytes plus the data, so
    // 8 less than the file.
    H.Le32(DataSize + 36);
    H.Tag("WAVE");
    H.Tag("fmt ");
    H.Le32(16);
    H.Le16(1);
    H.Le16(CdChannels);
    H.Le32(CdRate);
    // Bytes per second: for 16 bits, 2 × 44,100 × 2 = 176,400.
    H.Le32(SampleBytes * CdRate * CdChannels);
    // Bytes per frame: 4 for 16-bit stereo, 2 for 8-bit.
    H.Le16(quint16(CdChannels * SampleBytes));
    H.Le16(quint16(Bits));
    H.Tag("data");
    H.Le32(DataSize);
    H.WriteTo(Stream);
}

void WriteAiff(plat::TStream& Stream, int Bits, quint32 DataSize)
{
    const quint32 FrameBytes = quint32(CdChannels * (Bits / 8));
    THeaderBytes H;
    H.Tag("FORM");
    // The FORM size is the 54-byte header less its first 8 bytes, plus the data.
    H.Be32(DataSize + 46);
    H.Tag("AIFF");
    H.Tag("COMM");
    H.Be32(18);
    H.Be16(CdChannels);
    // Sample frames: for 16 bits a frame is 4 bytes, so 1,764,000 bytes give 441,000 frames.
    H.Be32(DataSize / FrameBytes);
    H.Be16(quint16(Bits));
    // Reversed so that the value reaches the file most significant byte first; Bytes appends it
    // unchanged.
    H.Bytes(ReverseBytes80(CdRateExtended));
    H.Tag("SSND");
    // The SSND size covers its offset and block-size words (8 bytes) and the data.
    H.Be32(DataSize + 8);
    H.Be32(0);
    H.Be32(0);
    H.WriteTo(Stream);
}

}  // namespace

quint16 ReverseBytes16(quint16 Value)
{
    return quint16((Value >> 8) | (Value << 8));
}

quint32 ReverseBytes32(quint32 Value)
{
    return (Value >> 24) | ((Value >> 8) & 0xFF00) | ((Value << 8) & 0xFF0000) | (Value << 24);
}

std::array<quint8, 10> ReverseBytes80(const std::array<quint8, 10>& Value)
{
    std::array<quint8, 10> Reversed;
    std::reverse_copy(Value.begin(), Value.end(), Reversed.begin());
    return Reversed;
}

bool IsAiffName(const QString& FileName)
{
    const QString Lower = FileName.toLower();
    const qsizetype At = Lower.indexOf(QStringLiteral(".aif"));
    // Only the first ".aif" counts: "a.aif.aif" and "x.aiff" both give false, and so choose WAV.
    return At >= 0 && At + 4 == Lower.size();
}

void WriteCdWavHeader(plat::TStream& Stream, quint32 DataSize)
{
    WriteWav(Stream, 16, DataSize);
}

void WriteAudioHeader(plat::TStream& Stream, const QString& FileName, int Bits, quint32 DataSize)
{
    // Every other name, the empty one included, gets a WAV header.
    if (IsAiffName(FileName))
        WriteAiff(Stream, Bits, DataSize);
    else
        WriteWav(Stream, Bits, DataSize);
}
