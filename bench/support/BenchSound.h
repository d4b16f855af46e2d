#pragma once
// The sound the benchmarks work on: 10 minutes of stereo 44.1 kHz 16-bit samples, made by a rule from
// a fixed sequence of random numbers, so that every run sees the same bytes; written raw into a store
// or as a WAV file, and its bytes copied between streams piece by piece, as the baselines do.

#include "platform/streams/Streams.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <initializer_list>

namespace bench {

constexpr quint32 Rate = 44100;
constexpr quint32 Channels = 2;
constexpr quint32 Seconds = 600;
constexpr qint32 OneSecond = qint32(Rate * Channels * 2);  // bytes of one second of sound
constexpr qint32 DataBytes = OneSecond * qint32(Seconds);
constexpr qint32 HeaderBytes = 44;  // of the WAV file; its samples follow
constexpr qint32 Piece = 65536;     // bytes written or copied at a time

// The sample at byte Offset of the sound (counted over both channels), given Random, the next number
// of the sequence.
using TSampleRule = std::function<qint16(qint32 Offset, quint32 Random)>;

// Noise over the whole 16-bit range.
qint16 Noise(qint32 Offset, quint32 Random);

// Writes the first Bytes of the sound Rule makes to each of Targets, at their positions. Each call
// starts the sequence afresh.
void WriteSamples(qint32 Bytes, const TSampleRule& Rule, std::initializer_list<plat::TStream*> Targets);
// The header of a WAV file holding the whole sound (HeaderBytes long), at Target's position.
void WriteWaveHeader(plat::TStream& Target);
// A new WAV file Name holding the whole sound Rule makes.
void WriteWaveFile(const QString& Name, const TSampleRule& Rule);

// Prints the line that says what the sound is, ending with Note.
void PrintSound(const char* Note = "");

// Copies Count bytes from Source's position to Target's, PieceBytes at a time.
void CopyBytes(plat::TStream& Source, plat::TStream& Target, qint32 Count, qint32 PieceBytes = Piece);

}  // namespace bench
