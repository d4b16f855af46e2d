/*
 * Finds a sound file's format and sample data. For WAVE it reads the first 16 bytes of the "fmt "
 * chunk field by field as little-endian values. For AIFF it leaves the header, the format and the
 * data lookup to the parser.
 */
#include "engine/SoundFileLayout.h"

#include <QtEndian>

TSoundFileLayout ReadSoundFileLayout(const QString& Name)
{
    TWavParser Parser;
    Parser.SetFileName(Name);
    TSoundFileLayout File;
    TChunkInfo Form;
    TChunkInfo Data;
    if (IsWaveFileName(Name)) {
        Parser.FindRiffForm(MakeFourCC("WAVE"), Form);
        TChunkInfo Fmt;
        Parser.FindChunk(MakeFourCC("fmt "), Form, Fmt);
        uchar Record[16] = {};
        // A "fmt " chunk shorter than 16 bytes cannot hold the six fields read below, so the file
        // counts as damaged.
        if (Parser.ReadChunk(Fmt, Record, sizeof Record) < qint32(sizeof Record))
            throw EWavParserError(QStringLiteral("Damaged sound file"));
        File.Format.FormatTag = qFromLittleEndian<quint16>(Record);
        File.Format.Channels = qFromLittleEndian<quint16>(Record + 2);
        File.Format.SamplesPerSec = qFromLittleEndian<quint32>(Record + 4);
        File.Format.AvgBytesPerSec = qFromLittleEndian<quint32>(Record + 8);
        File.Format.BlockAlign = qFromLittleEndian<quint16>(Record + 12);
        File.Format.BitsPerSample = qFromLittleEndian<quint16>(Record + 14);
        Parser.FindChunk(MakeFourCC("data"), Form, Data);
    } else {
        Parser.ReadAiffHeader(Form);
        Parser.ReadAiffFormat(Form, File.Format);
        Parser.FindSoundData(Form, Data);
    }
    File.DataOffset = Data.DataOffset;
    // The size is cut to the bytes really present, so a truncated file whose data chunk claims
    // more bytes yields only what exists.
    File.DataBytes = ChunkBytesPresent(Data, Parser.FileSize());
    return File;
}
