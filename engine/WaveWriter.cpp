#include "engine/WaveWriter.h"

#include "engine/DocumentState.h"
#include "engine/FileRangeCopy.h"
#include "engine/ProgressState.h"
#include "engine/WavParser.h"
#include "engine/WaveSmoother.h"

#include <QByteArray>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>

namespace {

constexpr quint32 WriteBlock = 2048;
constexpr qint64 WaveHeaderBytes = 44;
constexpr qint64 AiffHeaderBytes = 54;

// Header fields appended in order, each with its byte order.
class TFieldWriter {
public:
    void Id(const char (&Text)[5]) { FBytes.append(Text, 4); }
    void U16LE(quint16 Value) { Put(qToLittleEndian(Value)); }
    void U32LE(quint32 Value) { Put(qToLittleEndian(Value)); }
    void U16BE(quint16 Value) { Put(qToBigEndian(Value)); }
    void U32BE(quint32 Value) { Put(qToBigEndian(Value)); }
    // Value as an 80-bit IEEE extended float, big-endian (exact for every 32-bit integer).
    void Extended80BE(quint32 Value)
    {
        quint16 SignExponent = 0;
        quint64 Mantissa = 0;
        if (Value != 0) {
            const int High = 31 - __builtin_clz(Value);
            SignExponent = quint16(16383 + High);
            Mantissa = quint64(Value) << (63 - High);
        }
        U16BE(SignExponent);
        Put(qToBigEndian(Mantissa));
    }
    const QByteArray& Bytes() const { return FBytes; }

private:
    template <typename T>
    void Put(T BigOrLittle)
    {
        FBytes.append(reinterpret_cast<const char*>(&BigOrLittle), sizeof BigOrLittle);
    }

    QByteArray FBytes;
};

struct TFileLayout {
    bool Aiff = false;
    quint16 Channels = 1;
    quint16 Bits = 16;
    quint32 Rate = 0;
};

// The whole header for DataBytes bytes of samples; PadBytes (0 or 1) follow the data.
QByteArray FileHeader(const TFileLayout& Layout, quint32 DataBytes, quint32 PadBytes)
{
    const quint16 SampleBytes = Layout.Bits / 8;
    TFieldWriter Fields;
    if (!Layout.Aiff) {
        Fields.Id("RIFF");
        Fields.U32LE(quint32(WaveHeaderBytes - 8) + DataBytes + PadBytes);
        Fields.Id("WAVE");
        Fields.Id("fmt ");
        Fields.U32LE(16);
        Fields.U16LE(1);
        Fields.U16LE(Layout.Channels);
        Fields.U32LE(Layout.Rate);
        Fields.U32LE(Layout.Channels * Layout.Rate * SampleBytes);
        Fields.U16LE(quint16(Layout.Channels * SampleBytes));
        Fields.U16LE(Layout.Bits);
        Fields.Id("data");
        Fields.U32LE(DataBytes);
    } else {
        Fields.Id("FORM");
        Fields.U32BE(quint32(AiffHeaderBytes - 8) + DataBytes + PadBytes);
        Fields.Id("AIFF");
        Fields.Id("COMM");
        Fields.U32BE(18);
        Fields.U16BE(Layout.Channels);
        Fields.U32BE(DataBytes / (Layout.Channels * SampleBytes));
        Fields.U16BE(Layout.Bits);
        Fields.Extended80BE(Layout.Rate);
        Fields.Id("SSND");
        Fields.U32BE(DataBytes + 8);
        Fields.U32BE(0);
        Fields.U32BE(0);
    }
    return Fields.Bytes();
}

void WriteAll(QSaveFile& File, const char* Data, qint64 Count)
{
    if (File.write(Data, Count) != Count)
        throw plat::Exception(File.errorString());
}

// The reader's blocks gathered into large writes: a file takes far fewer, larger writes.
class TGatheredWriter {
public:
    explicit TGatheredWriter(QSaveFile& File)
        : FFile(File)
    {
        FBuffer.reserve(GatherBytes);
    }

    void Append(const char* Data, quint32 Count) { std::memcpy(Reserve(Count), Data, Count); }

    // Count bytes at the end of what is gathered, for the caller to fill.
    char* Reserve(quint32 Count)
    {
        if (FBuffer.size() + Count > GatherBytes)
            Flush();
        const std::size_t At = FBuffer.size();
        FBuffer.resize(At + Count);
        return FBuffer.data() + At;
    }

    void Flush()
    {
        WriteAll(FFile, FBuffer.data(), qint64(FBuffer.size()));
        FBuffer.clear();
    }

private:
    static constexpr std::size_t GatherBytes = 1 << 20;
    QSaveFile& FFile;
    std::vector<char> FBuffer;
};

class TReaderUse {
public:
    explicit TReaderUse(TWaveSmoother& Reader)
        : FReader(Reader)
    {
        FReader.InUse = true;
    }
    ~TReaderUse() { FReader.InUse = false; }

private:
    TWaveSmoother& FReader;
};

TFileLayout LayoutFor(const QString& FileName, int ChannelSel)
{
    TFileLayout Layout;
    Layout.Aiff = IsAiffFileName(FileName);
    Layout.Channels = ChannelSel == 3 ? 2 : 1;
    Layout.Bits = DocWindow && DocWindow->OutputBits == 8 ? 8 : 16;
    Layout.Rate = SampleRate;
    return Layout;
}

// Pieces copied from a file-backed store into the file, each then handed to the disk.
constexpr qint64 FileWritePiece = 1 << 20;

// The bytes of a WAV file of 16-bit samples without smoothing are the store's bytes as they lie: the
// header, then the range is copied from the store's file into the new file. False,
// before anything is written, when the file needs any other treatment (AIFF, 8 bits, one channel taken
// out of stereo frames, a smoothed end, a store in memory, a range that is not whole frames or not all
// in the store); the segment reader then writes it.
bool WritePlainCopy(const QString& FileName, qint32 Start, qint32 Length, int ChannelSel)
{
    const TFileLayout Layout = LayoutFor(FileName, ChannelSel);
    const int StoreFile = FileHandleOf(SampleStore);
    const qint64 Bytes = std::max<qint32>(Length, 0);
    if (Layout.Aiff || Layout.Bits != 16 || EndPointSmoothing != 0 || StoreFile < 0 || Start < 0
        || (Layout.Channels == 1 && ChannelCount == 2) || Bytes % (2 * Layout.Channels) != 0
        || Start + Bytes > SampleStore->GetSize())
        return false;

    std::optional<TReaderUse> Use;
    if (waveSmoother)
        Use.emplace(*waveSmoother);
    const bool Progress = DocWindow && DocWindow->ProgressForm;
    if (Progress)
        ProcessProgress.StepTotal = quint32(Bytes);

    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw plat::Exception(File.errorString());
    const QByteArray Header = FileHeader(Layout, quint32(Bytes), 0);
    WriteAll(File, Header.constData(), Header.size());
    std::vector<char> Buffer;
    for (qint64 Done = 0; Done < Bytes;) {
        const qint64 Piece = std::min(FileWritePiece, Bytes - Done);
        qint64 Copied = CopyFileRange(StoreFile, Start + Done, File.handle(), Header.size() + Done, Piece);
        if (Copied == 0) {
            // The files cannot be copied between here: this piece goes through the streams.
            Copied = std::min<qint64>(Piece, 1 << 20);
            Buffer.resize(size_t(Copied));
            SampleStore->SetPosition(qint32(Start + Done));
            SampleStore->ReadBuffer(Buffer.data(), qint32(Copied));
            if (!File.seek(Header.size() + Done))
                throw plat::Exception(File.errorString());
            WriteAll(File, Buffer.data(), Copied);
        }
        // The disk starts on what is copied while the rest is copied; the commit waits for all of it.
        ::sync_file_range(File.handle(), Header.size() + Done, Copied, SYNC_FILE_RANGE_WRITE);
        Done += Copied;
        if (Progress) {
            ProcessProgress.StepDone = quint32(Done);
            ProcessProgress.UpdateGauge();
        }
    }
    if (!File.commit())
        throw plat::Exception(File.errorString());
    return true;
}

void WriteFile(const QString& FileName, qint32 Start, qint32 Length, int ChannelSel, TWaveSmoother& Reader)
{
    const TFileLayout Layout = LayoutFor(FileName, ChannelSel);
    // One channel of a stereo sound: every second sample.
    const bool OneOfStereo = Layout.Channels == 1 && ChannelCount == 2;
    const quint32 Bytes = quint32(std::max<qint32>(Length, 0));

    TReaderUse Use(Reader);
    Reader.Source = SampleStore;
    Reader.UseAltSource = false;
    Reader.StartPos = quint32(Start);
    Reader.Channels = quint8(Layout.Channels);
    Reader.Stride = OneOfStereo ? 2 : 1;
    // One channel's bytes count whole samples of that channel, odd numbers of them too.
    Reader.SegmentLength = OneOfStereo ? Bytes & ~1u : Bytes / Layout.Channels;
    Reader.SmoothingOn = EndPointSmoothing != 0;
    Reader.SmoothPercent = EndPointSmoothing;
    Reader.SwapBytes = Layout.Aiff && Layout.Bits == 16;
    Reader.SourceSwapped = false;
    Reader.BlockSize = WriteBlock;
    Reader.BeginSegment();
    const quint32 Total = Reader.GetOutputLength();
    if (Total < WriteBlock)
        Reader.BlockSize = Total;
    const bool Progress = DocWindow && DocWindow->ProgressForm;
    if (Progress)
        ProcessProgress.StepTotal = Total;

    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw plat::Exception(File.errorString());
    const QByteArray Provisional = FileHeader(Layout, 0, 0);
    WriteAll(File, Provisional.constData(), Provisional.size());

    TGatheredWriter Out(File);
    quint32 Delivered = 0;
    quint32 DataBytes = 0;
    while (Delivered < Total) {
        const quint32 Count = Reader.ReadBlock();
        if (Count == 0)
            break;
        if (Layout.Bits == 16) {
            Out.Append(Reader.Output(), Count);
            DataBytes += Count;
        } else {
            NarrowSamples(Reader.Output(), Count, Layout.Aiff, Out.Reserve(Count / 2));
            DataBytes += Count / 2;
        }
        Delivered += Count;
        if (Progress) {
            ProcessProgress.StepDone = Delivered;
            ProcessProgress.UpdateGauge();
        }
    }
    const quint32 Pad = DataBytes & 1;
    if (Pad)
        Out.Append("", 1);
    Out.Flush();
    const QByteArray Header = FileHeader(Layout, DataBytes, Pad);
    if (!File.seek(0))
        throw plat::Exception(File.errorString());
    WriteAll(File, Header.constData(), Header.size());
    if (!File.commit())
        throw plat::Exception(File.errorString());
}

}  // namespace

void NarrowSamples(const char* Samples, quint32 Bytes, bool SignedBytes, char* Out)
{
    for (quint32 i = 0; i < Bytes / 2; ++i) {
        const int Sample = qFromLittleEndian<qint16>(Samples + 2 * i);
        const int Narrow = std::clamp(int(std::lround(Sample * 128.0 / 32767.0)), -128, 127);
        Out[i] = char(quint8(Narrow + (SignedBytes ? 0 : 128)));
    }
}

void HighBytesOfSamples(const char* Samples, quint32 Bytes, bool SignedBytes, char* Out)
{
    for (quint32 i = 0; i < Bytes / 2; ++i) {
        const int Sample = qFromLittleEndian<qint16>(Samples + 2 * i);
        Out[i] = char(quint8(Sample / 256 + (SignedBytes ? 0 : 128)));
    }
}

quint32 SmoothedSegmentLength(quint32 Length)
{
    return SmoothedOutputLength(Length, EndPointSmoothing);
}

void WriteSplit(const QString& FileName, qint32 Start, qint32 Length, int ChannelSel, int Kind)
{
    Q_UNUSED(Kind);
    WriteFailed = false;
    try {
        if (WritePlainCopy(FileName, Start, Length, ChannelSel))
            return;
        std::unique_ptr<TWaveSmoother> Own;
        TWaveSmoother* Reader = waveSmoother;
        if (!Reader) {
            Own = std::make_unique<TWaveSmoother>();
            Reader = Own.get();
        }
        WriteFile(FileName, Start, Length, ChannelSel, *Reader);
    } catch (...) {
        WriteFailed = true;
    }
}
