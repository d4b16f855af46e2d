/*
 * Runs the extractor's three jobs on the worker. Each job picks its ranges, opens a destination
 * and hands ReadRange a sink that writes each block. ReadRange picks one of three block readers by
 * DeJitter; each reports progress through BlockDone and stops on a cancel or through ReadFailed.
 * Files go through TRipFile, written under a temporary name and renamed by Commit. Headers are
 * written first with the expected size and rewritten when fewer bytes arrived. Failures reach the
 * dialog only as DocWindow flags and through Synchronize.
 */
#include "effects/RipThread.h"

#include "effects/CdAudioHeaders.h"
#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/WaveWriter.h"
#include "platform/files/Files.h"
#include "platform/messages/MessageService.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

// Plain reads use 23-frame blocks, and verified reads use 27-frame blocks plus a 3-frame overlap;
// each read is tried up to ReadTries times.
constexpr int PlainBlockFrames = 23;
constexpr int VerifiedBlockFrames = 27;
constexpr int OverlapFrames = 3;
constexpr int ReadTries = 3;

const char* const ReadErrorText = "An error occured whilst reading the CD.\r\n\r\nThe CD may be damaged or dirty.";

// A file written beside its final name and renamed over it by Commit, once it is on the disk; dropped
// when never committed. It gets the mode the user's umask gives any new file.
class TRipFile {
public:
    // The temporary file is made in the target's folder, so Commit's rename stays within one file
    // system.
    explicit TRipFile(const QString& Name)
        : FName(Name)
    {
        FTemp = plat::GetTempFileName(QFileInfo(Name).absolutePath(), QStringLiteral("CVRIP"), plat::NewFileMode);
        if (FTemp.isEmpty())
            throw plat::EFCreateError(QStringLiteral("Cannot create file \"%1\"").arg(Name));
        FStream = std::make_unique<plat::TFileStream>(FTemp, plat::fmCreate);
    }
    ~TRipFile()
    {
        // The stream is closed before the unfinished temporary file is removed.
        FStream.reset();
        if (!FTemp.isEmpty())
            QFile::remove(FTemp);
    }
    TRipFile(const TRipFile&) = delete;
    TRipFile& operator=(const TRipFile&) = delete;

    plat::TFileStream& Stream() { return *FStream; }

    void Commit()
    {
        // The data is flushed to disk before closing and renaming, so the final name only ever
        // points at data already written out.
        if (::fsync(FStream->Handle()) != 0)
            throw plat::EWriteError(QStringLiteral("Cannot write file \"%1\"").arg(FName));
        FStream.reset();
        if (std::rename(QFile::encodeName(FTemp).constData(), QFile::encodeName(FName).constData()) != 0)
            throw plat::EWriteError(QStringLiteral("Cannot replace file \"%1\"").arg(FName));
        // Cleared so the destructor does not remove the file that now has its final name.
        FTemp.clear();
    }

private:
    QString FName;
    QString FTemp;
    std::unique_ptr<plat::TFileStream> FStream;
};

template <class TRead>
int Tried(TRead Read)
{
    // Starts as SS_ERR so that zero tries report a failure. The loop stops at the first SS_COMP
    // and otherwise returns the last attempt's result.
    int Result = plat::SS_ERR;
    for (int Try = 0; Try < ReadTries && Result != plat::SS_COMP; ++Try)
        Result = Read();
    return Result;
}

int Rounded(double Value)
{
    // nearbyint follows the current rounding mode, which by default rounds to nearest with ties to
    // even, so 2.5 gives 2.
    return int(std::nearbyint(Value));
}

// Percent of the blocks 0..Last done after block D.
int BlockPercent(int D, int Last)
{
    // Example: with Last 2, blocks 0, 1 and 2 give 0, 50 and 100; a one-block range (Last 0) goes
    // straight to 100.
    return Last == 0 ? 100 : Rounded(double(D) / Last * 100.0);
}

// Bytes of a range of Frames CD frames written with Bits bits; a range the stream cannot hold is refused.
quint32 RangeBytes(qint32 Frames, int Bits)
{
    // Negative counts become zero, and qint64 keeps the product from overflowing before the limit
    // check; 100 frames at 8 bits give 50 * CdFrameBytes.
    const qint64 Bytes = qint64(std::max(Frames, 0)) * plat::CdFrameBytes * Bits / 16;
    if (Bytes > plat::MaxStreamSize - 64)
        throw plat::EStreamError(QStringLiteral("The range is too long for one file"));
    return quint32(Bytes);
}

void SetFailed(bool PlugInError)
{
    if (DocWindow == nullptr)
        return;
    DocWindow->CancelRequested = true;
    if (PlugInError)
        DocWindow->PlugInError = true;
}

bool Cancelled()
{
    return DocWindow != nullptr && DocWindow->CancelRequested;
}

}  // namespace

QString RipFolder(const QString& Path)
{
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

TRipThread::TRipThread(const TCDTrackInfo* Source, quint8 Count, quint8 JobIndex, const QString& RipPath,
                       TFileAndMemoryStream* Store, quint8 Mode)
    : TrackCount(quint8(std::min<int>(Count, MaxTracks)))
    , Job(JobIndex)
    , Path(RipPath)
    , Output(Store)
    , DeJitter(Mode)
    , FStore(Store)
{
    // TrackCount was already clamped to MaxTracks, so a Count of 200 copies only the first 100
    // records.
    std::copy(Source, Source + TrackCount, Tracks.begin());
}

void TRipThread::Execute()
{
    try {
        switch (Job) {
        case 0:
            RipTracksToFiles();
            break;
        case 1:
            RipToStream();
            break;
        case 2:
            RipDiscToFile();
            break;
        default:
            break;
        }
    } catch (...) {
        // Any exception from a job ends here as a plug-in error plus a cancel; an unknown Job does
        // nothing.
        SetFailed(true);
    }
}

void TRipThread::ShowStatus()
{
    if (OnShowStatus)
        OnShowStatus(StatusText);
}

void TRipThread::ShowReadError()
{
    plat::MessageDlg(QString::fromLatin1(ReadErrorText), plat::mtError, plat::mbOK);
}

void TRipThread::RipTracksToFiles()
{
    const QString Folder = RipFolder(Path);
    for (int I = 1; I <= TrackCount; ++I) {
        const TCDTrackInfo& Entry = Tracks[I - 1];
        StatusText = QStringLiteral("Ripping CD track... (%1 of %2)").arg(I).arg(TrackCount);
        Synchronize([this] { ShowStatus(); });
        try {
            TRipFile File(Folder + Entry.Name + QStringLiteral(".wav"));
            Output = &File.Stream();
            const quint32 Expected = RangeBytes(Entry.EndFrame - Entry.StartFrame, 16);
            // The header is written first with the size the range should give. It is rewritten
            // below if a cancel or read failure ended the range early.
            WriteCdWavHeader(*Output, Expected);
            quint32 Written = 0;
            ProcessProgress.SetPosition(0);
            ReadRange(Entry.StartFrame, Entry.EndFrame, [&](std::span<const quint8> Audio) {
                Output->WriteBuffer(Audio.data(), qint32(Audio.size()));
                Written += quint32(Audio.size());
            });
            if (Written != Expected) {
                Output->SetPosition(0);
                WriteCdWavHeader(*Output, Written);
            }
            // Cleared before Commit destroys the stream, so Output never points at a closed file.
            Output = nullptr;
            File.Commit();
        } catch (...) {
            // A file that cannot be made or written stops the whole job, and TRipFile's destructor
            // drops its temporary file.
            Output = nullptr;
            SetFailed(true);
            return;
        }
        // ReadFailed also sets CancelRequested, so a read failure commits the partial track and
        // then ends the job.
        if (Cancelled())
            return;
    }
}

void TRipThread::RipToStream()
{
    if (FStore == nullptr)
        throw plat::EStreamError(QStringLiteral("No store to import into"));
    // The store is emptied and rewound so it holds only this range.
    FStore->Reset();
    FStore->SetPosition(0);
    const TCDTrackInfo& Entry = Tracks[0];
    ReadRange(Entry.StartFrame, Entry.EndFrame, [&](std::span<const quint8> Audio) {
        FStore->WriteBuffer(Audio.data(), qint32(Audio.size()));
    });
}

void TRipThread::RipDiscToFile()
{
    const TCDTrackInfo& Entry = Tracks[0];
    const int Bits = OutputBits == 8 ? 8 : 16;
    const bool Aiff = IsAiffName(Entry.Name);
    // Summed in qint64, with empty or reversed ranges counted as zero, so the header's expected
    // size covers every range.
    qint64 Frames = 0;
    for (int I = 0; I < TrackCount; ++I)
        Frames += std::max(Tracks[I].EndFrame - Tracks[I].StartFrame, 0);
    const quint32 Expected = RangeBytes(qint32(std::min<qint64>(Frames, plat::MaxStreamSize)), Bits);
    TRipFile File(Entry.Name);
    Output = &File.Stream();
    // Declared after File, so it clears Output before File's destructor closes the stream, both on
    // normal exit and on an exception.
    struct TClearOutput {
        plat::TStream*& Output;
        ~TClearOutput() { Output = nullptr; }
    } ClearOutput{Output};

    WriteAudioHeader(*Output, Entry.Name, Bits, Expected);
    quint32 Written = 0;
    QByteArray Converted;
    const TBlockSink Sink = [&](std::span<const quint8> Audio) {
        const auto* Samples = reinterpret_cast<const char*>(Audio.data());
        const auto Count = quint32(Audio.size());
        if (Bits == 8) {
            // 8-bit output keeps one byte per 16-bit sample, which is half of Count.
            Converted.resize(Count / 2);
            HighBytesOfSamples(Samples, Count, Aiff, Converted.data());
        } else if (Aiff) {
            Converted = QByteArray(Samples, Count);
            // AIFF stores samples big-endian, so each little-endian byte pair is swapped; an odd
            // trailing byte is left as it is.
            for (quint32 K = 0; K + 1 < Count; K += 2)
                std::swap(Converted[K], Converted[K + 1]);
        } else {
            // 16-bit WAV already has the disc's byte order and is written without a copy.
            Output->WriteBuffer(Samples, qint32(Count));
            Written += Count;
            return;
        }
        Output->WriteBuffer(Converted.constData(), qint32(Converted.size()));
        Written += quint32(Converted.size());
    };
    // A stop (cancel or read failure) is seen after the block in hand, so it ends the ranges too.
    for (int I = 0; I < TrackCount && (I == 0 || !Cancelled()); ++I)
        ReadRange(Tracks[I].StartFrame, Tracks[I].EndFrame, Sink);
    if (Written != Expected) {
        Output->SetPosition(0);
        WriteAudioHeader(*Output, Entry.Name, Bits, Written);
    }
    Output = nullptr;
    File.Commit();
}

void TRipThread::ReadRange(qint32 Start, qint32 End, const TBlockSink& Sink)
{
    // Empty or reversed ranges read nothing, which also keeps Total at least 1 in the readers
    // below.
    if (End <= Start)
        return;
    switch (DeJitter) {
    case 0:
        ReadAlways(Start, End, Sink);
        break;
    case 1:
        ReadNever(Start, End, Sink);
        break;
    default:
        ReadOnError(Start, End, Sink);
        break;
    }
}

void TRipThread::ReadFailed()
{
    Synchronize([this] { ShowReadError(); });
    SetFailed(false);
}

bool TRipThread::BlockDone(int Percent)
{
    ProcessProgress.SetPosition(Percent);
    return !Cancelled();
}

// Verified blocks of 27 frames against a 3-frame overlap buffer kept for the whole range; the last
// block reads only the frames left.
void TRipThread::ReadAlways(qint32 Start, qint32 End, const TBlockSink& Sink)
{
    const plat::PTrackBuf Buffer = plat::NewTrackBuffer(VerifiedBlockFrames);
    const plat::PTrackBuf Overlap = plat::NewTrackBuffer(OverlapFrames);
    const qint32 Total = End - Start;
    qint32 Remaining = Total;
    qint32 Position = Start;
    while (Remaining > 0) {
        Buffer->StartFrame = Position;
        Buffer->FrameCount = std::min(VerifiedBlockFrames, Remaining);
        // A read that reports no frames counts as a failure, since Advance would be zero and the
        // loop would never end.
        if (Tried([&] { return plat::ReadCDAudioLBAEx(Drive, *Buffer, *Overlap); }) != plat::SS_COMP
            || Buffer->FrameCount <= 0) {
            ReadFailed();
            return;
        }
        Sink(Buffer->ValidAudio());
        // The percent counts only the frames before this block, so the first block reports 0; with
        // Total 50 the two blocks report 0 and 54.
        const int Percent = Rounded(100.0 * (Total - Remaining) / Total);
        const qint32 Advance = Buffer->FrameCount;
        // Clamped so a block reporting more frames than remained cannot push Remaining below zero.
        Remaining = Remaining < Advance ? 0 : Remaining - Advance;
        Position += Advance;
        if (!BlockDone(Percent))
            return;
    }
}

// Plain blocks of 23 frames; the last one reads only the frames left.
void TRipThread::ReadNever(qint32 Start, qint32 End, const TBlockSink& Sink)
{
    const plat::PTrackBuf Buffer = plat::NewTrackBuffer(PlainBlockFrames);
    const qint32 Total = End - Start;
    // Example: Total 50 gives Last 2 and blocks of 23, 23 and 4 frames.
    const int Last = (Total - 1) / PlainBlockFrames;
    for (int D = 0; D <= Last; ++D) {
        Buffer->StartFrame = Start + PlainBlockFrames * D;
        Buffer->FrameCount = std::min(PlainBlockFrames, Total - PlainBlockFrames * D);
        if (Tried([&] { return plat::ReadCDAudioLBA(Drive, *Buffer); }) != plat::SS_COMP) {
            ReadFailed();
            return;
        }
        Sink(Buffer->ValidAudio());
        if (!BlockDone(BlockPercent(D, Last)))
            return;
    }
}

// Plain blocks of 23 frames, each read once; a block whose plain read fails is read again verified,
// with the block before it as the overlap.
void TRipThread::ReadOnError(qint32 Start, qint32 End, const TBlockSink& Sink)
{
    plat::PTrackBuf Current = plat::NewTrackBuffer(PlainBlockFrames);
    plat::PTrackBuf Previous = plat::NewTrackBuffer(PlainBlockFrames);
    const qint32 Total = End - Start;
    const int Last = (Total - 1) / PlainBlockFrames;
    for (int D = 0; D <= Last; ++D) {
        Current->StartFrame = Start + PlainBlockFrames * D;
        Current->FrameCount = std::min(PlainBlockFrames, Total - PlainBlockFrames * D);
        // StartOffset and Length are reset on each pass because the two buffers are swapped and
        // reused.
        Current->StartOffset = 0;
        Current->Length = 0;
        int Result = plat::ReadCDAudioLBA(Drive, *Current);
        // Only an outright SS_ERR from the single plain read falls back to the verified read; any
        // other result short of SS_COMP fails below.
        if (Result == plat::SS_ERR) {
            if (Previous->Length != 0) {
                // When a previous block was read, the overlap is narrowed to that block's last
                // frame.
                Previous->StartOffset += (Previous->FrameCount - 1) * plat::CdFrameBytes;
                Previous->StartFrame += Previous->FrameCount - 1;
                Previous->FrameCount = 1;
                Previous->Length = plat::CdFrameBytes;
            } else {
                Previous->StartOffset = Previous->FrameCount;
                Previous->Length = Previous->FrameCount;
            }
            Result = Tried([&] { return plat::ReadCDAudioLBAEx(Drive, *Current, *Previous); });
        }
        if (Result != plat::SS_COMP) {
            ReadFailed();
            return;
        }
        Sink(Current->ValidAudio());
        // Progress is taken before the buffers are swapped; the swap makes the block just read
        // into Previous, the overlap for the next block.
        const bool GoOn = BlockDone(BlockPercent(D, Last));
        Current->StartFrame += Current->FrameCount;
        std::swap(Current, Previous);
        if (!GoOn)
            return;
    }
}
