#pragma once
// What the running long operation reports to its progress window: the operation index, the pass
// and step counts of a file write and the gauge position. The worker writes it from its own thread
// without touching any control; the progress window (engine/ui/ProgressWindow.h) resets it when it is
// created and polls it on the main thread. One long operation runs at a time, so there is one record.

#include <QtGlobal>

#include <atomic>

class TProgressState {
public:
    // Operation index, as given to TProcessForm::SetOperation. A worker may switch it (for example
    // from "Creating undo file..." to the edit's own message once the undo copy is complete); the
    // window shows the new message at its next poll and Cancel acts by the index in force.
    std::atomic<quint8> Operation{0};
    // Passes (files or segments) of a save and the current one, counted from 1; PassIndex is one byte
    // and so counts modulo 256.
    std::atomic<quint32> PassCount{0};
    std::atomic<quint8> PassIndex{0};
    // Bytes to write in the current pass and bytes already written.
    std::atomic<quint32> StepTotal{0};
    std::atomic<quint32> StepDone{0};

    // Main thread, when a progress window is created: every field and the gauge to 0.
    void Reset();

    // Any thread: records the gauge position 0..100 (values outside are clamped).
    void SetPosition(int Percent);
    int Position() const { return FPosition.load(); }

    // Any thread: sets the gauge from the pass and step fields, each pass filling one PassCount-th of
    // the bar, rounded to the nearest integer with halves to even. A step total of 0 counts as
    // nothing of the pass done; with no passes the gauge goes to 0.
    void UpdateGauge();

private:
    std::atomic<int> FPosition{0};
};

// The operation indexes of the progress window's message table (engine/ui/ProgressWindow.cpp).
namespace ProgressOperation {
constexpr quint8 CreatingPeakFile = 0;
constexpr quint8 ScanningForSlices = 1;
constexpr quint8 Pasting = 2;
constexpr quint8 Copying = 3;
constexpr quint8 Undoing = 4;
constexpr quint8 Cropping = 5;
constexpr quint8 Cutting = 6;
constexpr quint8 Loading = 7;
constexpr quint8 Reversing = 8;
constexpr quint8 Silencing = 9;
constexpr quint8 Inverting = 10;
constexpr quint8 Randomising = 11;
constexpr quint8 Quantising = 12;
constexpr quint8 CreatingUndoFile = 13;
constexpr quint8 Normalising = 14;
constexpr quint8 Converting = 15;
constexpr quint8 RemovingSilence = 16;
constexpr quint8 Saving = 17;
constexpr quint8 ProcessingVSTPlugIn = 18;
constexpr quint8 ImportingCDTrack = 19;
}  // namespace ProgressOperation

// The record of the running operation.
extern TProgressState ProcessProgress;
