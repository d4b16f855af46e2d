#pragma once
// What the Sample Dump driver's MIDI handlers (main thread) share with its sender and receiver
// threads: the abort and failure state, the replies the sender waits for, the blocks that have left
// the output, the messages the receiver decides on, and the ports, channel and status panel of the
// running transfer.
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
    // now (set with the ports, before a thread starts). An abort or failure stops them; the threads
    // arm them as their decisions allow.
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

    // Sender: NextReply takes the oldest handshake not yet taken, waiting for one until Deadline;
    // false at the deadline or when the transfer was aborted. The handlers add them with Reply.
    // ClearReplies forgets those not taken and the block counts (a new send).
    void ClearReplies();
    void Reply(sds::TSubId Kind, quint8 Packet, quint64 Ordinal);
    bool NextReply(TReply& Reply, TClock::time_point Deadline);
    // Sender: every block handed to Send is counted; the output-done handler counts each one that
    // has left the port. AwaitBlocksLeft waits until all of them have, or Deadline.
    void BlockLeft();
    bool AwaitBlocksLeft(TClock::time_point Deadline);

    // Receiver: the handlers queue every whole message from the sampler with Arrived (the oldest go
    // when MaxQueuedArrivals wait); NextArrival takes the oldest, waiting until one is queued or
    // Deadline, and also ends its wait the first time it finds the transfer aborted. ClearArrivals
    // forgets those not taken (a new receive).
    struct TArrival {
        sds::TMessage Bytes;
        quint64 Ordinal = 0;    // of its event (TMyMidiEvent::Ordinal)
        bool Answered = false;  // the input's process cycle answered it
    };
    void Arrived(TArrival Arrival);
    bool NextArrival(TArrival& Arrival, TClock::time_point Deadline);
    void ClearArrivals();

    static constexpr const char* PortsText = "Error opening midi devices!";
    // Sends Message through the output; a refusal fails the transfer with "Error opening midi
    // devices!" and answers false.
    bool Send(const sds::TMessage& Message);
    void Status(const QString& Text);

private:
    // At most this many handshakes wait to be taken; a sampler that floods loses the oldest.
    static constexpr std::size_t MaxQueuedReplies = 256;
    static constexpr std::size_t MaxQueuedArrivals = 4096;

    mutable std::mutex FMutex;  // guards the fields below it and the waits
    std::condition_variable FChanged;
    QString FErrorText;
    QString FNoticeText;
    std::deque<TReply> FReplies;
    std::deque<TArrival> FArrivals;
    bool FAbortTaken = false;  // NextArrival has ended a wait for the abort
    quint64 FBlocksPut = 0;
    quint64 FBlocksLeft = 0;

    std::atomic<bool> FAborted{false};
    std::atomic<bool> FFailed{false};
};
