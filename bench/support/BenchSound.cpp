/*
 * Makes the benchmark sound from a linear congruential sequence fed to a sample rule. The 16-bit
 * results are written little-endian in Piece-sized blocks, raw or after a 44-byte WAV header.
 */
#include "bench/support/BenchSound.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

void Put32(QByteArray& Bytes, quint32 Value)
{
    char Field[4];
    qToLittleEndian(Value, Field);
    Bytes.append(Field, 4);
}

void Put16(QByteArray& Bytes, quint16 Value)
{
    char Field[2];
    qToLittleEndian(Value, Field);
    Bytes.append(Field, 2);
}

}  // namespace

qint16 Noise(qint32, quint32 Random)
{
    // The high half of the number, read as a signed sample.
    return qint16(Random >> 16);
}

void WriteSamples(qint32 Bytes, const TSampleRule& Rule, std::initializer_list<plat::TStream*> Targets)
{
    std::vector<char> Block(Piece);
    // The fixed seed is restarted on every call, so every call writes the same bytes.
    quint32 State = 12345;
    for (qint32 Done = 0; Done < Bytes; Done += Piece) {
        // The last piece may be short: DataBytes 105,840,000 is 1614 whole pieces of 65536 and a
        // last one of 64,896.
        const qint32 Part = std::min(Piece, Bytes - Done);
        // Two bytes per sample; the offset handed to Rule is the byte offset Done + i.
        for (qint32 i = 0; i < Part; i += 2) {
            State = State * 1664525u + 1013904223u;
            qToLittleEndian<qint16>(Rule(Done + i, State), Block.data() + i);
        }
        for (plat::TStream* Target : Targets)
            Target->WriteBuffer(Block.data(), Part);
    }
}

void WriteWaveHeader(plat::TStream& Target)
{
    QByteArray Header;
    Header.append("RIFF");
    // The RIFF size counts the rest of the file: 4 for "WAVE", 24 for the fmt chunk, 8 for the
    // data header, then the samples.
    Put32(Header, 36 + DataBytes);
    Header.append("WAVEfmt ");
    Put32(Header, 16);
    Put16(Header, 1);
    Put16(Header, Channels);
    Put32(Header, Rate);
    // The byte rate, 44100 × 2 × 2 = 176,400, and then a block of 4 bytes per frame.
    Put32(Header, Rate * Channels * 2);
    Put16(Header, Channels * 2);
    Put16(Header, 16);
    Header.append("data");
    Put32(Header, DataBytes);
    Target.WriteBuffer(Header.constData(), Header.size());
}

void WriteWaveFile(const QString& Name, const TSampleRule& Rule)
{
    plat::TFileStream File(Name, plat::fmCreate);
    WriteWaveHeader(File);
    WriteSamples(DataBytes, Rule, {&File});
}

void PrintSound(const char* Note)
{
    std::printf("sound: %u s stereo %u Hz 16-bit, %.1f MB of samples%s\n", Seconds, Rate, DataBytes / 1e6, Note);
}

void CopyBytes(plat::TStream& Source, plat::TStream& Target, qint32 Count, qint32 PieceBytes)
{
    std::vector<char> Block(PieceBytes);
    for (qint32 Done = 0; Done < Count; Done += PieceBytes) {
        const qint32 Part = std::min(PieceBytes, Count - Done);
        Source.ReadBuffer(Block.data(), Part);
        Target.WriteBuffer(Block.data(), Part);
    }
}

}  // namespace bench
