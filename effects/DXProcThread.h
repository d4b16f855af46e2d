#pragma once
// TDXProcThread: pushes the run's range of the sample store through the DirectX effect set up in the
// library (PlugInRun.Library) and writes the processed sound back into the document.
//
// Use (main thread): the command has set up the effect (SetCallback with PlugInDataCallback,
// SetSampleParams, SetupFilter), fixed DocWindow->EditStart/EditEnd and NewChannels (3: every channel;
// 1 or 2: that channel of a stereo sound), PlugInRun's read position, remaining and total bytes and
// PlugInChannels, made PluginOutputStream (empty) and EditScratchStream; then it starts the thread
// with the completion that ends the run (which tears the effect down).
//
// The thread connects and runs the graph, checks on its first pass whether the effect changes the
// channel count (and then asks whether to process the whole sound, converting it to the effect's
// count), delivers the blocks, waits until the effect has handed back everything (the graph is
// stopped when ready), and only then writes the output back: the tail after the range moves to follow
// the output, the output replaces the range (or one channel of it), the store is cut to the new
// length, SampleDataLength and, after a conversion, ChannelCount change, and the peaks of what changed
// are summarised again.
// Every run that ends otherwise (connect failure, the question cancelled, no delivery buffer, a failed
// delivery, a store error) leaves the sound, its length and its format as they were; then
// PlugInError (and for a connect failure, a cancelled question or a store error CancelRequested, so
// that the completion undoes the run) tells the completion. Given up (TPlugInRunWorker) while inside
// the effect, the thread leaves as soon as the effect returns, without stopping the graph, touching
// no store and showing no box. The output is written back only when PlugInRun.BeginWriteBack lets it
// (no stop asked, the run neither given up nor replaced); from then on the run is not stopped or
// given up.

#include "effects/PlugInRunWorker.h"

#include <QtGlobal>

#include <atomic>
#include <vector>

class TDXProcThread : public TPlugInRunWorker {
public:
    // The status of the last Deliver.
    qint32 DeliverResult = 0;
    // The answer to the whole-sound question.
    int Answer = 0;

    // Valid in the completion: the write-back ran to its end, so the sound (and possibly its length and
    // format) changed.
    bool WroteBack() const { return FWroteBack; }
    // The whole sound was converted to the effect's channel count.
    bool Converted() const { return FConverted; }

protected:
    void Execute() override;

private:
    void Process();
    void GetDeviceBuffer();
    void DeliverBlock();
    void ShowError();
    void AskWholeSample();
    // Fills DXInputBuffer with PlugInBlockBytes bytes for the effect from the read position.
    void FillInputBuffer(int Step);
    // Copies Bytes bytes of the sample store from At to Target, reading the store ahead in large pieces
    // (the store does not change while the blocks are delivered).
    void ReadStore(qint32 At, char* Target, qint32 Bytes);
    void WriteBack();

    std::vector<char> FAhead;
    qint32 FAheadStart = 0;
    qint32 FAheadBytes = 0;
    std::atomic<bool> FWroteBack{false};
    bool FConverted = false;
};

// Text of the processing error box of the plug-in runs.
extern const char* const PlugInProcessingErrorText;
