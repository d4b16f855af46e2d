#pragma once
// The sampler driver interface. Every transfer between the program and a hardware sampler goes
// through a TSamplerClass; the dialogs look the driver up by the profile's sampler type (DriverTable,
// CurrentDriver in SamplerDrivers.h) and never know which one they talk to.
//
// Calling order of one operation (every caller; BeginSamplerOperation and SamplerOperationFailed in
// SamplerOperation.h do steps 1-2 and 5):
//   1. ClearAbort.
//   2. PrepareLink(continuation): the driver makes the link ready, then calls the continuation (also
//      when it failed: the continuation asks HasFailed).
//   3. The continuation calls SendSample, ReceiveSample or ListSamples.
//   4. The operation ends exactly once: the completion event is signalled (SendSample outside a batch,
//      when an event was handed over), ReceiveSample's done is called (0, 0, 0 when nothing arrived),
//      ListSamples' done is called, or in a batch SendSample's next or error step is called.
//   5. The caller asks HasFailed and, when true, GetErrorText, and shows the text. A send that did not
//      fail may still carry a notice (GetNoticeText: the sampler did not confirm all it was sent),
//      which the caller shows in place of its own success text.
// A failure is reported only through HasFailed/GetErrorText; no operation throws to its caller, and a
// failure is never reported as success.
//
// Threads: operations start on the main thread, except SendSample (and the segment sender's
// MapSamples, run synchronised with the main thread) from the segment sender thread. Ends come from
// the main thread, a driver's own thread or a SCSI post procedure: continuations must not assume the
// main thread. Abort may come at any time from the main thread; HasFailed and the abort state are
// atomic. One operation runs at a time.
//
// The base versions of the 21 operations (in slot order below) do nothing; HasFailed answers false.
// References handed in (reader, streams, panel, ports, thread, names) are not owned and outlive the
// driver's use of them.

#include "sampler/CompletionEvent.h"
#include "sampler/Continuation.h"
#include "sampler/SamplerProfile.h"
#include "sampler/ScsiCommandProc.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <memory>

class TWaveSmoother;
class TFileAndMemoryStream;
class TStatusPanel;
class TSampleListView;
class TMidiInput;
class TMidiOutput;
namespace plat {
class TStream;
class TThread;
}  // namespace plat

// What a driver fills while it lists or receives: 1,025 entries; the SCSI drivers index it by the low
// byte of the sample number.
struct TSampleDirectoryEntry {
    qint32 Length = 0;    // in 16-bit words times channels
    quint32 Rate = 0;     // Hz
    quint8 Bits = 0;
    quint8 Channels = 0;

    friend bool operator==(const TSampleDirectoryEntry&, const TSampleDirectoryEntry&) = default;
};
constexpr int SampleDirectorySize = 1025;
using TSampleDirectory = std::array<TSampleDirectoryEntry, SampleDirectorySize>;

// The 18 arguments of SendSample, in their order.
struct TSendSampleArgs {
    QString SampleName;
    qint32 SampleNumber = 0;       // the user's position plus the profile's offset
    quint32 BlockStart = 0;        // bytes
    quint32 BlockLength = 0;       // bytes of one channel
    quint8 SourceChannels = 1;
    quint32 SampleRate = 0;        // Hz, all 32 bits
    quint8 BitsPerSample = 16;
    bool ChannelsLinked = false;
    bool WholeBlock = false;
    quint8 ChannelsToSend = 1;     // 1, or 2 for a linked stereo sound
    qint32 Ordinal = 1;            // from 1 within one run
    bool Batch = false;
    TContinuation Next;            // batch only: the next-file step
    TContinuation OnError;         // batch only: the error step
    bool SwapBytes = false;        // the source holds big-endian samples
    quint8 RootKey = 0;            // 0 when the send maps nothing
    quint8 LowKey = 0;
    quint8 HighKey = 0;

    // The MIDI note the sample sounds at its own pitch: the root key, middle C when the send maps
    // nothing.
    quint8 RootNote() const { return RootKey != 0 ? RootKey : MiddleC; }
    static constexpr quint8 MiddleC = 60;
};

// The 8 arguments of MapSamples, in their order.
struct TMapSamplesArgs {
    QString MapName;               // the keymap settings' bank or track name
    QString SampleBaseName;        // empty from the batch sequencer
    quint8 BaseNote = 0;
    quint8 NoteStep = 0;
    bool WhiteKeysOnly = false;
    quint16 Count = 0;             // samples sent: last number minus first number plus 1
    qint32 FirstNumber = 0;        // position plus the profile's offset
    TContinuation Done;            // or none
};

class TSamplerClass : public QObject {
public:
    explicit TSamplerClass(QObject* Owner = nullptr);
    ~TSamplerClass() override;

    /*  1 */ virtual void GetErrorText(QString& Text);
    /*  2 */ virtual void SetCompletionEvent(std::shared_ptr<TCompletionEvent> Event);
    /*  3 */ virtual void SetWaveReader(TWaveSmoother* Reader);
    /*  4 */ virtual void SetSampleNames(const QStringList* Names);
    /*  5 */ virtual void Abort();
    /*  6 */ virtual void SetSourceStream(plat::TStream* Stream);
    /*  7 */ virtual void MapSamples(const TMapSamplesArgs& Args);
    /*  8 */ virtual void SetProfile(const TSamplerProfile& Profile);
    /*  9 */ virtual void SetScsiCommandProc(TScsiCommandProc Proc);
    /* 10 */ virtual void SetReceiveStream(TFileAndMemoryStream* Stream);
    /* 11 */ virtual void SetStatusPanel(TStatusPanel* Panel);
    /* 12 */ virtual void SetMidiPorts(TMidiInput* Input, TMidiOutput* Output);
    /* 13 */ virtual void SetSendThread(plat::TThread* Thread);
    /* 14 */ virtual void ClearAbort();
    /* 15 */ virtual void GetSampleDirectory(TSampleDirectory& Directory);
    /* 16 */ virtual bool HasFailed();
    /* 17 */ virtual void PrepareLink(TContinuation Continuation);
    /* 18 */ virtual void SendSample(const TSendSampleArgs& Args);
    /* 19 */ virtual void ReceiveSample(qint32 Number, TReceiveDone Done);
    /* 20 */ virtual void ListSamples(TContinuation Done, TSampleListView* List);
    /* 21 */ virtual void GetSampleName(QString& Name);

    // After a send that did not fail: what the user must know although it did not (the sampler never
    // confirmed what it was sent), until the next ClearAbort. The base leaves Text as it was.
    virtual void GetNoticeText(QString& Text);
};
