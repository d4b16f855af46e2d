#pragma once
// Strip silence: removes the silent runs of the edit range (both channels) and sets the slice points
// afterwards by the points mode. Started by the Remove silence dialog's OK with undo kind 11 and the
// progress message 13 (undo on) or 16; the worker switches to 16 after its undo copy.
//
// Before Start the command sets the parameters below, DocWindow->EditStart and EditEnd (whole frames)
// and EditScratchStream (UndoStore after the snapshot, or a "CVRND" store without undo). Without undo the
// worker releases that store's file on every path (FreeTempStore); the completion deletes the object.
//
// The worker scans the range first. Only when it found silence does it run BeforeUndoCopy (the undo
// snapshot) on the main thread and take the undo copy; a range without silence leaves the document,
// its undo and its Undo item exactly as they were.
//
// What the completion reads when Outcome() is Done and FoundSilence():
//   SampleDataLength and the sample store's size: shortened by the silence removed;
//   DocWindow->LastEditPos: the new end of the range;
//   DocWindow->UndoInsertLength (undo on): the new length of the range;
//   SlicePoints / SlicePointCount: the points of the points mode, the end entry at SampleDataLength;
//   ScanPending, KeepPoints: the slice scan the points mode asks for.
// Stopped comes only before anything changed: once the sound starts to move the worker finishes.
// Once the undo copy is taken (UndoDataValid), UndoInsertLength is the range's length in the store on
// every outcome, so the undo data restores the sound also after a failure.

#include "engine/DocumentState.h"
#include "engine/ProcessThread.h"

#include <functional>
#include <vector>

class Silence : public TProcessThread {
public:
    Silence();

    // The "Threshold:" bar (1..5,000): a frame is silent while its level is below it.
    qint32 StripThreshold = 1;
    // The "Gap:" bar (10..15,000 frames): the silence a run after the first needs, x ChannelCount.
    qint32 StripRunGap = 2000;
    // The "Points:" list: 0 set points where the runs were cut, 1 keep the old points (moved with the
    // sound), 2 ask for a new slice scan.
    quint8 StripPointsMode = 0;
    // The wave popup's "Add At Current Length" item is checked: cut points get the level
    // SensitivityThreshold + 10 instead of 32,640.
    bool AddAtCurrentLengthChecked = false;
    // The Process menu's "Smooth" item is checked: points mode 0 asks for a scan that keeps the points.
    bool SmoothChecked = false;

    // Set before Start, or empty: run on the main thread once silence was found, before the undo copy
    // (the command's undo snapshot); an exception from it ends the worker as a failure.
    std::function<void()> BeforeUndoCopy;

    // Valid in the completion: the scan found silence to remove.
    bool FoundSilence() const { return !FRuns.empty(); }
    // Valid in the completion: BeforeUndoCopy was called (the snapshot, complete or not, replaced the
    // previous undo).
    bool SnapshotTaken() const { return FSnapshotTaken; }

    // At most this many runs are removed; silence after the last of them stays.
    static constexpr int MaxSilentRuns = 16384;

protected:
    TProcessOutcome Process() override;

private:
    // A silent run [Start, End) in store bytes, whole frames.
    struct TSilentRun {
        qint32 Start;
        qint32 End;
    };

    // Scans the range for silent runs into FRuns; false on a stop.
    bool FindRuns(qint32 Start, qint32 End);
    // Closes the gaps: moves the sound between the runs and after the range down and shortens the
    // store and SampleDataLength by Removed bytes. Not stopped by Cancel.
    void RemoveRuns(qint32 End, qint32 Removed);
    void AddPoint(const TSlicePoint& Point);
    void SetCutPoints();
    void KeepOldPoints();

    std::vector<TSilentRun> FRuns;
    bool FSnapshotTaken = false;
    // The points before the strip (entries 1..SlicePointCount).
    std::vector<TSlicePoint> FOldPoints;
};
