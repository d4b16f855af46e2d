/*
 * Builds and checks in-memory WAV images and moves them through the clipboard. WaveImageHeader
 * writes a PCM RIFF header for sound data. CheckWaveImage goes the other way: it copies an image
 * to a temporary file so the WAV parser can read it, and accepts only 16-bit mono or stereo PCM
 * within the supported rates. It then reports where the sound data starts and how many whole
 * frames of it are present. The clipboard functions read either WAV MIME type but write only
 * "audio/wav".
 */
#include "shell/ClipboardImage.h"

#include "engine/WavParser.h"
#include "platform/threads/MainThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QTemporaryFile>
#include <QtEndian>

namespace {

// Preferred over OldWavType when both are offered.
const QString WavType = QStringLiteral("audio/wav");
const QString OldWavType = QStringLiteral("audio/x-wav");

constexpr quint16 PcmFormat = 1;
// 16 bytes of PCM format fields plus the 2-byte extra-size field, written as 0.
constexpr quint32 FmtChunkBytes = 18;
// The header's bytes after the RIFF size field, up to the sound data.
constexpr quint32 RiffSizeBeyondData = WaveImageHeaderBytes - 8;

// Appends four-character ids and little-endian integers to a byte array it does not own.
class THeaderWriter {
public:
    explicit THeaderWriter(QByteArray& Bytes)
        : FBytes(Bytes)
    {
    }
    // Text holds four characters plus the terminator; only the four are written.
    void Id(const char (&Text)[5]) { FBytes.append(Text, 4); }
    void U16(quint16 Value)
    {
        uchar Field[2];
        qToLittleEndian(Value, Field);
        FBytes.append(reinterpret_cast<const char*>(Field), 2);
    }
    void U32(quint32 Value)
    {
        uchar Field[4];
        qToLittleEndian(Value, Field);
        FBytes.append(reinterpret_cast<const char*>(Field), 4);
    }

private:
    QByteArray& FBytes;
};

}  // namespace

QByteArray WaveImageHeader(quint16 Channels, quint32 Rate, quint16 Bits, quint32 DataLength)
{
    // Bytes per frame; 2 channels of 16 bits give 4, and 44100 Hz then gives 176400 bytes per
    // second.
    const quint16 BlockAlign = quint16(Channels * (Bits / 8));
    QByteArray Header;
    Header.reserve(WaveImageHeaderBytes);
    THeaderWriter Out(Header);
    // The header written here comes to 46 bytes: 12 for RIFF and WAVE, 26 for the fmt chunk and 8
    // for the data chunk's id and size.
    Out.Id("RIFF");
    Out.U32(DataLength + RiffSizeBeyondData);
    Out.Id("WAVE");
    Out.Id("fmt ");
    Out.U32(FmtChunkBytes);
    Out.U16(PcmFormat);
    Out.U16(Channels);
    Out.U32(Rate);
    Out.U32(Rate * BlockAlign);
    Out.U16(BlockAlign);
    Out.U16(Bits);
    Out.U16(0);
    Out.Id("data");
    Out.U32(DataLength);
    return Header;
}

TWaveImageCheck CheckWaveImage(const QByteArray& Image, const QString& Folder, TWaveImage& Info)
{
    // The sound file reader walks files: it gets a private copy of the image.
    QTemporaryFile Copy(Folder + QStringLiteral("/CVCLIPXXXXXX"));
    // This throw happens outside the parser's try blocks, so it reaches the caller rather than
    // becoming NotSound.
    if (!Copy.open() || Copy.write(Image) != Image.size() || !Copy.flush())
        throw EWavParserError(QStringLiteral("Cannot read the clipboard data"));
    // Closed so the parser can open it by name; the file is removed when Copy goes out of scope.
    Copy.close();

    TWavParser Parser;
    Parser.SetFileName(Copy.fileName());
    TChunkInfo Form;
    TChunkInfo Fmt;
    TChunkInfo Data;
    // The first 16 bytes of the fmt chunk; a shorter chunk is refused.
    uchar Record[16] = {};
    try {
        Parser.FindRiffForm(MakeFourCC("WAVE"), Form);
        Parser.FindChunk(MakeFourCC("fmt "), Form, Fmt);
        if (Parser.ReadChunk(Fmt, Record, sizeof Record) < qint32(sizeof Record))
            return TWaveImageCheck::NotSound;
    } catch (const EWavParserError&) {
        return TWaveImageCheck::NotSound;
    }
    // Offsets follow the PCM format record; the bytes-per-second field at 8 is not read.
    const quint16 FormatTag = qFromLittleEndian<quint16>(Record);
    const quint16 Channels = qFromLittleEndian<quint16>(Record + 2);
    const quint32 Rate = qFromLittleEndian<quint32>(Record + 4);
    const quint16 BlockAlign = qFromLittleEndian<quint16>(Record + 12);
    const quint16 Bits = qFromLittleEndian<quint16>(Record + 14);
    if (FormatTag != PcmFormat)
        return TWaveImageCheck::NotSound;
    // A PCM image of another depth gets its own answer, unlike the other refusals.
    if (Bits != 16)
        return TWaveImageCheck::BitsRefused;
    // BlockAlign must equal 2 bytes per channel, so the frame size used below matches a 16-bit
    // frame.
    if ((Channels != 1 && Channels != 2) || BlockAlign != 2 * Channels || Rate < LowestSampleRate
        || Rate > HighestSampleRate)
        return TWaveImageCheck::NotSound;

    try {
        Parser.FindChunk(MakeFourCC("data"), Form, Data);
    } catch (const EWavParserError&) {
        return TWaveImageCheck::NotSound;
    }
    // The data bytes actually present, as ChunkBytesPresent reports them, can be fewer than the
    // chunk declares.
    const quint32 Present = ChunkBytesPresent(Data, Parser.FileSize());
    // Trimmed to whole frames: 1003 bytes present with 4-byte frames give 1000.
    const qint32 Length = qint32(Present - Present % BlockAlign);
    if (Length <= 0)
        return TWaveImageCheck::NotSound;
    // Info is written only on acceptance; each refusal leaves it unchanged.
    Info.Channels = Channels;
    Info.Rate = Rate;
    Info.DataOffset = qint32(Data.DataOffset);
    Info.DataLength = Length;
    return TWaveImageCheck::Accepted;
}

bool ClipboardHasWave()
{
    Q_ASSERT(plat::IsMainThread());
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    return Data != nullptr && (Data->hasFormat(WavType) || Data->hasFormat(OldWavType));
}

QByteArray ClipboardWave()
{
    Q_ASSERT(plat::IsMainThread());
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    if (Data == nullptr)
        return {};
    // The first type present wins, in this order.
    for (const QString& Type : {WavType, OldWavType})
        if (Data->hasFormat(Type))
            return Data->data(Type);
    return {};
}

void SetClipboardWave(const QByteArray& Image)
{
    Q_ASSERT(plat::IsMainThread());
    auto* Data = new QMimeData;
    Data->setData(WavType, Image);
    // The clipboard takes ownership of Data.
    QGuiApplication::clipboard()->setMimeData(Data);
}
