#pragma once
// The file headers of CD extraction output: 44,100 Hz stereo WAV (RIFF "WAVE", "fmt ", "data") and AIFF
// ("FORM" "AIFF", "COMM", "SSND") with the sample data directly behind. Written field by field at the
// stream's position; every write error is thrown (plat::EStreamError).

#include "platform/streams/Streams.h"

#include <QString>
#include <QtGlobal>

#include <array>

// A 16-bit, 32-bit or 10-byte value with its byte order reversed.
quint16 ReverseBytes16(quint16 Value);
quint32 ReverseBytes32(quint32 Value);
std::array<quint8, 10> ReverseBytes80(const std::array<quint8, 10>& Value);

// AIFF is chosen when the lower-cased name's first ".aif" ends it.
bool IsAiffName(const QString& FileName);

// The 44-byte WAV header of 16-bit CD audio with DataSize bytes of samples.
void WriteCdWavHeader(plat::TStream& Stream, quint32 DataSize);
// A WAV header (44 bytes) or, for an AIFF name, an AIFF header (54 bytes) of 2 channels at 44,100 Hz
// with Bits (8 or 16) bits and DataSize bytes of samples.
void WriteAudioHeader(plat::TStream& Stream, const QString& FileName, int Bits, quint32 DataSize);
