#include "engine/StripSilence.h"

#include "engine/BlockRoutines.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Frames per piece of the scan.
constexpr qint32 ScanFrames = 8192;
// Silent frames (x ChannelCount) the first run needs; later runs need the gap.
constexpr qint32 FirstRunFrames = 50;
// Level of the cut points when "Add At Current Length" is not checked.
constexpr qint32 CutPointLevel = 32640;

// Releases the "CVRND" scratch store's file when the worker ends without undo, whichever way it ends.
class TScratchRelease {
public:
    ~TScratchRelease()
    {
        if (!DocWindow->EnableUndo)
            FreeTempStore(EditScratchStream);
    }
};

}  // namespace

Silence::Silence()
    : TProcessThread(QStringLiteral("Cannot create file to perform task;\r\nNot enough disk space?"))
{
}

TProcessOutcome Silence::Process()
{
    const TScratchRelease Release;
    const qint32 Start = DocWindow->EditStart;
    const qint32 End = DocWindow->EditEnd;
    DocWindow->NewLength = End - Start;
    const qint32 OldCount = std::clamp(SlicePointCount, 0, MaxSlicePoints);
    FOldPoints.assign(SlicePoints.begin() + 1, SlicePoints.begin() + 1 + OldCount);
    // The scan reads only: a range without silence, or a stop here, leaves the document and its undo
    // as they were.
    if (!FindRuns(Start, End))
        return Stopped();
    if (FRuns.empty()) {
        DocWindow->LastEditPos = End;
        ProcessProgress.SetPosition(100);
        return TProcessOutcome::Done;
    }
    FSnapshotTaken = true;
    if (BeforeUndoCopy)
        Synchronize(BeforeUndoCopy);
    if (!CopyUndoRange(Start, End - Start, false, 16))
        return Stopped();
    // Until the runs are removed the range keeps its length: an undo after a failure puts back exactly
    // the bytes copied.
    if (DocWindow->EnableUndo)
        DocWindow->UndoInsertLength = End - Start;

    qint32 Removed = 0;
    for (const TSilentRun& Run : FRuns)
        Removed += Run.End - Run.Start;
    RemoveRuns(End, Removed);
    DocWindow->LastEditPos = End - Removed;

    SlicePointCount = 0;
    SlicePoints[0] = TSlicePoint{};
    SlicePoints[0].Channel = 1;
    if (StripPointsMode == 0)
        SetCutPoints();
    else if (StripPointsMode == 1)
        KeepOldPoints();
    SlicePoints[SlicePointCount + 1] = TSlicePoint{};
    SlicePoints[SlicePointCount + 1].Position = SampleDataLength;
    SlicePoints[SlicePointCount + 1].Channel = 1;

    if (DocWindow->EnableUndo) {
        DocWindow->UndoInsertLength = End - Removed - Start;
        EditScratchStream->SetPosition(0);
    }
    if (StripPointsMode == 2) {
        KeepPoints = false;
        ScanPending = true;
    } else if (StripPointsMode == 0 && SmoothChecked) {
        KeepPoints = true;
        ScanPending = true;
    }
    RebuildPeakCache(90, 100);
    return TProcessOutcome::Done;
}

bool Silence::FindRuns(qint32 Start, qint32 End)
{
    const int Channels = ChannelCount == 2 ? 2 : 1;
    const qint32 FrameBytes = 2 * Channels;
    qint32 Needed = FirstRunFrames * Channels;
    qint32 Silent = 0;  // silent frames counted towards a run's start
    qint32 RunStart = 0;
    bool SeekingEnd = false;
    FRuns.clear();

    const auto Scan = [&](qint32 Offset, char* Data, qint32 Bytes) {
        for (qint32 f = 0; f < Bytes / FrameBytes && int(FRuns.size()) < MaxSilentRuns; ++f) {
            const int Level = Channels == 1 ? std::abs(int(SampleAt(Data, f)))
                                            : (std::abs(int(SampleAt(Data, 2 * f))) +
                                               std::abs(int(SampleAt(Data, 2 * f + 1)))) / 2;
            const qint32 Position = Start + Offset + f * FrameBytes;
            if (SeekingEnd) {
                if (Level > StripThreshold) {
                    FRuns.push_back({RunStart, Position});
                    SeekingEnd = false;
                    Silent = 0;
                    Needed = StripRunGap * Channels;
                }
            } else if (Level < StripThreshold) {
                if (Silent++ == 0)
                    RunStart = Position;
                SeekingEnd = Silent >= Needed;
            } else {
                Silent = 0;
            }
        }
    };
    if (!ForEachPiece(*SampleStore, Start, End - Start, ScanFrames * FrameBytes, false, {0, 50}, Scan))
        return false;
    if (SeekingEnd && int(FRuns.size()) < MaxSilentRuns)
        FRuns.push_back({RunStart, End});
    return true;
}

void Silence::RemoveRuns(qint32 End, qint32 Removed)
{
    TBlockControl Unstoppable;
    Unstoppable.StopRequested = [] { return false; };
    const int Runs = int(FRuns.size());
    qint32 Write = FRuns[0].Start;
    for (int i = 0; i < Runs; ++i) {
        const qint32 From = FRuns[i].End;
        const qint32 Until = i + 1 < Runs ? FRuns[i + 1].Start : End;
        if (Until > From) {
            const int GaugeFrom = 50 + plat::Round(40.0 * i / Runs);
            const int GaugeTo = 50 + plat::Round(40.0 * (i + 1) / Runs);
            MoveStoreRange(SampleStore, From, Write, Until - From, GaugeTo, GaugeFrom, &Unstoppable);
        }
        Write += Until - From;
    }
    if (SampleDataLength > End)
        MoveStoreRange(SampleStore, End, Write, SampleDataLength - End, 90, 70, &Unstoppable);
    SampleStore->SetSize(SampleDataLength - Removed);
    SampleDataLength -= Removed;
}

void Silence::AddPoint(const TSlicePoint& Point)
{
    SlicePoints[++SlicePointCount] = Point;
}

// One point per run, where the run was cut; a pair (left, then right 2 bytes on) when the channels of
// a stereo sound are handled separately. Pairs are added whole, so the points stop at 8,190 there.
void Silence::SetCutPoints()
{
    const bool Pairs = ChannelCount == 2 && !LinkedChannels;
    const qint32 FrameBytes = 2 * ChannelCount;
    TSlicePoint Point;
    Point.Level = AddAtCurrentLengthChecked ? SensitivityThreshold + 10 : CutPointLevel;
    Point.Enabled = 1;
    Point.Locked = 1;
    qint32 RemovedBefore = 0;
    for (const TSilentRun& Run : FRuns) {
        Point.Position = Run.Start - RemovedBefore;
        Point.Position -= Point.Position % FrameBytes;
        RemovedBefore += Run.End - Run.Start;
        if (Point.Position <= 0 || Point.Position >= SampleDataLength)
            continue;
        if (SlicePointCount + (Pairs ? 2 : 1) > MaxSlicePoints)
            break;
        Point.Channel = Pairs ? 2 : 1;
        AddPoint(Point);
        if (Pairs) {
            TSlicePoint Right = Point;
            Right.Position += 2;
            Right.Channel = 1;
            AddPoint(Right);
        }
    }
}

// The points from before the strip, each moved down by the silence removed before it; those that lay
// in removed silence are dropped.
void Silence::KeepOldPoints()
{
    std::vector<qint32> RemovedBefore(FRuns.size() + 1, 0);
    for (size_t i = 0; i < FRuns.size(); ++i)
        RemovedBefore[i + 1] = RemovedBefore[i] + FRuns[i].End - FRuns[i].Start;
    for (TSlicePoint Point : FOldPoints) {
        const auto Next = std::upper_bound(FRuns.begin(), FRuns.end(), Point.Position,
                                           [](qint32 Position, const TSilentRun& Run) { return Position < Run.End; });
        if (Next != FRuns.end() && Next->Start <= Point.Position)
            continue;
        Point.Position -= RemovedBefore[Next - FRuns.begin()];
        AddPoint(Point);
    }
}
