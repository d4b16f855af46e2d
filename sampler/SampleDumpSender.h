#pragma once
// TSampleDumpSender: every decision of one Sample Dump send, in one object fed with what the sampler
// answers and with the time, that answers what to send, what to show and when it next wants to be
// woken. It holds no thread, lock, sleep or event loop: the sender thread carries messages and bytes
// to and from it, and the simulation runs it on a clock of its own.
//
// Use, from one thread: Start once; then Take every message that arrives from the sampler (any
// channel, in order), BlockLeft for every message of ours the port reports gone (open loop paces on
// it), and Wake whenever WakeAt has come; Abort when the user aborts. After each call the carrier
// sends what TakeSends gives (in order) and shows TakeStatus when it is not empty. It may hand the
// input's process cycle the arm Arm gives (the packet to send in the cycle that brings an ACK of
// Trigger); before it feeds the next message or wakes the machine it takes the arm back, and when
// the packet went meanwhile it says so with ArmedPacketWent (the ACK that fired it then counts as
// taken; the copy of it that arrives later changes nothing).
//
// Source gives packet Index's samples (at most 40) when the send first needs it, for Index 0, 1, 2 ...
// in order; the sender keeps the packets it may have to send again.
//
// The handshakes (MIDI Sample Dump Standard), so that a lost, late or repeated message costs time,
// never the transfer:
// - the header waits HeaderTimeout for an answer and goes again every quarter of it meanwhile; with
//   none the sampler is taken to listen without handshakes (open loop: each packet goes when the one
//   before has left the port), until it answers after all;
// - a packet waits for its ACK for its wire time, the port's latency and the answer time the
//   sampler has shown in this dump (PacketReplyTime at least); with none it goes again, a few times,
//   and then the packets after it go; an ACK confirms the packets before the one it names;
// - a NAK sends the packet it names again (and the ones after it), unless the sampler acknowledged it
//   (a late NAK); more than MaxNaks NAKs without progress fail the send;
// - a WAIT holds the dump until the next message, HoldLimit at most;
// - a sampler that answered the header and then for SilenceLimit gives no ACK of a new packet, asks
//   for none again and holds nothing fails the send, with a text that says what it did instead;
// - the last packet waits up to LastAnswerLimit for its answer (the sampler may store the sound
//   first), going again a few times at growing intervals;
// - a send whose last packet the sampler acknowledged is complete ("Transfer complete!" is the
//   dialog's); one whose packets the sampler acknowledged up to the last but one is done with a notice
//   that says it is unconfirmed. An open-loop send is done with a notice unless the sampler
//   acknowledged every packet. An aborted send sends CANCEL.

#include "sampler/SampleDumpMessages.h"

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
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
    static constexpr const char* NoAnswerText = "No answer from the sampler!";
    static constexpr const char* NeverAnsweredText = "The sampler never answered: the send is unconfirmed!";
    static constexpr const char* HeldTooLongText = "The sampler kept the dump waiting too long!";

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
    // Ended without an error: every packet went (Complete: and the sampler confirmed the last).
    bool Failed() const { return !FError.isEmpty(); }
    bool Complete() const;
    QString ErrorText() const { return FError; }
    QString NoticeText() const { return FNotice; }
    // Packets the sampler has confirmed (open loop: sent), for the progress shown.
    quint32 PacketsDone() const;
    quint32 Packets() const;

private:
    TSettings FSettings;
    TSource FSource;
    std::vector<sds::TMessage> FSends;
    QString FStatus;
    QString FError;
    QString FNotice;
    // The implementation's state goes here.
};
