#pragma once
// TSMDISend: the segment sender of the Sampler Transfer dialog. It sends the region between the
// locators as one sample, or every slice segment inside it as a sample of its own, through the driver
// of the chosen profile, one SendSample at a time, waiting for the driver's completion event after
// each; after a segment run it may let the driver write a keymap over the sent samples.
//
// The starter (main thread) copies into TSegmentSendJob everything the run reads: the dialog's
// values and the document's format, locators and segment list. The worker changes nothing of the
// document; it reaches the main thread only through blocking calls (the question between samples and
// the keymap step). An abort (TransferAbort, or the driver's failure) ends the run after the sample in
// progress; a wait for the event ends only on the event, also after an abort, so the run (and with it
// the dialog's controls) ends only once the driver has ended its operation.
//
// Made for one run by the dialog, started once, and freed by its completion on the main thread.

#include "engine/DocumentState.h"
#include "platform/threads/Thread.h"
#include "sampler/SamplerClass.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>

struct TSegmentSendJob {
    TSamplerClass* Driver = nullptr;
    bool WholeRegion = false;    // TransferDumpMode: "Send region"
    qint32 Position = 0;         // the dialog's position
    qint32 Offset = 0;           // the profile's sample-number offset
    quint8 SamplerType = 0;
    bool RightChannel = false;   // the channel list shows the right channel
    bool DontPrompt = true;      // no question between samples
    bool AutoMap = false;        // "Auto map" ticked (keys and the keymap step)
    bool AutoMapEnabled = false; // ... and enabled
    bool MapRefused = false;     // the keymap dialog's warning shows
    bool WhiteKeysOnly = false;
    quint8 BaseNote = 48;
    quint8 NoteStep = 0;
    QString MapName;             // the keymap's bank or track name
    QString DocumentName;        // full path of the document's file

    // The document as it was when the run started.
    quint32 LoopStart = 0;
    quint32 LoopEnd = 0;
    qint32 SampleDataLength = 0;
    quint16 ChannelCount = 1;
    quint32 SampleRate = 44100;
    quint16 BitsPerSample = 16;
    bool LinkedChannels = false;
    quint8 FirstChannel = 1;
    quint8 LastChannel = 1;
    std::shared_ptr<const TSlicePointArray> SegmentList;
    quint32 SegmentListCount = 0;
};

class TSMDISend : public plat::TThread {
public:
    explicit TSMDISend(TSegmentSendJob Job);

    // After the run: a segment run ran to its end, no sample was refused.
    bool SegmentModeRan() const { return !FJob.WholeRegion; }
    // The samples sent (the last number minus the first plus 1).
    qint32 SentCount() const { return FSent; }
    // A sample number refused before anything was sent; empty otherwise.
    const QString& Refusal() const { return FRefusal; }

    // The file name of Path without its folder, cut before its first ".".
    static QString BaseName(const QString& Path);

protected:
    void Execute() override;

private:
    bool Stopped() const;
    void SendBlock(quint32 Start, qint64 Length, quint8 ChannelsToSend);
    void WaitForEvent();
    QString SegmentSampleName() const;
    void Keys(TSendSampleArgs& Args);
    void MapStep();
    void RunSegments();
    void SendWholeRegion();

    const TSegmentSendJob FJob;
    std::shared_ptr<TCompletionEvent> FEvent;
    qint32 FNumber = 0;          // TransferSampleNumber
    qint32 FSent = 0;
    int FNextMapKey = 0;
    int FSegmentCount = 0;       // segments of the run
    QString FMapBaseName;        // at most 10 characters
    QString FRefusal;
};
