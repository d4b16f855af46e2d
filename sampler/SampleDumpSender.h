#pragma once
// TSampleDumpSender: every decision of one Sample Dump send, in one object fed with what the sampler
// answers and with the time, that answers what to send, what to show and when it next wants to be
// woken. It holds no thread, lock, sleep or event loop: the sender thread carries messages and bytes
// to and from it, and the simulation runs it on a clock of its own.
//
// Use, from one thread: Start once; then Take every message that arrives from the sampler (any
// channel, in order), BlockLeft for every message of ours the port reports gone (open loop paces on
// it), and Wake whenever WakeAt has come; Abort when the user aborts. After any call the machine,
// unless it ended, asks to be woken later than that call's time (a call that comes late does what the
// wake due before it would have done). After each call the carrier
// sends what TakeSends gives (in order) and shows TakeStatus when it is not empty. It may hand the
// input's process cycle the arm Arm gives (the packet to send in the cycle that brings an ACK of
// Trigger); before it feeds the next message or wakes the machine it takes the arm back, and when
// the packet went meanwhile it says so with ArmedPacketWent (the ACK that fired it then counts as
// taken; the copy of it that arrives later changes nothing).
//
// Source gives packet Index's samples when the send first needs it, for Index 0, 1, 2 ... in order:
// Samples comes sized to the packet's count (40, fewer for the last) and zeroed, and a source that
// ends early leaves the rest silent. The sender keeps the packets it may have to send again.
//
// The handshakes (MIDI Sample Dump Standard), so that a lost, late or repeated message costs time,
// never the transfer:
// - the header waits HeaderTimeout for an answer and goes again every quarter of it meanwhile (after
//   a NAK, HeaderTimeout from that NAK and SilenceLimit more, then the send fails: a sampler that
//   refused it takes part in the handshakes); with none the sampler is taken to listen without
//   handshakes (open loop: each packet goes when the one before has left the port), until it answers
//   after all, also within SilenceLimit after the last packet has left; a send the user chose open
//   loop listens to nothing at all (Take changes nothing);
// - a packet waits for its ACK for its wire time, the port's latency and the answer time the
//   sampler has shown in this dump (PacketReplyTime at least; a WAIT's hold is no answer time, and
//   a sampler one packet behind answers from the packet after), twice as long after each copy that
//   went without progress; with none the packet after the newest goes (a sampler that answers a packet
//   when the next one comes then answers, one that missed a packet names it), then the first one
//   not acknowledged again and the packets after it anew, one more each round, up to ScanAhead
//   packets past it; packets that went before the copy that filled a gap go again after it; a sampler
//   whose ACKs come one packet behind gets the packet after next at once;
// - an answer is placed among the packets sent that lie less than half the 128 packet numbers past
//   the last one confirmed, where one number names one packet; an ACK so placed confirms its packet
//   and those before it (a sampler takes packets in order, and takes a packet for a copy of one it
//   holds only when it lies more than that far ahead of what it holds). An ACK that cannot be placed
//   so (an old one, one of no packet sent, or one far ahead, as a sampler that missed a packet sends
//   for packets it takes for copies once the send has run on without handshakes) confirms nothing;
// - every other copy of the header may still be answered after the first ACK, until HeaderTimeout
//   after the last copy went (as the header's own wait assumes): until then, as long as ACKs of
//   packet 0 are owed for them and no later packet is acknowledged, an ACK of packet 0 confirms
//   nothing, and packet 0 is what goes again, soon after each such ACK (a NAK meanwhile refused a
//   copy only when it names packet 0, as the header's own answers do). A one-packet send keeps
//   packet 0 back meanwhile, since no later packet could tell the answers apart; with no copy
//   unanswered it still waits PacketReplyTime after the header's ACK for a copy of that ACK. Until
//   a later packet is acknowledged packet 0 still goes again on a time-out;
// - a NAK sends the packet it names again (and the ones after it), unless the sampler acknowledged it
//   (a late NAK), and the status names that packet; more than MaxNaks NAKs without progress fail the
//   send;
// - a WAIT holds the dump until an ACK that confirms a packet or a NAK that brings one again,
//   HoldLimit at most from the first WAIT (an old ACK repeated between WAITs ends no hold); each
//   SilenceLimit without a message the message held goes again (the answer after the WAIT may have
//   been lost);
// - a sampler that answered the header and then for SilenceLimit gives no ACK of a new packet, asks
//   for none again and holds nothing fails the send, with a text that says what it did instead;
// - once the last packet has gone, the send waits up to LastAnswerLimit for an answer (the sampler
//   may store the sound first), sending again LastCopies times at most, at growing intervals;
// - every send ends: one that makes no progress (the header's ACK, a packet confirmed or, open loop,
//   a packet gone) for StallLimit, the larger of HeaderTimeout and SilenceLimit + LastAnswerLimit,
//   plus HoldLimit, fails with StalledText, so a send of n packets ends within (2n + 2) StallLimits
//   at most; the limits above mostly end it far sooner;
// - a send whose packets the sampler all confirmed is complete ("Transfer complete!" is the dialog's);
//   one whose packets the sampler acknowledged up to the last but one is done with a notice that says
//   it is unconfirmed. A send that went open loop when the header got no answer is done with a notice
//   unless the sampler acknowledged every packet; one the user chose open loop is done without one
//   once every packet has left the port (not Complete: the sampler confirmed nothing). An aborted
//   send sends CANCEL.

#include "sampler/SampleDumpMessages.h"
#include "sampler/SampleDumpTexts.h"

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class TSampleDumpSender {
public:
    using TClock = std::chrono::steady_clock;
    using TTime = TClock::time_point;
    using TDuration = std::chrono::milliseconds;
    using TSource = std::function<void(quint32 Index, std::vector<qint16>& Samples)>;

    struct TSettings {
        quint8 Channel = 0;
        bool OpenLoop = false;
        qint32 SampleNumber = 0;
        quint32 Rate = 44100;
        quint32 Frames = 0;  // 1 to sds::MaxSampleWords
        // The port's latency: how long after it is sent an answer can come back at the soonest,
        // beyond the message's wire time.
        std::chrono::microseconds Latency{0};
        TDuration HeaderTimeout{2000};
        TDuration PacketReplyTime{20};
        TDuration SilenceLimit{2000};
        TDuration LastAnswerLimit{10000};
        TDuration HoldLimit{60000};
    };

    // The packet to send in the cycle that brings an ACK of Trigger (Packet null: no arm).
    struct TArm {
        quint8 Trigger = 0;
        quint32 Index = 0;
        const sds::TMessage* Packet = nullptr;
    };

    static constexpr int MaxNaks = 10;
    // Copies sent while the last packet waits for its answer: the last of them goes well inside
    // LastAnswerLimit, for a sampler that stored the sound and whose answer was then lost.
    static constexpr int LastCopies = 5;
    // How far past the first packet not acknowledged a time-out may send packets.
    static constexpr quint32 ScanAhead = 8;
    static constexpr const char* NeverAnsweredText = "The sampler never answered: the send is unconfirmed!";
    static constexpr const char* StalledText = "The sampler answers, but the dump makes no progress!";

    TSampleDumpSender(const TSettings& Settings, TSource Source);

    void Start(TTime Now);
    void Take(const quint8* Bytes, std::size_t Length, TTime Now);
    void BlockLeft(TTime Now);
    void ArmedPacketWent(TTime Now);
    void Wake(TTime Now);
    void Abort(TTime Now);

    std::vector<sds::TMessage> TakeSends();
    QString TakeStatus();
    TArm Arm() const;
    TTime WakeAt() const;

    bool Ended() const;
    // Ended without an error: every packet went (Complete: and the sampler confirmed every one).
    bool Failed() const { return !FError.isEmpty(); }
    bool Complete() const;
    QString ErrorText() const { return FError; }
    QString NoticeText() const { return FNotice; }
    // Packets the sampler has confirmed (open loop: sent), for the progress shown.
    quint32 PacketsDone() const;
    quint32 Packets() const;
    // The longest a send goes on without progress.
    TDuration StallLimit() const;

private:
    enum class TPhase { Header, Packets, Ended };
    // A packet built, with its sends: how many, the last one's place among all sends and its time;
    // Held: a WAIT held the dump while it awaited its answer.
    struct TKept {
        sds::TMessage Message;
        int Sends = 0;
        quint64 Order = 0;
        TTime SentAt{};
        bool Held = false;
    };
    // A WAIT's hold of the dump: since the first WAIT, until the next step, and the messages sent
    // again meanwhile.
    struct THold {
        bool Held = false;
        TTime Since{};
        TTime Until{};
        int Resends = 0;
    };

    void TakeAnswer(const quint8* Bytes, std::size_t Length, TTime Now);
    void Send(sds::TMessage Message);
    TKept& Kept(quint32 Index);
    // The packet an answer naming Number is about: the one so numbered among the packets sent and
    // kept that lie less than AnswerReach past the last one confirmed (from packet 0 while its ACK is
    // in doubt); -1 for none.
    qint64 PacketOf(quint8 Number) const;
    void SendHeaderAgain(TTime Now);
    void SendPacket(quint32 Index, TTime Now);
    void NotePacketSent(quint32 Index, TTime Now);
    void TakeHeaderAnswer(quint8 Kind, quint8 Number, TTime Now);
    void TakePacketAnswer(quint8 Kind, quint8 Number, TTime Now);
    // True when the ACK confirmed a packet.
    bool Acknowledged(quint8 Number, TTime Now);
    // Keeps the time from Packet's send to its answer, now, when it is one; true when it was kept.
    bool TimeAnswer(const TKept& Packet, TTime Now);
    void Heard(TTime Now);
    void Rewind();
    // True when the NAK brought its packet again.
    bool GoBack(quint8 Number, TTime Now);
    void Hold(TTime Now);
    void HoldOn(TTime Now);
    void Pump(TTime Now);
    void OpenLoopOn(TTime Now);
    void TimedOut(TTime Now);
    // The send waited as long as it may: complete, done with a notice, or failed.
    void Finish();
    void Fail(const QString& Text);
    void End();
    void CatchUp(TTime Now);
    void PrepareArm();

    // When the header's wait ends: open loop follows, or, after a NAK of it, failure.
    TTime HeaderDeadline() const;
    // A one-packet send keeps its packet back while a copy of the header may still be answered: no
    // later packet could tell the header's ACK from the packet's.
    bool HoldsPacket0() const;
    bool LastGone() const;
    // The packet a time-out sends again: the first not acknowledged (0 while its ACK is in doubt), or
    // the one after it when the sampler answers one packet behind.
    quint32 AgainTarget() const;
    TDuration Allowance() const;
    TTime TimeoutAt() const;
    TTime SilenceAt() const;
    QString SilenceText() const;

    TSettings FSettings;
    TSource FSource;
    std::vector<sds::TMessage> FSends;
    QString FStatus;
    QString FError;
    QString FNotice;

    TPhase FPhase = TPhase::Header;
    quint32 FPackets = 0;
    bool FOpenLoop = false;
    sds::TMessage FHeader;
    quint8 FNumber = 0;  // of the packet last sent, for CANCEL

    // The header's copies, NAKs and waits; ACKs the sampler may still send for copies of it.
    int FHeaderSent = 0;
    int FHeaderNaks = 0;
    int FHeaderRefused = 0;  // NAKs of packet 0: each refused a copy sent before it came
    TTime FHeaderLastAt{};   // the last copy went then, with FHeaderSentLast - 1 others
    int FHeaderSentLast = 0;
    TTime FHeaderAckAt{};    // the last ACK taken for a copy of the header
    TTime FHeaderDeadline{};
    TTime FHeaderAgain{};
    int FHeaderAcksOwed = 0;
    TTime FHeaderAnswersBy{};  // the copies of the header unanswered by then never will be

    // The packets built, FKept[0] being packet FKeptFrom; sends counted for their order.
    std::deque<TKept> FKept;
    quint32 FKeptFrom = 0;
    quint64 FSendCount = 0;
    // The newest packet in the run sent in order (the next one goes after it), the newest ever sent,
    // and the newest acknowledged; -1 for none.
    qint64 FFront = -1;
    qint64 FHighest = -1;
    qint64 FAcked = -1;
    bool FZeroInDoubt = false;
    // The sampler answers a packet when the next one arrives (two ACKs in a row came so).
    bool FBehind = false;
    int FBehindInRow = 0;
    bool FRowTimed = false;  // the ACK that started the row one behind gave an answer time
    int FTimeouts = 0;  // since the last progress
    // Time-outs that send packets onward before the first not acknowledged goes again; one more
    // each round.
    int FRound = 1;
    int FOnwardLeft = 1;
    int FNaks = 0;
    int FWrongAcks = 0;
    quint8 FWrongNumber = 0;
    TTime FAnswered{};      // the last progress, NAK or WAIT
    TTime FProgressAt{};    // the last progress: start, header ACK, packet confirmed or (open loop) gone
    TTime FLastSentAt{};    // of the packet last sent
    TTime FLastWentAt{};    // when the last packet first went
    std::deque<TDuration> FAnswerTimes;  // the latest measured
    THold FHold;

    // Open loop: messages handed out and reported gone; when the next packet goes at the latest.
    quint64 FHandedOut = 0;
    quint64 FLeft = 0;
    TTime FBlockDeadline{};
    bool FLastListened = false;  // gone open loop, the send listens after its last packet

    TArm FArm;
    std::optional<quint8> FSkipAck;  // the ACK that fired the arm, still to arrive
};
