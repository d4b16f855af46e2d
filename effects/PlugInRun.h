#pragma once
// One plug-in command and its run (processing or preview, DirectX or VST): what the main window, the
// plug-in dialog, the worker threads and the DirectX data callback share, the command's own state
// around a run (the effect's library and dialog while a VST command holds them, the floating-point
// state it replaced, the sound output it took), the run's phase, and which hosts were given up.
//
// Ownership: the main thread fills the plain fields before it starts a worker and reads them after its
// completion. Fields that a worker, the data callback (which runs on the delivering thread or on the
// effect's streaming thread) and the main thread touch while a run is going are atomic; the phase
// changes under its own lock. One command goes at a time, so there is one record. It is never
// destroyed: a call given up may use it until the process ends, and the main window releases what it
// holds of the user interface (ReleaseCommand) before the application goes.
//
// The phase of a run: Running from BeginRun while the worker may be inside the effect; WritingBack once
// the worker has begun to write its result into the document (our own code: nothing gives it up
// then, and Cancel waits for it); Ended when the completion ran; GivenUp when the window went on
// without a worker that did not come back from the effect. A preview is a run of its own (it never
// writes back). Every run has a serial of its own, and every phase change a worker asks for names its
// run: a worker of a run that was given up, or that is no longer the current one, is refused.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cfenv>
#include <functional>
#include <memory>
#include <mutex>

class TAudioDriver;
class TDLib;
class TVSTLib;

enum class TPlugInHost { DirectX, VST };

enum class TPlugInPhase { Ended, Running, WritingBack, GivenUp };

struct TPlugInRun {
    // DirectX: the channel count handed to the effect, replaced by the effect's output count after a
    // processing run reconnected the sink (a preview keeps a count of its own). VST: ChannelCount.
    std::atomic<quint8> PlugInChannels{1};
    quint8 PlugInBlockDivisor = 1;
    // 0 the selection, 1 the loop, 2 the whole sound (cvedit: 0 the loop, 1 the whole sound).
    quint8 PlugInRangeMode = 0;

    // Byte positions in the sample store and counts of the run.
    std::atomic<qint32> PlugInReadPos{0};
    std::atomic<qint32> PlugInWritePos{0};
    std::atomic<qint32> PlugInRemaining{0};
    std::atomic<qint32> PlugInTotal{0};
    std::atomic<qint32> PlugInBlockBytes{0};

    // Set around a delivered block, cleared by the data callback.
    std::atomic<bool> PlugInBlockBusy{false};
    // The main thread stores or applies a preset: a preview waits between two blocks meanwhile.
    std::atomic<bool> PresetChanging{false};
    // A preview thread runs; the data callback then plays instead of storing.
    std::atomic<bool> PreviewRunning{false};

    // The effect's output channel count as the running worker last read it from the library (the data
    // callback compares with this and never calls into the library itself).
    std::atomic<int> OutChannels{0};
    // The channel count the running DirectX preview hands the effect (its own, so that a preview never
    // changes PlugInChannels).
    std::atomic<quint8> PreviewChannels{1};

    // Preview: the dialog's Bypass box (the dialog keeps this up to date), the block counter of the CPU
    // display, the dry copy of the block in flight and its timing (milliseconds).
    std::atomic<bool> Bypass{false};
    std::atomic<int> BlockCounter{0};
    const char* BypassBuffer = nullptr;  // DryBufferBytes bytes
    std::atomic<qint64> DeliverTime{0};
    std::atomic<qint64> PlugInProcessTime{0};

    // Preview: the dialog's streaming output (stereo, 16-bit, at the document's rate); null plays nothing.
    TAudioDriver* PreviewOutput = nullptr;
    // Preview: shows "CPU: n%" in the dialog; main thread. Null shows nothing.
    std::function<void(const QString&)> ShowCpuText;

    // The DirectX binding of the run; set by whoever starts a DirectX worker.
    TDLib* Library = nullptr;
    // The VST library of the run; set by whoever starts a VST worker.
    TVSTLib* VSTLibrary = nullptr;

    // ---- The run's phase (any thread) ----
    // Main thread, before the worker is made: the run of the command on Host is Running. Returns the
    // run's serial (RunSerial from now on).
    quint32 BeginRun(TPlugInHost OnHost);
    // The worker of Run, when its result is ready: true when it may write it back (the phase is
    // WritingBack from now on); false when a stop was asked, or Run was given up or is not the current
    // run.
    bool BeginWriteBack(quint32 Run);
    // The worker of Run (or the data callback on its behalf), before it touches a store, the document
    // or a shared field: true when Run is the current run and was not given up, and Lock then holds the
    // phase, so that Run is neither given up nor followed by another run until Lock is let go. Lock is
    // let go before any call into the effect or onto the main thread. False (Lock not held) otherwise:
    // the caller then does nothing more of the run's.
    bool Hold(quint32 Run, std::unique_lock<std::mutex>& Lock);
    // Main thread: Run is the current run and was not given up.
    bool IsLive(quint32 Run) const;
    // Main thread (Cancel): asks the run to stop; true while the worker may still be inside the effect
    // (Running), so that it may have to be given up; false once it writes back or ended.
    bool AskStop();
    // Main thread: Running becomes GivenUp (true); a run writing back or ended is not given up (false).
    bool GiveUpRun();
    // Main thread, in the completion.
    void EndRun();
    TPlugInPhase Phase() const;

    // ---- The command around a run (main thread) ----
    // The host of the running command's effect.
    TPlugInHost Host = TPlugInHost::DirectX;
    // The serial of the current (or last) run; a give-up meant for one run never reaches a later one.
    std::atomic<quint32> RunSerial{0};
    // The DirectX preview or processing run whose data the callback takes (set by its thread).
    std::atomic<quint32> DataRun{0};
    // The progress window is up and the window locked.
    bool CommandRunning = false;
    // The run made a scratch store of its own (undo off).
    bool MadeScratch = false;
    // The completion asks for the undo of the run, to run once the window is idle again.
    bool UndoWanted = false;
    // The document's channel count and length when the run started.
    quint16 ChannelsBefore = 0;
    qint32 LengthBefore = 0;
    // Cancel has started the wait after which the run is given up.
    bool GiveUpArmed = false;
    // The completion gave the effect up when it did not return from its end (switch-off or clean-up).
    bool GaveUpAtEnd = false;
    // The sound output was open when the command closed it.
    bool OutputWasOpen = false;
    // libQuillet.so, loaded from a VST item's click to the end of its run or its cancel.
    std::unique_ptr<TVSTLib> VSTLib;
    // The dialog of a VST run, kept hidden until the effect (and its editor) has been removed.
    std::shared_ptr<void> VSTDialog;
    // VST effects were given up: none is called again until the program is started again (DirectX
    // keeps this in its binding, Library->Disabled).
    bool VSTGivenUp = false;

    // The main thread's floating-point state for the length of a command: every exception masked, then
    // the state from before the command back.
    void MaskFloatingPoint();
    void RestoreFloatingPoint();

    // Frees the VST command's dialog and library (the main window's destruction).
    void ReleaseCommand();

    ~TPlugInRun();

private:
    // Run is the current run and was not given up; FPhaseLock is held.
    bool LiveLocked(quint32 Run) const;

    mutable std::mutex FPhaseLock;
    TPlugInPhase FPhase = TPlugInPhase::Ended;
    bool FStopAsked = false;
    std::fenv_t FSavedFloatingPoint{};
};

extern TPlugInRun& PlugInRun;

// Size of the DirectX preview's dry buffer; a larger block is played dry only up to this size.
constexpr qint32 DryBufferBytes = 32768;

// The current delivery buffer of the DirectX library.
extern void* DXInputBuffer;

// The bytes a preview plays: LoopStart..LoopEnd rounded down to whole stereo frames; 0 for an empty loop.
qint32 PreviewLoopBytes();

// Milliseconds of a steady clock (the preview's timing).
qint64 PlugInClockMs();

// Masks every floating-point exception on the calling thread (each worker that runs an effect calls it
// first).
void MaskFloatingPointExceptions();

// "CPU: " + the rounded mean of Load and LastLoad + "%", halves to even.
QString CpuLoadText(qint64 Load, qint64 LastLoad);
