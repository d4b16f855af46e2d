#include "shell/WaveFileProbe.h"

#include "engine/WavParser.h"
#include "platform/files/Files.h"
#include "shell/OpenDialogHost.h"

#include <QLabel>
#include <QtEndian>

bool FileReadOnly = false;

namespace {

struct TProbedFile {
    TWaveFormatRecord Format;
    quint32 DataBytes = 0;
};

// The format and data size as the file states them, without asking whether the document can hold
// them. Throws when a form or chunk is missing or the file cannot be read.
TProbedFile ParseSoundFile(const QString& Name)
{
    TWavParser Parser;
    Parser.SetFileName(Name);
    TProbedFile File;
    TChunkInfo Form;
    TChunkInfo Data;
    if (IsWaveFileName(Name)) {
        Parser.FindRiffForm(MakeFourCC("WAVE"), Form);
        TChunkInfo Fmt;
        Parser.FindChunk(MakeFourCC("fmt "), Form, Fmt);
        uchar Record[16] = {};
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
    File.DataBytes = ChunkBytesPresent(Data, Parser.FileSize());
    return File;
}

// What the program can load (and so play): PCM with 8 or 16 bits that the reader accepts.
bool CanLoad(const QString& Name, const TWaveFormatRecord& Format)
{
    if (Format.FormatTag != 1 || (Format.BitsPerSample != 8 && Format.BitsPerSample != 16))
        return false;
    try {
        ReadSoundFormat(Name);
        return true;
    } catch (...) {
        return false;
    }
}

void ShowInOpenDialog(const TProbedFile& File)
{
    if (OdForm == nullptr || !OdForm->DialogShowing())
        return;
    const TWaveFormatRecord& Format = File.Format;
    OdForm->FormatLabel->setText(QString::number(Format.SamplesPerSec) + QStringLiteral("hz / ")
                            + QString::number(Format.BitsPerSample) + QStringLiteral(" bit / ")
                            + (Format.Channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo")));
    OdForm->SizeLabel->setText(QString::number(File.DataBytes / 1024) + QStringLiteral(" kb"));
}

}  // namespace

TProbeResult ProbeWaveFile(const QString& Name)
{
    if (!plat::FileExists(Name))
        return prUnsupported;
    FileReadOnly = plat::IsReadOnly(Name);
    TProbedFile File;
    try {
        File = ParseSoundFile(Name);
    } catch (...) {
        return prUnreadable;
    }
    ShowInOpenDialog(File);
    return CanLoad(Name, File.Format) ? prAcceptable : prUnsupported;
}
