#pragma once
// The wave image that copy and paste exchange through the system clipboard: a RIFF "WAVE" file held
// in memory, offered as "audio/wav" and taken as "audio/wav" or "audio/x-wav". Main thread only.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TFileAndMemoryStream;

// The header a copy writes in front of the sound data: "RIFF", DataLength + 38, "WAVE", an 18-byte
// "fmt " chunk (PCM, Channels, Rate, bytes per second, block align, Bits, extra size 0), "data",
// DataLength; every value little-endian.
constexpr qint32 WaveImageHeaderBytes = 46;
QByteArray WaveImageHeader(quint16 Channels, quint32 Rate, quint16 Bits, quint32 DataLength);

// What a paste takes from an accepted image.
struct TWaveImage {
    quint16 Channels = 0;
    quint32 Rate = 0;
    qint32 DataOffset = 0;  // of the first data byte in the image
    qint32 DataLength = 0;  // the whole frames of the data chunk that the image really holds
};

enum class TWaveImageCheck {
    Accepted,
    NotSound,     // no RIFF "WAVE" form, no "fmt " or "data" chunk, not PCM, no frame of data
    BitsRefused,  // PCM with other than 16 bits
};

// Walks Image's chunks with the sound file reader and checks what a paste relies on: PCM, 16 bits,
// one or two channels, a block align of two bytes per channel, a rate the document can hold, and a
// data chunk, whose length is cut to the whole frames present. Folder receives the reader's
// temporary copy of the image, which is gone when this returns.
TWaveImageCheck CheckWaveImage(const QByteArray& Image, const QString& Folder, TWaveImage& Info);

// The clipboard holds a wave image.
bool ClipboardHasWave();
// The clipboard's wave image ("audio/wav" before "audio/x-wav"); empty when there is none.
QByteArray ClipboardWave();
// Puts Image on the clipboard as "audio/wav", replacing what it held.
void SetClipboardWave(const QByteArray& Image);
