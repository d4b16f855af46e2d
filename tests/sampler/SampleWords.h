#pragma once
// Sample words the driver and dialog tests send and expect: staircases that show any dropped, doubled
// or shifted word, and ramps over the whole 16-bit range.

#include <QByteArray>
#include <QtEndian>

#include <utility>
#include <vector>

// Words of a staircase as a document keeps them (little-endian): word i holds Seed * 1000 + i.
inline QByteArray StaircaseWords(int Words, int Seed)
{
    QByteArray Bytes(2 * Words, '\0');
    for (int I = 0; I < Words; ++I)
        qToLittleEndian<qint16>(qint16(Seed * 1000 + I), Bytes.data() + 2 * I);
    return Bytes;
}

// The same words with the bytes of each word exchanged, as they travel over SMDI.
inline QByteArray SwappedWords(QByteArray Bytes)
{
    for (qsizetype I = 0; I + 1 < Bytes.size(); I += 2)
        std::swap(Bytes[I], Bytes[I + 1]);
    return Bytes;
}

// Count samples rising from -32768 by Step, wrapping at the top of the range.
inline std::vector<qint16> FullScaleRamp(int Count, int Step = 257)
{
    std::vector<qint16> Samples;
    for (int I = 0; I < Count; ++I)
        Samples.push_back(qint16(-32768 + (I * Step) % 65536));
    return Samples;
}
