#pragma once
// The driver of sampler type 5, "Akai S2000 / S3000XL / S3200XL SCSI": Akai system exclusive carried
// inside Akai's vendor SCSI commands (09 remote mode on/off, 0C message or raw data out, 0D bytes
// waiting, 0E fetch). It checks the device, lists the sampler's samples, receives one sample, sends
// one sample read through the segment reader, and writes a program with one keygroup per sent sample.
// It reports its failures in message boxes of its own and keeps no error text and no sample
// directory (GetErrorText, ClearAbort, GetSampleDirectory and SetMidiPorts stay the base versions).
//
// Threads: an operation starts on the calling thread (main thread, or the segment sender for
// SendSample); every later step runs in a post procedure on the SCSI layer's worker. Boxes are shown
// through the message service (the step waits until the box is closed), status texts go to the status
// panel and list rows to the list view, both of which hand their display to the main thread. Abort may
// come from the main thread at any time: it only sets the failure flag, which the next checked step
// reports. One operation runs at a time; the request block and the 8,194-byte data buffer serve every
// command.
//
// The SCSI layer calls the driver back until its last command has ended: unbind it (or let the
// operation end) before the driver is destroyed.
//
// Every operation ends exactly once: PrepareLink and ListSamples through their continuation (also
// after a failure; HasFailed tells), ReceiveSample through done (0, 0, 0 unless the whole sample
// arrived), SendSample and MapSamples through the finish step (the batch's next step after a batch
// send, else the completion event). A received sample goes into a store of the driver's own and is
// copied into the receive stream only when every byte has arrived.

#include "platform/aspi/AspiRequests.h"
#include "platform/messages/MessageService.h"
#include "sampler/AkaiSysEx.h"
#include "sampler/ReceiveStaging.h"
#include "sampler/SamplerClass.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>

class TAkaiS2000Driver : public TSamplerClass {
public:
    explicit TAkaiS2000Driver(QObject* Owner = nullptr);
    ~TAkaiS2000Driver() override;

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
    bool HasFailed() override;
    void PrepareLink(TContinuation Continuation) override;
    void SendSample(const TSendSampleArgs& Args) override;
    void ReceiveSample(qint32 Number, TReceiveDone Done) override;
    void ListSamples(TContinuation Done, TSampleListView* List) override;
    void GetSampleName(QString& Name) override;

    // How long one exchange of a message and its answers may take (an answer that does not come, WAIT
    // after WAIT after a sample header, answers that never stop), and how long a receive waits for
    // its next data, before the operation fails; 30 s unless changed. Between operations.
    void SetAnswerTimeout(std::chrono::milliseconds Timeout);

    static constexpr int BufferBytes = 8194;
    static constexpr int ChunkBytes = 1024;

private:
    enum class TOperation { None, Identify, List, Receive, Send, Map };
    // What the post procedure of the command in flight does.
    enum class TStep {
        Inquiry,
        TestUnitReady,
        Opened,
        PacketSent,
        Waiting,
        Fetched,
        DataWaiting,
        DataFetched,
        ChunkSent,
        Closed,
    };
    // The answer an exchange waits for.
    enum class TAnswer { Status, SampleList, ProgramList, SampleHeader, DataRequest, Handshake, ProgramReply, KeygroupReply };

    // ---- commands ----
    void Issue(const std::array<quint8, 6>& Cdb, quint8 Flags, std::span<quint8> Data, quint32 Length, TStep Next);
    void Open();
    void Close(bool ThenFinish);
    void OnPosted();
    void RunStep();
    bool CommandOk() const;
    bool Guard();

    // ---- exchanges ----
    void Exchange(const QByteArray& Message, TAnswer Answer);
    void SendPacket();
    void AskWaiting(bool DataMode);
    void OnWaiting();
    void OnFetched();
    bool HandleAnswer(const quint8* Bytes, int Length);
    void ExchangeOver();
    void PollAgain(bool DataMode);
    void OnDataWaiting();
    void OnDataFetched();
    void SendNextChunk();
    void OnChunkSent();

    // ---- operation steps ----
    void AfterOpen();
    void RequestHeader(int Number);
    void SendHeader();
    void WriteKeygroup();
    QString KeygroupSampleName(int Keygroup) const;

    // ---- ends ----
    void FailGuarded();
    void FailBadAnswer();
    void Fail(const QString& Text, plat::TMsgDlgType Type, bool SendClose = true);
    void EndOperation(bool Succeeded);
    void Finish();
    void ShowStatus(const QString& Text);

    // References handed in (not owned).
    TScsiCommandProc FScsi;
    std::shared_ptr<TCompletionEvent> FCompletionEvent;
    TStatusPanel* FStatus = nullptr;
    TFileAndMemoryStream* FReceiveStream = nullptr;
    plat::TStream* FSourceStream = nullptr;
    TWaveSmoother* FReader = nullptr;
    const QStringList* FSentNames = nullptr;
    TSamplerProfile FProfile;
    quint8 FAdapter = 0;
    quint8 FTarget = 0;

    std::atomic<bool> FFailed{false};
    std::chrono::milliseconds FAnswerTimeout{30000};

    // The request block, the CDB it carries and the one data buffer.
    plat::TAspiExecuteBlock FBlock;
    std::array<quint8, BufferBytes> FBuffer{};
    std::array<quint8, 96> FInquiry{};
    TStep FStep = TStep::Inquiry;

    // The operation under way and its continuations.
    TOperation FOperation = TOperation::None;
    TContinuation FLinkDone;
    TContinuation FListDone;
    TReceiveDone FReceiveDone;
    TContinuation FContinuation;  // a batch send's next step, or MapSamples' done
    bool FBatch = false;          // the last SendSample was a batch send
    TSampleListView* FList = nullptr;

    // The exchange under way.
    TAnswer FAnswer = TAnswer::Status;
    QByteArray FMessage;          // message bytes still to go out
    int FAnswersSeen = 0;
    qint64 FAnswerBytes = 0;      // bytes fetched in this exchange
    qint64 FAnswerBudget = 0;     // the most it may fetch: its first answer and a buffer more
    quint32 FAnnounced = 0;       // bytes the last 0D reported
    quint32 FFetchLength = 0;
    std::chrono::steady_clock::time_point FDeadline;
    bool FAwaitingAck = false;    // a WAIT came: the handshake is still due

    // Listing, receive and send state.
    int FSampleCount = 0;         // samples in the sampler
    int FIndex = 0;               // sample listed or received
    quint32 FFreeWords = 0;
    akai::THeader FHeader{};
    QString FLastName;            // the name of the last sample received whole
    QString FPendingName;
    quint32 FRate = 0;
    qint64 FByteLength = 0;
    qint64 FBytesLeft = 0;        // receive: bytes still to fetch; send: bytes still to send
    qint64 FBytesAvailable = 0;   // receive: bytes the sampler reported waiting
    qint64 FBytesSent = 0;
    qint64 FTotal = 0;            // send: the reader's output length
    TReceiveStaging FStaging;     // the receive's own store
    TSendSampleArgs FSend;

    // Program writing state.
    TMapSamplesArgs FMap;
    QStringList FMapNames;
    int FKeygroupCount = 0;
    int FKeygroup = 1;
    int FProgramCount = 0;
};
