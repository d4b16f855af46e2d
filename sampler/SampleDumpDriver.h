#pragma once
// TSDSDriver: the driver of sampler type 0 ("Generic MIDI SDS"). It sends one 16-bit sample to a
// sampler and receives one from it with the MIDI Sample Dump Standard over the main window's MIDI
// ports. Sending runs in TMidiSend, receiving in TMidiReceive; the driver's MIDI input handler reads
// everything the sampler sends and drives both through the link (SampleDumpLink.h).
//
// Threads: SendSample may come from the segment sender thread; it opens the ports and starts the
// sender on the main thread. Everything else starts on the main thread; the handlers and the
// completions run there. Every operation ends exactly once: a send by its completion event (after
// the ports are closed and two more seconds) or, in a batch, by its next or error step; a receive by
// its done procedure, (0, 0, 0) when nothing whole arrived. Failures (an abort, a CANCEL from the
// sampler, a port that did not open, a refused sample, a silent sampler, a bad header) answer
// HasFailed with their text until the next ClearAbort.
//
// One instance: the main window's component SDST.

#include "sampler/SampleDumpLink.h"
#include "sampler/SamplerClass.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

class TMidiSend;
class TMidiReceive;
class TMyMidiEvent;

class TSDSDriver : public TSamplerClass {
public:
    explicit TSDSDriver(QObject* Owner = nullptr);
    // Aborts a transfer that still runs and waits for its thread.
    ~TSDSDriver() override;

    void GetErrorText(QString& Text) override;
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

    // The sender's waits (MidiSend.h): the answer to the header (then open loop), the answer to a
    // packet beyond its wire time and the port's latency, how long a sampler that answered the
    // header may give no ACK of the packet awaited, and how long a WAIT may hold a message.
    std::chrono::milliseconds HeaderTimeout{2000};
    std::chrono::milliseconds PacketReplyTime{20};
    std::chrono::milliseconds SilenceLimit{2000};
    std::chrono::milliseconds HoldLimit{60000};
    // The receiver's wait: for the header after a request, and for the next packet once the header
    // has arrived (the expected packet is asked for again every PromptInterval meanwhile).
    std::chrono::milliseconds ReplyTimeout{5000};
    std::chrono::milliseconds PromptInterval{250};
    // NAKs (sender) or damaged packets (receiver) in a row after which a transfer gives up.
    static constexpr int MaxNaks = 10;
    static constexpr const char* NoAnswerText = "No answer from the sampler!";
    static constexpr const char* HeldTooLongText = "The sampler kept the dump waiting too long!";
    // The pause between the end of a send (ports closed) and its completion event, outside a batch.
    std::chrono::milliseconds SettleTime{2000};

private:
    friend class TMidiSend;
    friend class TMidiReceive;

    bool OpenPorts(bool NeedInput, bool NeedOutput);
    void ClosePorts(bool Input, bool Output);
    void EndSend();
    void FinishSend();
    void EndReceive();
    void MidiInputHandler();
    void MidiOutputHandler();
    void TakeHeader(const TMyMidiEvent& Event);
    void TakePacket(const TMyMidiEvent& Event);
    void Refuse(quint8 Expected, bool Damaged);
    // Receiver thread: asks again for what the receive waits for (the first packet, or the one
    // expected) after the sampler fell silent.
    void Prompt();
    // Receiver thread: why the sampler is not sending, after a silence of ReplyTimeout.
    QString SilenceText() const;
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

    // The receive in progress.
    std::atomic<bool> FReceiveMode{false};
    std::atomic<bool> FHeaderAwaited{false};
    bool FRequestMode = false;
    qint32 FRequestNumber = 0;
    std::atomic<quint32> FRate{0};
    std::atomic<quint32> FExpectedWords{0};
    std::atomic<quint32> FPacketsTaken{0};
    // Packets refused since the last one taken: damaged copies of the one expected, and others.
    int FDamaged = 0;
    int FSkipped = 0;
    TReceiveDone FDone;
    std::unique_ptr<TMidiReceive> FReceiver;
};
