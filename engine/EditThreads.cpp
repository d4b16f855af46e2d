/*
 * Each Work takes the undo copy through CopyUndoData and returns at once on a cancel, with the
 * sound untouched. It then reshapes the sample store with TStoreSplice or writes converted
 * clipboard bytes into it, handing the written bytes to FPeaks. FResult.Outcome is raised only as
 * each stage completes, so a throw or stop reports the stage reached.
 */
#include "engine/EditThreads.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "engine/StoreSplice.h"

#include <algorithm>
#include <vector>

namespace {

quint8 PasteChoice()
{
    // Clamps PasteConversion to 0..2, the offset added to the first kind of a conversion group.
    return std::min<quint8>(DocWindow->PasteConversion, 2);
}

// The image's data bytes: NewLength, limited to what the clipboard stream holds after its position and
// cut to whole frames of the image.
qint32 ImageLength()
{
    // Example: NewLength 1003, 1001 bytes left in the stream and a stereo image give 1001 after
    // the clamp, then 1000 (250 frames). A stream positioned past its end gives 0.
    const qint32 Present = std::max(0, ClipboardStream->GetSize() - ClipboardStream->GetPosition());
    const qint32 FrameBytes = DocWindow->NewChannels == 2 ? 4 : 2;
    const qint32 Length = std::clamp(DocWindow->NewLength, 0, Present);
    return Length - Length % FrameBytes;
}

// The bytes a paste of Length image bytes occupies in the sound for conversion Kind.
qint32 PastedBytes(int Kind, qint32 Length)
{
    // A stereo image into a mono sound keeps one sample per frame, so 8000 image bytes occupy
    // 4000; a mono image into stereo doubles, so 8000 occupy 16000.
    if (Kind >= ckLeft && Kind <= ckMix)
        return Length / 2;
    if (Kind >= ckIntoLeft && Kind <= ckIntoBoth)
        return Length * 2;
    return Length;
}

}  // namespace

void TEditThread::Work()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 Length = DocWindow->EditEnd - Start;
    if (!CopyUndoData({{Start, Length}}, ProgressOperation::Cutting))
        return;
    DocWindow->LastEditPos = Start;
    // The splice gets the undo copy only when that copy completed; with undo off it gets none.
    plat::TStream* Backup = DocWindow->UndoDataValid ? EditScratchStream : nullptr;
    FPeaks.emplace(Start, Start + Length, Start, SampleDataLength);
    // Done is set only after Run returns, so a throw here leaves the default Unchanged, or the
    // Damaged that Execute sets.
    TStoreSplice(SampleStore, Start, Length, 0, SampleDataLength, Backup, 0, 90, [this] { Pause(); }, PeakBytes()).Run();
    FResult.Outcome = TEditOutcome::Done;
    if (EditScratchStream)
        EditScratchStream->Seek(0, plat::soFromBeginning);
}

void TCopyThread::Work()
{
    const int Mode = DocWindow->NewChannels;
    qint32 Count = DocWindow->EditEnd - DocWindow->EditStart;
    // In one-channel mode the image holds 2-byte samples, so an odd count is cut to whole samples.
    if (Mode != 1)
        Count -= Count % 2;
    SampleStore->Seek(DocWindow->EditStart, plat::soFromBeginning);
    TBlockControl Control = Stoppable();
    const qint32 Filled = ReadStoreChannel(SampleStore, FBuffer, Count, Mode, 100, 1, &Control);
    FResult.Outcome = Filled == Count ? TEditOutcome::Done : TEditOutcome::Partial;
}

void TCropThread::Work()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 End = DocWindow->EditEnd;
    // Example: EditStart 1000, EditEnd 5000 and a 9000-byte sound give an undo copy of the
    // 1000-byte head, then the 4000-byte tail. A head of 0 bytes is skipped.
    if (!CopyUndoData({{0, Start}, {End, SampleDataLength - End}}, ProgressOperation::Cropping))
        return;
    ProcessProgress.SetPosition(0);
    plat::TStream* Backup = DocWindow->UndoDataValid ? EditScratchStream : nullptr;
    FPeaks.emplace(0, Start, 0, End);
    // End is passed as the sound's length, so the tail past it drops out, and the Start head bytes
    // are removed: 9000 bytes with 1000..5000 kept leave 4000.
    TStoreSplice(SampleStore, 0, Start, 0, End, Backup, 0, 90, [this] { Pause(); }, PeakBytes()).Run();
    FResult.Outcome = TEditOutcome::Done;
    if (EditScratchStream)
        EditScratchStream->Seek(0, plat::soFromBeginning);
}

void TPasteThread::Work()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 Replaced = DocWindow->EditEnd - Start;
    if (!CopyUndoData({{Start, Replaced}}, ProgressOperation::Pasting))
        return;

    int Kind = ckCopy;
    if (DocWindow->NewChannels != ChannelCount)
        Kind = DocWindow->NewChannels == 2 ? PasteChoice() + ckLeft : PasteChoice() + ckIntoLeft;
    const qint32 Length = ImageLength();
    const qint32 Pasted = PastedBytes(Kind, Length);

    plat::TStream* Backup = DocWindow->UndoDataValid ? EditScratchStream : nullptr;
    FPeaks.emplace(Start, Start + Replaced, Start + Pasted, SampleDataLength);
    // Makes room first. From here the sound has its new layout, so a stop or throw reports
    // Partial, and the pasted range holds stale bytes until the copy below.
    TStoreSplice(SampleStore, Start, Replaced, Pasted, SampleDataLength, Backup, 0, 45, [this] { Pause(); }, PeakBytes())
        .Run();
    FResult.Outcome = TEditOutcome::Partial;
    if (DocWindow->EnableUndo)
        DocWindow->UndoInsertLength = Pasted;
    DocWindow->LastEditPos = Start + Pasted;
    if (StopRequested())
        return;

    // For kinds 4 and 5 the frames of the replaced range still lie at the front of the new range.
    SampleStore->Seek(Start, plat::soFromBeginning);
    TBlockControl Control = Stoppable();
    if (CopyConvertChannels(ClipboardStream, SampleStore, Length, Kind, 90, 45, Replaced, &Control) == Length)
        FResult.Outcome = TEditOutcome::Done;
}

void TPasteSegmentThread::Work()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 End = DocWindow->EditEnd;
    if (!CopyUndoData({{Start, End - Start}}, ProgressOperation::Pasting))
        return;

    const bool StereoImage = DocWindow->NewChannels == 2;
    const bool Separate = ChannelCount == 2 && !LinkedChannels;
    int Kind = ckCopy;
    if (Separate)
        Kind = StereoImage ? PasteChoice() + ckStereoLeft : ckIntoLeft;
    else if (ChannelCount == 2 && !StereoImage)
        Kind = PasteChoice() + ckIntoLeft;
    else if (ChannelCount != 2 && StereoImage)
        Kind = PasteChoice() + ckLeft;

    SampleStore->Seek(Start, plat::soFromBeginning);
    FResult.Outcome = TEditOutcome::Partial;
    FPeaks.emplace(Start, End, End);
    TBlockControl Copy = Unstoppable();
    CopyConvertSegment(ClipboardStream, SampleStore, ImageLength(), Kind, 90, 0, &Copy);
    const qint32 Position = SampleStore->GetPosition();
    DocWindow->LastEditPos = Position;
    if (StopRequested())
        return;

    // Silence the rest of the segment in the channels the paste wrote.
    const bool OneChannel = Separate || Kind == ckIntoLeft || Kind == ckIntoRight;
    // Offsets count 2-byte samples. In one-channel kinds i steps by 2 to reach one channel of each
    // stereo frame, starting at sample 1 for the right channel.
    const int FirstSample = Kind == ckIntoRight ? 1 : 0;
    std::vector<char> Piece(CopyPieceBytes);
    for (qint32 At = Position; At < End;) {
        const qint32 n = std::min(CopyPieceBytes, End - At);
        SampleStore->Seek(At, plat::soFromBeginning);
        SampleStore->ReadBuffer(Piece.data(), n);
        // Example: right channel, n = 8: i = 1 zeroes bytes 2 and 3, and i = 3 zeroes bytes 6 and
        // 7. The 2 * i + 1 < n test keeps both bytes of a sample inside the piece.
        for (qint32 i = OneChannel ? FirstSample : 0; 2 * i + 1 < n; i += OneChannel ? 2 : 1)
            Piece[2 * i] = Piece[2 * i + 1] = 0;
        SampleStore->Seek(At, plat::soFromBeginning);
        SampleStore->WriteBuffer(Piece.data(), n);
        At += n;
        Pause();
        // A stop after the last piece is ignored, so finished silencing reports Done.
        if (At < End && StopRequested())
            return;
    }
    FResult.Outcome = TEditOutcome::Done;
}

void TPasteToNewThread::Work()
{
    if (FileLoaded) {
        if (!CopyUndoData({{DocWindow->EditStart, DocWindow->EditEnd - DocWindow->EditStart}}, ProgressOperation::Pasting))
            return;
    } else {
        // With no open document nothing is saved. The progress label is switched here because
        // CopyUndoData does not run.
        DocWindow->UndoDataValid = false;
        if (ProcessProgress.Operation == ProgressOperation::CreatingUndoFile)
            ProcessProgress.Operation = ProgressOperation::Pasting;
    }
    const qint32 Length = ImageLength();
    SampleStore->SetSize(0);
    SampleStore->Seek(0, plat::soFromBeginning);
    FResult.Outcome = TEditOutcome::Partial;
    // The cache is the new sound's, with its channel count, made from the bytes as they are written.
    FPeaks = TPeakCacheEdit::NewSound(DocWindow->NewChannels, Length);
    try {
        TBlockControl Control = Stoppable();
        Control.Written = PeakBytes();
        if (CopyConvertChannels(ClipboardStream, SampleStore, Length, ckCopy, 90, 0, 0, &Control) == Length)
            FResult.Outcome = TEditOutcome::Done;
    } catch (...) {
        // Keep whole frames of what was written.
        const qint32 FrameBytes = DocWindow->NewChannels == 2 ? 4 : 2;
        const qint32 Size = SampleStore->GetSize();
        // Example: a stereo paste that throws after 1002 bytes keeps 1000. The outcome stays
        // Partial, or becomes Damaged for a damaged store, and Execute records the error.
        SampleStore->SetSize(Size - Size % FrameBytes);
        DocWindow->LastEditPos = DocWindow->EditStart + SampleStore->GetSize();
        throw;
    }
    DocWindow->LastEditPos = DocWindow->EditStart + SampleStore->GetSize();
}
