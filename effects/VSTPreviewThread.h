#pragma once
// TVSTPreviewThread: plays the loop region through the open VST effect (PlugInRun.VSTLibrary) in
// blocks of 2048 frames on the dialog's streaming output (PlugInRun.PreviewOutput, stereo), pass after
// pass, until the dialog terminates it. With Bypass ticked the dry block is played. It waits between
// blocks while a preset is being stored or applied (PlugInRun.PresetChanging), and shows the share
// of time spent in the effect every 10th block (PlugInRun.ShowCpuText).
//
// Use: the dialog sets PlugInRun.PlugInRemaining to the loop length and starts the thread; it ends
// with PlugInError clear (a VST preview reports no error). A block the effect hands back after a
// terminate request is not played.

#include "effects/PlugInThread.h"

#include <QtGlobal>

#include <atomic>

class TVSTPreviewThread : public TPlugInThread {
public:
    qint64 StartTime = 0;
    qint64 LastLoad = 0;
    std::atomic<qint64> ProcessTime{0};

protected:
    void Execute() override;

private:
    // Main thread.
    void ShowCpuLoad();
};
