#pragma once
// What a plug-in run (processing or preview, DirectX or VST) shares between the main window, the
// plug-in dialog, the worker threads and the DirectX data callback: the main window's plug-in fields,
// held here so that the workers reach them without the shell.
//
// Ownership: the main thread fills the plain fields before it starts a worker and reads them after its
// completion. Fields that a worker, the data callback (which runs on the delivering thread or on the
// effect's streaming thread) and the main thread touch while a run is going are atomic. One run goes
// at a time, so there is one record.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

class TAudioDriver;
class TDLib;
class TVSTLib;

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
};

extern TPlugInRun PlugInRun;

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
