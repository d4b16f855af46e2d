#pragma once
// What the Sample Dump driver's MIDI handlers (main thread) share with its sender and receiver
// threads: the abort and failure state, the replies the sender waits for, the blocks that have left
// the output, the receiver's progress and what else the sampler said, and the ports, channel and
// status panel of the running transfer.
//
// Every member may be called from any thread. Waits end on their event, on Abort, or on their
// deadline; nothing spins.

#include "platform/midi/SampleDumpAnswers.h"
#include "sampler/SampleDumpMessages.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

class TMidiInput;
class TMidiOutput;
class TStatusPanel;

class TSampleDumpLink {
public:
    using TClock = std::chrono::steady_clock;

    // A handshake from the sampler, in the order it arrived.
    struct TReply {
        sds::TSubId Kind = sds::Ack;  // Ack, Nak or Wait
        quint8 Packet = 0;
        quint64 Ordinal = 0;  // of its event (TMyMidiEvent::Ordinal)
    };

    // The transfer's links; set on the main thread (the channel and loop mode with the profile) before
    // a thread starts.
    TMidiInput* Input = nullptr;
    TMidiOutput* Output = nullptr;
    TStatusPanel* Panel = nullptr;
    quint8 Channel = 0;  // the device channel cc: the profile's MIDI channel minus 1
    bool OpenLoop = false;
    // The handshakes the input's process cycle gives itself, and whether it does for the transfer
    // now (set with the ports, before a thread starts). An abort or failure stops them, so does the
    // end of a receive, and a dump wanted again ends the receive's arm.
    plat::SampleDumpAnswers Answers;
    bool QuickAnswers = false;

    // Abort and failure. Fail keeps the first text and aborts; Clear starts a new operation.
    void Abort();
    bool Aborted() const { return FAborted.load(); }
    void Fail(const QString& Text);
    bool Failed() const { return FFailed.load(); }
    QString ErrorText() const;
    // A transfer that did not fail may leave a notice (the first one is kept). Clear forgets it.
    void Notice(const QString& Text);
    QString NoticeText() const;
    void Clear();

    // Sender: NextReply takes the oldest handshake not yet taken; false when none is queued or the
    // transfer was aborted. The handlers add them with Reply. ClearReplies forgets those not taken
    // and the blocks counted (a new send).
    void ClearReplies();
    void Reply(sds::TSubId Kind, quint8 Packet, quint64 Ordinal);
    bool NextReply(TReply& Reply);
    // Sender: the output-done handler counts each block that has left the port (BlocksGone so far).
    // AwaitSenderEvent waits until a handshake is queued, more than Gone blocks have left, the
    // transfer is aborted, or Deadline.
    void BlockLeft();
    quint64 BlocksGone() const;
    void AwaitSenderEvent(quint64 Gone, TClock::time_point Deadline);

    // Receiver: a packet was taken (Words in all so far), or the header (Words expected).
    void PacketTaken(quint32 WordsSoFar, int Packet);
    // Receiver: something the sampler sent on the transfer's channel arrived (Heard), or the receive
    // got on (Progress: the header, a packet kept or taken). When each happened last; LastHeard is a
    // default time point while nothing was heard since ResetPackets.
    void Heard();
    void Progress();
    TClock::time_point LastHeard() const;
    TClock::time_point LastProgress() const;
    // Waits until something was heard or taken since Seen, the dump is wanted again, the transfer
    // ends, or Timeout passes; Seen becomes the count of those events. False on time-out.
    bool AwaitPacket(quint64& Seen, std::chrono::milliseconds Timeout);
    // The same, but only something heard or taken ends the wait early (also once aborted).
    void AwaitHeard(quint64& Seen, std::chrono::milliseconds Timeout);
    // Receiver: sends Handshake (ACK or NAK) and keeps it as the last answer, which RepeatAnswer sends
    // again (nothing while none was sent since ResetPackets). Sent: the input's process cycle sent it
    // already; it is only kept.
    bool Answer(const sds::TMessage& Handshake, bool Sent = false);
    void RepeatAnswer();
    // Receiver: the dump in progress did not bring packet Missing (its index from 0), and must be
    // requested again; DumpWanted answers it until ClearDumpWanted (then -1). The handlers take
    // nothing meanwhile, so the receiver thread may begin the dump anew.
    void WantDumpAgain(int Missing);
    int DumpWanted() const { return FDumpWanted.load(); }
    void ClearDumpWanted();
    quint32 WordsTaken() const { return FWordsTaken.load(); }
    int LastPacket() const { return FLastPacket.load(); }
    void ResetPackets();
    // Receiver: what else the sampler sent since the last packet taken: WAITs, and Sample Dump
    // messages on another device channel (the last such channel; -1 for none).
    void NoteWait() { ++FWaitsSincePacket; }
    int WaitsSincePacket() const { return FWaitsSincePacket.load(); }
    void NoteForeignChannel(quint8 Channel) { FForeignChannel = Channel; }
    int ForeignChannel() const { return FForeignChannel.load(); }

    // Sends Message through the output; a refusal fails the transfer with "Error opening midi
    // devices!" and answers false.
    bool Send(const sds::TMessage& Message);
    void Status(const QString& Text);

private:
    // At most this many handshakes wait to be taken; a sampler that floods loses the oldest.
    static constexpr std::size_t MaxQueuedReplies = 256;

    mutable std::mutex FMutex;  // guards the fields below it and the waits
    std::condition_variable FChanged;
    QString FErrorText;
    QString FNoticeText;
    std::deque<TReply> FReplies;
    quint64 FBlocksLeft = 0;
    quint64 FPacketsTaken = 0;
    quint64 FEvents = 0;  // packets taken and messages heard
    TClock::time_point FHeardAt;
    TClock::time_point FProgressAt;
    sds::TMessage FLastAnswer;

    std::atomic<bool> FAborted{false};
    std::atomic<bool> FFailed{false};
    std::atomic<quint32> FWordsTaken{0};
    std::atomic<int> FLastPacket{-1};
    std::atomic<int> FWaitsSincePacket{0};
    std::atomic<int> FForeignChannel{-1};
    std::atomic<int> FDumpWanted{-1};
};
