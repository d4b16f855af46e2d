#pragma once
// TSampleDumpReceiver: every decision of one Sample Dump receive, in one object fed with what the
// sampler sends and with the time, that answers what to send, which packets to keep, what to show
// and when it next wants to be woken. It holds no thread, lock, sleep or event loop: the receiver
// thread carries messages and bytes to and from it, and the simulation runs it on a clock of its own.
//
// Use, from one thread: Start once; then Take every message that arrives from the sampler (any
// channel, in order) and Wake whenever WakeAt has come; Abort when the user aborts. After each call
// the carrier keeps what TakeKept gives (in order), sends what TakeSends gives (in order), shows
// TakeStatus when it is not empty, and may arm the input's process cycle with Arm (it then answers
// as Take would, and says so with Answered). Ended says when nothing more is to be done: Whole then
// tells whether every word of the sample arrived and was handed out by TakeKept.
//
// The handshakes (MIDI Sample Dump Standard):
// - the request goes; when no header came within RequestRepeat, or packets come without it, CANCEL
//   goes (a sampler in the middle of a dump whose header was lost stops) and then the request again.
//   Packets without a header of a dump the user started on the sampler end the receive (it can be
//   started again only there);
// - the header is answered with ACK 0; a copy of it only when our silence answer asked for it;
// - the packet expected next, whole and with a good checksum, is kept and acknowledged, once; a
//   damaged one is asked for again with a NAK of it; other copies get no answer (a sender that takes
//   any ACK for "send the next packet" would be pushed on by a second one);
// - a packet past a gap is kept, and the first packet missing is asked for with a NAK; the NAK goes
//   again for every further packet past the gap, a copy included, MaxNaks times at most. No NAK
//   names another packet than the last one did until that one was answered (by its packet, by a
//   copy, or by two other packets or a few packet times, the packets on their way when it went): a
//   sampler that went back for the first would count the second from the packet it went back to,
//   and take it for one 127 packets before;
// - a silence of a few packet times of the dump's pace (AnswerRepeat at most) is answered with the
//   answer the dump waits on: the NAK of the packet missing, or after our ACK a NAK of the packet it
//   acknowledged, whose copy is then acknowledged again; it goes again every AnswerRepeat while the
//   silence lasts. Each names a packet the sampler has sent, so a sampler that resends its
//   last packet for a NAK sends the one we wait for or the one whose ACK it did not hear, and none
//   is led astray. None names a packet past the one that arrived last: a sampler that went back for
//   a NAK and sends again packets we have may not have come back to the packet acknowledged, and
//   would count its number back from behind it, and take it for one 127 packets before; the NAK
//   then names the packet that arrived last, whose copy is acknowledged;
// - when the dump cannot give a packet back (MaxNaks NAKs did not bring it), it goes on, and is
//   cancelled and requested again at its end for the packets still missing, MaxDumpRequests times at
//   most; also when only its last packet is missing and the sampler has been silent for twice
//   AnswerRepeat (it may have ended), and when a dump asked for falls silent for ReplyTimeout with
//   packets missing (a dump started on the sampler, or one held with a WAIT, then fails). The
//   request asks for the sample the user asked for (a dump started on the sampler: the number its
//   header gave). A dump requested again adds to what the ones before brought only when its header
//   is theirs in every field (number, format, period, length, loop start, end and type); else the
//   sound starts over with it;
// - packet numbers repeat every 128 packets, so a packet is kept only where it can be nothing else.
//   It may come from Window behind the packet expected (a copy, one sent again for a NAK) up to the
//   furthest the sampler can have reached: the furthest packet placed, plus one packet for each
//   answer of ours since (it sends on at once), plus one for each 20 ms since (a sampler that hears
//   no answer waits that long for one before it sends on; in open loop, where nothing is answered,
//   the sampler's own pace, the fastest seen over eight packets in a row, when that is shorter),
//   plus the one on its way. Time between two WAITs in a row is not counted: a sampler holding the
//   dump sends nothing. A packet whose number fits no place or more than one in that range is not
//   kept, and the dump is requested again;
// - open loop answers nothing: a packet missing or damaged (its checksum is checked all the same)
//   cannot be had from the dump. A dump asked for goes on and is requested again at its end; a dump
//   started on the sampler fails;
// - silence is counted from the sampler's last message of any kind on our channel, a WAIT included;
// - a receive that ends while the sampler may still be sending (failed, aborted, or whole before the
//   dump's end) sends CANCEL, and again whenever the sampler still sends CancelFlight after the last
//   one (MaxCancels at most), until it has been quiet for CancelQuiet. Nothing else is answered then.
//
// Every receive ends (the wait for the header of a dump the user starts on the sampler excepted: it
// lasts until the header comes or the user aborts). Progress is a dump that goes further or a packet
// kept for the first time; a copy of the packet taken last is none. A receive fails after ReplyTimeout
// of silence (HeaderAnswerWait more before the first packet) once no dump request is left, and after ProgressLimit without progress
// from the request, or HoldLimit while the sampler holds the dump with WAITs. Each dump can make
// progress only so often as it has packets, and a receive asks for at most 1 + MaxDumpRequests dumps
// (the requests that go again while no header came are not counted: they end with the progress
// limit): in all at most (1 + MaxDumpRequests) x (2 x packets + 2) x HoldLimit. Cancelling then ends
// after MaxCancels CANCELs or CancelQuiet of quiet. A receive that has not ended always asks to be
// woken after the time of its last call.

#include "sampler/SampleDumpMessages.h"

#include <QString>

#include <chrono>
#include <vector>

class TSampleDumpReceiver {
public:
    using TClock = std::chrono::steady_clock;
    using TTime = TClock::time_point;
    using TDuration = std::chrono::milliseconds;

    struct TSettings {
        quint8 Channel = 0;    // the device channel cc
        bool OpenLoop = false;  // the sampler sends without handshakes; nothing is answered
        bool Request = false;   // a dump request goes for Number; else the dump is started on the sampler
        qint32 Number = 0;
        // Silence after which the dump fails (2 s more before the first packet), the answer wait,
        // how long the sampler may send without bringing a new packet (HoldLimit while it holds the
        // dump with WAITs).
        TDuration ReplyTimeout{5000};
        TDuration AnswerRepeat{500};
        TDuration ProgressLimit{15000};
        TDuration HoldLimit{60000};
        TDuration RequestRepeat{1000};
        // The shortest silence that gets the answer the dump waits on, however fast its pace (at
        // most AnswerRepeat).
        TDuration FewestAnswerSilence{100};
    };

    // Packets of the sample to keep. Resize: the store is to hold Words words from now on, and the
    // packets kept before are gone (the first header, or a header of another sample).
    struct TKept {
        bool Resize = false;
        quint32 Words = 0;
        quint32 Index = 0;        // the packet, from 0; its first word is Index * 40
        std::vector<qint16> Samples;
    };

    // The process cycle may acknowledge packets numbered Next, Next + 1, ... as they arrive whole,
    // Count of them (0: no arm).
    struct TArm {
        quint8 Next = 0;
        quint32 Count = 0;
    };

    static constexpr int MaxNaks = 10;
    static constexpr int MaxDumpRequests = 3;
    static constexpr int MaxCancels = 4;
    static constexpr TDuration CancelFlight{250};
    static constexpr TDuration CancelQuiet{2500};
    // A sender that did not hear our ACK of its header waits this long before it sends the packets
    // without handshakes.
    static constexpr TDuration HeaderAnswerWait{2000};

    explicit TSampleDumpReceiver(const TSettings& Settings);

    void Start(TTime Now);
    // One whole message from the sampler. Answered: the input's process cycle acknowledged it already
    // under the arm.
    void Take(const quint8* Bytes, std::size_t Length, bool Answered, TTime Now);
    void Wake(TTime Now);
    void Abort(TTime Now);

    std::vector<sds::TMessage> TakeSends();
    std::vector<TKept> TakeKept();
    QString TakeStatus();
    TArm Arm() const;
    TTime WakeAt() const;

    bool Ended() const;
    bool Whole() const;
    bool Failed() const { return !FError.isEmpty(); }
    QString ErrorText() const { return FError; }
    quint32 Rate() const { return FRate; }
    quint32 Words() const { return FWords; }
    quint32 WordsKept() const { return FWordsKept; }

private:
    enum class TPhase { Header, Dump, Cancelling, Ended };

    void TakeHeader(const quint8* Bytes, std::size_t Length, TTime Now);
    enum class TPlace { Known, Outside, Unknown };

    void TakePacket(const quint8* Bytes, std::size_t Length, bool Answered, TTime Now);
    void TakeUnanswered(quint32 Index, bool Sound, TTime Now);
    TPlace Place(quint8 Number, TTime Now, quint32& Index) const;
    qint64 Reach(TTime Now) const;
    TClock::duration MinPacketTime() const;
    void Reached(qint64 Index, TTime Now);
    void CannotHave(const QString& Text, TTime Now);
    void Keep(quint32 Index, const quint8* Bytes, TTime Now);
    void Acknowledge(quint32 Index, bool Answered, TTime Now);
    void MoveOn(quint32 Index, TTime Now);
    void AskFor(quint32 Index, TTime Now);
    void Nak(quint32 Index, TTime Now);
    void Answer(const sds::TMessage& Message, TTime Now);
    void RequestAgain(TTime Now);
    void Fail(const QString& Text, TTime Now);
    void End(TTime Now);
    void SendCancel(TTime Now);
    void ShowProgress(quint8 Number);
    // The first packet missing from From on, To if none before it.
    quint32 FirstMissing(quint32 From = 0, quint32 To = quint32(-1)) const;
    TTime ProgressDue() const;
    TDuration AnswerSilence() const;
    TTime SilenceAnswerDue() const;
    QString SilenceText() const;

    TSettings FSettings;
    TPhase FPhase = TPhase::Header;
    std::vector<sds::TMessage> FSends;
    std::vector<TKept> FKept;
    QString FStatus;
    QString FError;
    bool FAborted = false;

    // The sample.
    quint32 FRate = 0;
    quint32 FWords = 0;
    qint32 FDumpNumber = 0;
    sds::TMessage FHeader;      // the header of the dump last taken
    std::vector<bool> FHave;
    quint32 FHaveCount = 0;
    quint32 FWordsKept = 0;
    int FForeignChannel = -1;

    // The dump in progress.
    quint32 FNext = 0;          // the packet the dump is to bring next
    bool FPacketSeen = false;   // a packet of this dump arrived
    TTime FPacketAt{};          // the last one
    TDuration FPace{};          // the time between two packets, averaged; 0 before the second one
    int FNakFor = -1;           // the packet our NAKs ask for; -1: none
    int FNakOut = -1;           // the packet of our last NAK, until the sampler answered it
    int FPastNak = 0;           // new packets since that NAK
    TTime FNakAt{};             // when it went
    int FNaks = 0;              // NAKs without progress
    int FDamaged = 0;
    int FDumpRequests = 0;
    int FMissing = -1;          // the first packet the dump requested again was for
    int FWaits = 0;             // WAITs since the last packet taken
    sds::TMessage FLastAnswer;
    quint8 FLastNumber = 0;     // the number of the packet last taken, for CANCEL

    // How far the sampler can have gone: the furthest packet placed, our answers since, and the
    // time since that counts (FCounted, and from FCountFrom on; a hold by WAITs does not count).
    qint64 FHighest = -1;
    qint64 FLastHeard = -1;     // the packet that arrived whole last: the sampler has sent it
    int FAnswersSince = 0;
    TClock::duration FCounted{};
    TTime FCountFrom{};
    bool FHoldHeard = false;    // the sampler's last message was a WAIT
    TClock::duration FFastestPace = TClock::duration::max();
    TTime FRunStart{};          // packets placed in a row, from FRunStart on
    int FRunLength = 0;

    TTime FSince{};             // the request, or the dump requested again
    TTime FHeard{};             // the sampler's last message on our channel
    bool FHeardAny = false;
    TTime FProgress{};          // the last header or packet kept
    TTime FAnswered{};          // our last answer
    TTime FRequested{};         // our last request
    TTime FCancelled{};
    int FCancels = 0;
};
