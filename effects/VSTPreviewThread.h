#pragma once
// TVSTPreviewThread: plays the loop region through the open VST effect (PlugInRun.VSTLibrary) in
// blocks of 2048 frames on the dialog's streaming output (PlugInRun.PreviewOutput, stereo), pass after
// pass, until the dialog terminates it. With Bypass ticked the dry block is played. It waits between
// blocks while a preset is being stored or applied (PlugInRun.PresetChanging), and shows the share
// of time spent in the effect every 10th block (PlugInRun.ShowCpuText).
//
// Use: the dialog sets PlugInRun.PlugInRemaining to the loop length, begins the preview's run
// (PlugInRun.BeginRun), makes and starts the thread, and ends the run when the thread has ended; the
// thread ends with PlugInError clear (a VST preview reports no error).
//
// The preview holds its run as a processing worker does (TPlugInRunWorker): it reads the store, plays
// a block and sets the run's fields only while it holds, and lets the hold go for each block the
// effect has and while it waits for a preset. Given up while inside the effect, it leaves as soon as
// the effect returns, and the block is not played.

#include "effects/PlugInRunWorker.h"

#include <QtGlobal>

#include <atomic>

class TVSTPreviewThread : public TPlugInRunWorker {
public:
    qint64 StartTime = 0;
    qint64 LastLoad = 0;
    std::atomic<qint64> ProcessTime{0};

protected:
    void Execute() override;

private:
    void Play();
    // Waits, without the hold, while a preset is being stored or applied; every block passes here, so
    // the window may give the preview up between two blocks also when Bypass is ticked.
    void WaitForPreset();
    // Main thread.
    void ShowCpuLoad();
};
