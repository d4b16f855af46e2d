#pragma once
// The slice-point finder: a worker that finds where new sound events begin in the document and leaves
// them in SlicePoints / SlicePointCount, each with a level that says how much louder the sound after the
// point is than the sound before it.
//
// Starting (main thread, with the main window busy and disabled, ScanRunning set and a progress window
// with operation 1 shown): create a TSlicePointFinder, fill in KeptStatusText and ReplayChannelMode, set OnTerminate
// and FreeOnTerminate, keep it where Cancel finds it (DocWindow->FinderThread), Start. It searches only
// while ScanPending is set (whoever asks for a scan sets it, with KeepPoints to refine the existing points
// instead of finding new ones). Progress goes to ProcessProgress (0 to 100), nowhere else.
// Stopping: DocWindow->CancelRequested or Terminate(); the worker stops at its next block or point and
// leaves the points it has (levels possibly provisional) sorted, with the start and end entries in place.
// Completion reads SlicePoints entries 0 .. SlicePointCount + 1: the start entry, the points in ascending
// position (new ones enabled; channel byte 2 left, 1 right or mono) and the end entry at SampleDataLength.
// ScanPending is clear by then, and KeepPoints after a search that was not stopped.
//
// While it runs the worker alone reads SampleStore and writes the points and the parameters below.

#include "platform/threads/Thread.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// Parameters of the search. Every search sets FindSize, BlockSize and the weights from oprec to pfac to
// the values it works with, whatever was stored there before; efac (the first-difference factor) is set
// once by the main window. prevdiv and lendiv belong to the same set but the search does not read them.
extern qint32 FindSize;  // frames per detection block
extern qint32 BlockSize; // frames read around a point by the refinement stage in progress
extern double oprec;     // weight of the new sample in the envelope followers
extern double nprec;     // weight of the old envelope value
extern double sndl;      // weight of a block's spread in the history value A
extern double sndp;      // weight of the previous block's B in A
extern double sndp2;     // weight of the previous block's A in A
extern double lfac;      // weight of the spread in the test value B
extern double pfac;      // weight of A in B
extern double efac;
extern double prevdiv;
extern double lendiv;

class TSlicePointFinder : public plat::TThread {
public:
    // Set by the starter before Start. The text status panel 1 shows now: the worker shows "Cutting..."
    // there while it runs and puts this text back when the search ran to its end.
    QString KeptStatusText;
    // The main window's "L + R" channel-mode handler as the finder calls it (merging the points of a
    // linked stereo document); run on the main thread at the end of every search while LinkedChannels
    // is set, also of a stopped one. May be empty.
    std::function<void()> ReplayChannelMode;

protected:
    void Execute() override;

private:
    // Main thread (through Synchronize).
    void SyncShowCutting();
    void SyncRestoreStatus();
    void SyncReplayChannelMode();

    // Worker. Each returns false when the search was stopped.
    bool Search();
    bool Detect(int Channel);
    bool RefineQuietWindow();
    void WalkWhileQuieter(int Direction);
    bool RefineQuietPair();
    void RefineQuietSample();
    bool MeasureSegments();
    bool MeasureRelativeLevels();
    // Sorts the points, merges points of one channel that landed on one position, and writes the start
    // and end entries.
    void ArrangePoints();
    // The closing step, run however the search ended.
    void Close();

    // Records Value as the gauge position when it differs from the last one; false when stopped.
    bool Report(int Value);
    bool Stopped() const;
    // Frames at the document's rate that span Frames44k frames at 44,100 Hz.
    static int ScaledFrames(double Frames44k);
    int PointProgress(int Base, int Span, int Point) const;

    int FProgress = -1;
    int FChannel = 0;
    qint32 FFrameBytes = 2;
    bool FArrangePending = false;
};
