/*
 * Shuffles the edit range's pieces between segment boundaries. The undo copy puts the range into
 * EditScratchStream, and MakePass cuts the range into pieces for each pass. Process then draws the
 * pieces in random order, and CopyPiece writes each one from that copy into the sample store, laid
 * end to end from the range's start. Pieces are always read from the copy, so the store can be
 * overwritten while the copy still holds the original order.
 */
#include "engine/Randomise.h"

#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace {

// Pass channel value for whole frames, as opposed to one channel (0 or 1) of a stereo sound.
constexpr int WholeFrames = -1;

}  // namespace

trandom::trandom(quint32 Seed)
    : TProcessThread(QStringLiteral("Cannot create file to perform randomise;\r\nNot enough disk space?"))
    , FSeed(Seed)
{
}

quint32 trandom::ClockSeed()
{
    // The clock's tick count kept to its low 32 bits.
    return quint32(std::chrono::system_clock::now().time_since_epoch().count());
}

TProcessOutcome trandom::Process()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 End = DocWindow->EditEnd;
    // Always is true because the pieces are read back from this copy even when undo is off.
    if (!CopyUndoRange(Start, End - Start, true, 11))
        return Stopped();
    // Without undo the shuffle fills the gauge from 10 to 90, with undo from 0 to 90.
    const int GaugeBase = DocWindow->EnableUndo ? 0 : 10;

    std::vector<TPass> Passes;
    if (ChannelCount != 2 || LinkedChannels) {
        Passes.push_back(MakePass(WholeFrames, Start, End));
    } else {
        if (DocWindow->ChannelMode != 2)
            Passes.push_back(MakePass(0, Start, End));
        if (DocWindow->ChannelMode != 1)
            Passes.push_back(MakePass(1, Start, End));
    }
    // A pass of one piece has nothing to reorder; when every pass is dropped the range stays as
    // copied and only the gauge moves.
    std::erase_if(Passes, [](const TPass& Pass) { return Pass.Pieces.size() < 2; });
    size_t Total = 0;
    for (const TPass& Pass : Passes)
        Total += Pass.Pieces.size();
    if (Total == 0) {
        ProcessProgress.SetPosition(100);
        return TProcessOutcome::Done;
    }

    std::mt19937 Generator(FSeed);
    size_t Done = 0;
    for (TPass& Pass : Passes) {
        qint32 Write = 0;
        for (size_t Left = Pass.Pieces.size(); Left > 0; --Left) {
            // Draws without replacement: the drawn slot is refilled with the last unplaced piece,
            // so the first Left entries are always the pieces still to place. Example: A B C, draw
            // 0, A goes to frame 0 and the list becomes C B.
            const size_t Drawn = std::uniform_int_distribution<size_t>(0, Left - 1)(Generator);
            const TPiece Piece = Pass.Pieces[Drawn];
            if (!CopyPiece(Pass, Piece, Start, Write))
                return Stopped();
            Write += Piece.Length;
            Pass.Pieces[Drawn] = Pass.Pieces[Left - 1];
            ++Done;
            // Example: GaugeBase 10, Total 3, Done 1 gives 10 + round(80 / 3) = 37.
            ProcessProgress.SetPosition(GaugeBase + plat::Round(double(Done) / Total * (90 - GaugeBase)));
            // No stop check after the last piece, so a shuffle whose pieces were all placed ends
            // Done.
            if (Done < Total && StopRequested())
                return Stopped();
        }
    }
    RebuildPeakCache(90, 100);
    return TProcessOutcome::Done;
}

trandom::TPass trandom::MakePass(int Channel, qint32 Start, qint32 End) const
{
    // A one-channel pass walks 4-byte stereo frames; a whole-frame pass uses 2 bytes per channel.
    const qint32 FrameBytes = Channel == WholeFrames ? 2 * ChannelCount : 4;
    const qint32 Frames = (End - Start) / FrameBytes;
    // A stereo boundary of the left channel carries channel byte 2, one of the right channel 1.
    const quint8 Marks = Channel == 0 ? 2 : 1;
    std::vector<qint32> Bounds;
    // Only entries 1..Count are inner boundaries, and Count is capped at MaxSlicePoints.
    const qint32 Count = std::min<qint32>(qint32(SegmentListCount), MaxSlicePoints);
    for (qint32 i = 1; i <= Count; ++i) {
        const TSlicePoint& Entry = SegmentList[i];
        // A whole-frame pass takes boundaries of either channel byte.
        if (Channel != WholeFrames && Entry.Channel != Marks)
            continue;
        if (Entry.Position <= Start)
            continue;
        // A boundary inside a frame falls to that frame: Start 1000, FrameBytes 4 and a position
        // of 1010 give frame 2.
        const qint32 Frame = (Entry.Position - Start) / FrameBytes;
        // Boundaries on the first frame or at or past the last frame would give empty pieces, and
        // they are skipped.
        if (Frame > 0 && Frame < Frames)
            Bounds.push_back(Frame);
    }
    std::sort(Bounds.begin(), Bounds.end());
    // Duplicate frames are removed so that no piece has length 0.
    Bounds.erase(std::unique(Bounds.begin(), Bounds.end()), Bounds.end());

    TPass Pass{Channel, {}};
    qint32 From = 0;
    for (qint32 Bound : Bounds) {
        Pass.Pieces.push_back({From, Bound - From});
        From = Bound;
    }
    // Example: 10 frames with boundaries 3 and 7 give pieces (0,3), (3,4) and (7,3); with no
    // boundaries there is one piece, which is later dropped.
    Pass.Pieces.push_back({From, Frames - From});
    return Pass;
}

bool trandom::CopyPiece(const TPass& Pass, const TPiece& Piece, qint32 Start, qint32 Write)
{
    if (Pass.Channel == WholeFrames) {
        const qint32 FrameBytes = 2 * ChannelCount;
        const qint32 Bytes = Piece.Length * FrameBytes;
        TBlockControl Control;
        Control.StopRequested = [this] { return StopRequested(); };
        // The scratch copy holds the range from position 0, so the piece sits Piece.Start frames
        // into it.
        EditScratchStream->SetPosition(Piece.Start * FrameBytes);
        SampleStore->SetPosition(Start + Write * FrameBytes);
        // The copy counts only when every byte arrived; a short count (a stop) gives false.
        return CopyStoreBlocks(EditScratchStream, SampleStore, Bytes, 1, &Control) == Bytes;
    }
    std::vector<char> Frames;
    // Byte offset of the pass's sample within a 4-byte frame: 0 for the left sample, 2 for the
    // right.
    const qint32 Sample = 2 * Pass.Channel;
    // Reads the target frames back from the store and replaces only this channel's two bytes in
    // each frame, so the other channel is kept.
    const auto Merge = [&](qint32 Offset, char* Data, qint32 Bytes) {
        const qint32 Target = Start + Write * 4 + Offset;
        Frames.resize(Bytes);
        SampleStore->SetPosition(Target);
        SampleStore->ReadBuffer(Frames.data(), Bytes);
        for (qint32 k = 0; k < Bytes; k += 4)
            std::copy_n(Data + k + Sample, 2, Frames.data() + k + Sample);
        WriteAt(*SampleStore, Target, Frames.data(), Bytes);
    };
    // Streamed front to back in 64 KiB chunks with no gauge of its own; ForEachPiece may stop
    // between chunks.
    return ForEachPiece(*EditScratchStream, Piece.Start * 4, Piece.Length * 4, 65536, false, {}, Merge);
}
