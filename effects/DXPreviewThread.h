#pragma once
// TPreviewThread: plays the loop region through the DirectX effect in real time, pass after pass,
// until the dialog terminates it. The processed blocks reach the dialog's streaming output through the
// data callback (PlugInRun.PreviewOutput); with Bypass ticked the callback plays the dry copy instead.
//
// Use: the dialog has set up the effect and its output, PlugInRun.PlugInRemaining to the loop length,
// PlugInRun.Library, PreviewOutput and ShowCpuText, and begun the preview's run (PlugInRun.BeginRun);
// it makes and starts the thread and, when it has ended, ends the run and stops and disconnects the
// graph. The preview hands the effect PlugInRun.PlugInChannels channels and follows a change of the
// effect's output count with a count of its own (PreviewChannels), so a later processing run still
// sees the count the effect was set up with. A connect failure shows its warning and sets
// PlugInError; a failed delivery sets PlugInError and ends the thread.
//
// The preview holds its run as a processing worker does (TPlugInRunWorker): it reads the store and
// sets the run's fields only while it holds, and the data callback plays its blocks only while the
// preview's run (PlugInRun.DataRun) is live. Given up while inside the effect, it leaves as soon as
// the effect returns, without stopping the graph.

#include "effects/PlugInRunWorker.h"

#include <QtGlobal>

#include <array>

class TPreviewThread : public TPlugInRunWorker {
public:
    qint64 StartTime = 0;
    qint64 LastLoad = 0;
    qint32 DeliverResult = 0;
    void* DeviceBuffer = nullptr;

protected:
    void Execute() override;

private:
    void Play();
    void GetDeviceBuffer();
    void DeliverBlock();
    // Main thread: "CPU: n%" from the callback time since the last display.
    void ShowCpuLoad();
    // The connect warning, shown on the main thread.
    void ShowConnectError();

    std::array<char, 32768> DryBuffer{};
};
