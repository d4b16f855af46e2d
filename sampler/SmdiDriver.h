#pragma once
// The driver of every SCSI sampler that speaks SMDI (sampler types 1 to 4, 6 and 7): it checks that
// the target is an SMDI device, lists the sampler's samples, receives one sample, sends one sample
// read through the segment reader, and on the Yamaha types writes the keymap over MIDI out
// (YamahaKeymapWriter.h) after a listing pass has collected the names the sampler gave the samples.
//
// Every step is one SCSI command (SEND 0A or RECEIVE 08 carrying an SMDI message, INQUIRY, TEST UNIT
// READY); the next step runs in the post procedure of the one before, on the SCSI layer's worker. An
// operation starts on the calling thread (main thread, or the segment sender for SendSample). Status
// texts go to the status panel and list rows to the list view, both of which hand their display to
// the main thread; the Yamaha writer runs on the main thread. Abort may come from the main thread at
// any time: it sets the failure flag, and the running chain stops at its next step (inside an open
// transfer with the abort exchange: Abort Procedure out, its answer in, "Inactive").
//
// A listing asks for at most MostListedSamples headers, whatever the sampler answers; the names pass
// of a Yamaha map likewise, showing "Mapping samples..." from its start.
//
// Every operation ends exactly once, also on abort, a failed command, a lying sampler or an exception:
// PrepareLink and ListSamples through their continuation (HasFailed tells), ReceiveSample through done
// (0, 0, 0 unless the whole sample arrived), SendSample outside a batch by the completion event, in a
// batch by its next step (success or the user's abort) or its error step (any other failure), and
// MapSamples as the keymap writer says. A received sample goes into a store of the driver's own and
// reaches the receive stream only when every byte has arrived. The error text survives ClearAbort and
// the start of an operation.
//
// One operation at a time: the request block, the buffers and the counters serve every operation.
// The SCSI layer calls the driver back until its last command has ended: unbind it (or let the
// operation end) before the driver is destroyed.

#include "platform/aspi/AspiRequests.h"
#include "sampler/ReceiveStaging.h"
#include "sampler/SamplerClass.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <span>

class TSMIDIDriver : public TSamplerClass {
public:
    explicit TSMIDIDriver(QObject* Owner = nullptr);
    ~TSMIDIDriver() override;

    void GetErrorText(QString& Text) override;
    void SetCompletionEvent(std::shared_ptr<TCompletionEvent> Event) override;
    void SetWaveReader(TWaveSmoother* Reader) override;
    void SetSampleNames(const QStringList* Names) override;
    void Abort() override;
    void SetSourceStream(plat::TStream* Stream) override;
    void MapSamples(const TMapSamplesArgs& Args) override;
    void SetProfile(const TSamplerProfile& Profile) override;
    void SetScsiCommandProc(TScsiCommandProc Proc) override;
    void SetReceiveStream(TFileAndMemoryStream* Stream) override;
    void SetStatusPanel(TStatusPanel* Panel) override;
    void SetMidiPorts(TMidiInput* Input, TMidiOutput* Output) override;
    void SetSendThread(plat::TThread* Thread) override;
    void ClearAbort() override;
    void GetSampleDirectory(TSampleDirectory& Directory) override;
    bool HasFailed() override;
    void PrepareLink(TContinuation Continuation) override;
    void SendSample(const TSendSampleArgs& Args) override;
    void ReceiveSample(qint32 Number, TReceiveDone Done) override;
    void ListSamples(TContinuation Done, TSampleListView* List) override;
    void GetSampleName(QString& Name) override;

    // The busy poll after a Wait: TEST UNIT READY every Interval while the target reports busy, for
    // at most Limit before the operation fails. 500 ms and 60 s unless changed. Between operations.
    void SetBusyPoll(std::chrono::milliseconds Interval, std::chrono::milliseconds Limit);

    // A listing (and the names pass of a Yamaha map) asks for at most this many sample headers, from
    // the first number up: as many as a sampler holds (numbers 0 to 1024 on the Yamaha samplers).
    static constexpr int MostListedSamples = SampleDirectorySize;

    static constexpr quint32 ReceivePacketRequest = 32768;
    static constexpr quint32 LargestSendPacket = 131072;
    static constexpr quint32 EmuPacket = 16384;
    static constexpr int PacketBufferBytes = 14 + 131072;

private:
    enum class TOperation { None, Identify, List, Receive, Send };
    // What the post procedure of the command in flight does.
    enum class TStep { Inquiry, MessageSent, AnswerReceived, Poll, AbortSent, AbortAnswered, AckSent };
    // The answer an exchange waits for.
    enum class TPhase { Identify, ListHeader, ReceiveHeader, ReceiveBegin, ReceiveData, SendHeader, SendData };
    // How a failed send ends in a batch: the user's abort runs the next step, any other failure the
    // error step.
    enum class TFailure { Error, UserAbort };

    // ---- commands ----
    void Issue(const std::array<quint8, 6>& Cdb, quint8 Flags, std::span<quint8> Data, TStep Next);
    void Ask(std::span<quint8> Message, quint32 AnswerRoom, TPhase Phase);
    void ReceiveAnswer();
    void OnPosted();
    void RunStep();
    bool CommandOk() const;

    // ---- answers ----
    void OnAnswer(std::span<const quint8> Answer);
    void OnIdentify(std::span<const quint8> Answer);
    void OnListHeader(std::span<const quint8> Answer);
    void OnReceiveHeader(std::span<const quint8> Answer);
    void OnReceiveBegin(std::span<const quint8> Answer);
    void OnReceiveData(std::span<const quint8> Answer);
    void OnSendHeader(std::span<const quint8> Answer);
    void OnSendData(std::span<const quint8> Answer);
    void RequestHeader(quint32 Number, TPhase Phase);
    void AskNextPacket();
    void SendNextPacket(quint32 Requested);
    void StartBusyPoll();
    void OnPoll();
    bool InTransfer() const;

    // ---- ends ----
    void Fail(const QString& Text, TFailure Kind = TFailure::Error);
    void AbortExchange(const QString& Text, TFailure Kind);
    void EndListing();
    void RunKeymapWriter();
    void EndOperation(bool Succeeded, TFailure Kind = TFailure::Error);
    void ShowStatus(const QString& Text);
    void SetErrorText(const QString& Text);

    // References handed in (not owned).
    TScsiCommandProc FScsi = nullptr;
    std::shared_ptr<TCompletionEvent> FCompletionEvent;
    TStatusPanel* FStatus = nullptr;
    TFileAndMemoryStream* FReceiveStream = nullptr;
    plat::TStream* FSourceStream = nullptr;
    TWaveSmoother* FReader = nullptr;
    const QStringList* FSentNames = nullptr;
    TMidiInput* FMidiInput = nullptr;
    TMidiOutput* FMidiOutput = nullptr;
    plat::TThread* FSendThread = nullptr;
    TSamplerProfile FProfile;
    quint8 FAdapter = 0;
    quint8 FTarget = 0;

    std::atomic<bool> FFailed{false};
    // Set by Abort only (the failure flag is also set by failures); the keymap writer refuses after it.
    std::atomic<bool> FAborted{false};
    mutable std::mutex FLock;     // guards FErrorText, FLastName and FDirectory
    QString FErrorText;
    QString FLastName;
    TSampleDirectory FDirectory{};
    std::chrono::milliseconds FPollInterval{500};
    std::chrono::milliseconds FPollLimit{60000};

    // The request block and the buffers.
    plat::TAspiExecuteBlock FBlock;
    std::array<quint8, 96> FInquiry{};
    std::array<quint8, 295> FMessage{};  // identify, ACK, abort, requests, headers, begin transfer
    std::array<quint8, PacketBufferBytes> FPacket{};  // every answer, and the data packets sent
    TStep FStep = TStep::Inquiry;
    TPhase FPhase = TPhase::Identify;
    quint32 FAnswerRoom = 0;
    std::chrono::steady_clock::time_point FPollDeadline;

    // The operation under way and its continuations.
    TOperation FOperation = TOperation::None;
    TContinuation FLinkDone;
    TContinuation FListDone;
    TReceiveDone FReceiveDone;
    TSampleListView* FList = nullptr;
    bool FMapping = false;
    TMapSamplesArgs FMap;
    QStringList FCollectedNames;
    bool FBatch = false;          // the last SendSample was a batch send
    TSendSampleArgs FSend;
    QString FEndText;             // the abort exchange's failure text
    TFailure FEndKind = TFailure::Error;

    // Transfer counters.
    quint32 FNumber = 0;
    quint32 FListFirst = 0;       // the number a listing began with
    quint32 FPacketLength = 0;
    quint32 FPacketCounter = 0;
    qint64 FBytesDone = 0;        // received or sent
    qint64 FTotal = 0;            // bytes of the whole sample
    quint8 FChannels = 0;
    quint32 FRate = 0;
    QString FPendingName;
    TReceiveStaging FStaging;     // the receive's own store
};
