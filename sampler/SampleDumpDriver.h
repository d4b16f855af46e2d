#pragma once
// TSDSDriver: the driver of sampler type 0 ("Generic MIDI SDS"). It sends one 16-bit sample to a
// sampler and receives one from it with the MIDI Sample Dump Standard over the main window's MIDI
// ports. Every decision of a transfer is taken by the send's or the receive's decisions object
// (SampleDumpSender.h, SampleDumpReceiver.h), which the threads TMidiSend and TMidiReceive carry
// messages and bytes to and from; the driver's MIDI input handler only queues what the sampler sends
// for them in the link (SampleDumpLink.h).
//
// Threads: SendSample may come from the segment sender thread; it opens the ports and starts the
// sender on the main thread. Everything else starts on the main thread; the handlers and the
// completions run there. Every operation ends exactly once: a send by its completion event (after
// the ports are closed and two more seconds) or, in a batch, by its next or error step; a receive by
// its done procedure, (0, 0, 0) when nothing whole arrived. Failures (an abort, a CANCEL from the
// sampler, a port that did not open, a refused sample, a silent sampler, one that sends without
// bringing the dump on, a bad header) answer HasFailed with their text until the next ClearAbort.
//
// One instance: the main window's component SDST.

#include "sampler/SampleDumpLink.h"
#include "sampler/SampleDumpReceiver.h"
#include "sampler/SamplerClass.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

class TMidiSend;
class TMidiReceive;
class TMyMidiEvent;

class TSDSDriver : public TSamplerClass {
public:
    explicit TSDSDriver(QObject* Owner = nullptr);
    // Aborts a transfer that still runs and waits for its thread.
    ~TSDSDriver() override;

    void GetErrorText(QString& Text) override;
    void GetNoticeText(QString& Text) override;
    void SetCompletionEvent(std::shared_ptr<TCompletionEvent> Event) override;
    void SetWaveReader(TWaveSmoother* Reader) override;
    void Abort() override;
    void SetSourceStream(plat::TStream* Stream) override;
    void MapSamples(const TMapSamplesArgs& Args) override;
    void SetProfile(const TSamplerProfile& Profile) override;
    void SetReceiveStream(TFileAndMemoryStream* Stream) override;
    void SetStatusPanel(TStatusPanel* Panel) override;
    void SetMidiPorts(TMidiInput* Input, TMidiOutput* Output) override;
    void SetSendThread(plat::TThread* Thread) override;
    void ClearAbort() override;
    void GetSampleDirectory(TSampleDirectory& Directory) override;
    bool HasFailed() override;
    void PrepareLink(TContinuation Continuation) override;
    void SendSample(const TSendSampleArgs& Args) override;
    // Number below 100000: sends a dump request for it. Otherwise waits for a dump started on the
    // sampler (Number - 100000 is not used further).
    void ReceiveSample(qint32 Number, TReceiveDone Done) override;

    // The sender's waits (SampleDumpSender.h): the answer to the header (then open loop), the least
    // answer time of a packet beyond its wire time and the port's latency, how long a sampler that
    // answered the header may give no ACK of a new packet (also the silence after a WAIT before the
    // message goes again), how long the last packet may wait for its answer, and how long a WAIT may
    // hold a message.
    std::chrono::milliseconds HeaderTimeout{2000};
    std::chrono::milliseconds PacketReplyTime{20};
    std::chrono::milliseconds SilenceLimit{2000};
    std::chrono::milliseconds LastAnswerLimit{10000};
    std::chrono::milliseconds HoldLimit{60000};
    // The receiver's waits (SampleDumpReceiver.h): for any message from the sampler, after a request
    // and during the dump (2 s more before the first packet); how long a dump may be silent before it
    // gets the answer it waits on, and at least, however fast its pace; how long a sampler may go on
    // sending without bringing a new packet; and how long a request waits for its header before it
    // goes again.
    std::chrono::milliseconds ReplyTimeout{5000};
    std::chrono::milliseconds AnswerRepeat{500};
    std::chrono::milliseconds FewestAnswerSilence{100};
    std::chrono::milliseconds ProgressLimit{15000};
    std::chrono::milliseconds RequestRepeat{1000};
    // How often a receive requests the dump again for the packets a dump did not bring.
    static constexpr int MaxDumpRequests = TSampleDumpReceiver::MaxDumpRequests;
    // The pause between the end of a send (ports closed) and its completion event, outside a batch.
    std::chrono::milliseconds SettleTime{2000};

private:
    friend class TMidiSend;

    bool OpenPorts(bool NeedInput, bool NeedOutput);
    void ClosePorts(bool Input, bool Output);
    void EndSend();
    void FinishSend();
    void EndReceive();
    void MidiInputHandler();
    void MidiOutputHandler();
    QString SendProgress() const;

    TSamplerProfile FProfile;
    TWaveSmoother* FReader = nullptr;
    plat::TStream* FSourceStream = nullptr;
    TFileAndMemoryStream* FReceiveStream = nullptr;
    TSampleDumpLink FLink;
    std::shared_ptr<TCompletionEvent> FEvent;

    // The send in progress.
    TSendSampleArgs FSend;
    std::atomic<int> FPacketsSent{0};
    int FTotalPackets = 0;
    std::unique_ptr<TMidiSend> FSender;

    // The receive in progress. What it brought is set by the receiver thread before it ends.
    std::atomic<bool> FReceiveMode{false};
    bool FRequestMode = false;
    qint32 FRequestNumber = 0;
    bool FWhole = false;
    quint32 FRate = 0;
    quint32 FWords = 0;
    TReceiveDone FDone;
    std::unique_ptr<TMidiReceive> FReceiver;
};
