#pragma once
// The load thread: a sound file becomes the document.
//
// Order of use (main thread): the command checks LoadHasRoom, locks the window, shows the progress
// window with operation 7 ("Loading..."), constructs the thread, sets LoadFileName, DataInStore and
// Steps, OnTerminate and FreeOnTerminate, and starts it. Execute runs on the worker:
//   1. busy set, ScanRunning set, CancelRequested cleared;
//   2. the file is checked (unless DataInStore); a file that cannot be loaded ends the load as
//      lrRefused with nothing of the document changed;
//   3. main thread: the old document is closed (points, undo data, segment list), then Steps.Closing;
//   4. main thread: the segment state is reset and the store emptied (unless DataInStore), then
//      Steps.Reset;
//   5. worker: ReadWaveFile (unless DataInStore), progress 0..100;
//   6. main thread: Steps.Title;
//   7. main thread: channels, locators, visible range and selection for the new sound, then
//      Steps.Enabling;
//   8. worker: the peak cache is rebuilt, progress 0..100;
//   9. main thread: FileLoaded, ScanPending and WaveNeedsRedraw set, then Steps.Ready;
//  10. busy and ScanRunning cleared (on every way out).
// Between the steps from 3 on, a terminate request or CancelRequested (Cancel of the progress window)
// ends the load as lrCancelled, the old document already closed. An exception after step 2 ends it as
// lrFailed with FileLoaded cleared. The completion (OnTerminate, main thread) reads Result.
//
// The document values are the engine's; the Steps are the main window's share of each main-thread
// step (controls, menus, caption, wave device, slice-finder parameters, the document name): each runs
// on the main thread, after the engine's part of that step; an empty one is skipped.

#include "platform/threads/Thread.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

// The bytes the sample store needs for FileName once loaded (8-bit data is widened to twice its size).
// Checks the file as ReadWaveFile does, without changing anything; throws EWavParserError (or a stream
// error) when the file cannot be loaded. Any thread.
qint64 LoadedStoreBytes(const QString& FileName);

// For the load command, before anything changes: FileName exists and the file system that holds
// TempFolder has room for the store it needs. A file that cannot be parsed counts with its own size
// (the probe refuses it). Any thread.
bool LoadHasRoom(const QString& FileName, const QString& TempFolder);

enum TLoadResult {
    lrLoaded,     // the file is the document
    lrRefused,    // the file cannot be loaded; the previous document is untouched
    lrCancelled,  // stopped by a terminate request or Cancel; the previous document is closed
    lrFailed,     // failed after the previous document was closed; no document is loaded
};

struct TLoadSteps {
    std::function<void()> Closing;
    std::function<void()> Reset;
    std::function<void()> Title;
    std::function<void()> Enabling;
    std::function<void()> Ready;
};

class ttload : public plat::TThread {
public:
    // Set by the command before Start.
    QString LoadFileName;
    // The sound already lies in SampleStore with its format values set (a rescan): nothing is read.
    bool DataInStore = false;
    TLoadSteps Steps;

    // Read by the completion, once Execute has ended.
    TLoadResult Result() const { return FResult.load(); }
    // The message of the failure that ended a refused or failed load.
    const QString& ErrorText() const { return FErrorText; }

protected:
    void Execute() override;

private:
    bool Stopped() const;
    // Runs the engine's part of a step, then the window's, on the main thread.
    void RunStep(const std::function<void()>& EnginePart, const std::function<void()>& WindowPart);

    std::atomic<TLoadResult> FResult{lrFailed};
    QString FErrorText;
};
