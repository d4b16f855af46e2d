#pragma once
// Where a sound file keeps its sound: the format as the file states it and the position and size of
// the sample data, read without asking whether the document could hold the format. A name ending in
// ".wav" (any case) is read as RIFF "WAVE", any other as AIFF (whose data are big-endian). Any thread.

#include "engine/WavParser.h"

#include <QString>
#include <QtGlobal>

struct TSoundFileLayout {
    TWaveFormatRecord Format;
    quint32 DataOffset = 0;  // file position of the first sample byte
    quint32 DataBytes = 0;   // sample bytes really in the file
};

// Throws EWavParserError when the file cannot be read or a form or chunk is missing or damaged.
TSoundFileLayout ReadSoundFileLayout(const QString& Name);
