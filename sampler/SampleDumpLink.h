#pragma once
// What the Sample Dump driver's MIDI handlers (main thread) share with its sender and receiver
// threads: the abort and failure state, the sampler's messages that either thread decides on, the
// blocks that have left the output, and the ports, channel and status panel of the running transfer.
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

    // Sender: the output-done handler counts each block that has left the port (BlocksGone so far).
    // AwaitSenderEvent waits until a message from the sampler is queued, more than Gone blocks have
    // left, the transfer is aborted, or Deadline.
    void BlockLeft();
    quint64 BlocksGone() const;
    void AwaitSenderEvent(quint64 Gone, TClock::time_point Deadline);

    // The input handler queues every whole message from the sampler with Arrived (the oldest go when
    // MaxQueuedArrivals wait); NextArrival takes the oldest, waiting until one is queued or Deadline,
    // and also ends its wait the first time it finds the transfer aborted. ClearArrivals forgets those
    // not taken and the blocks counted (a new transfer).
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
    // At most this many messages wait to be taken; a sampler that floods loses the oldest.
    static constexpr std::size_t MaxQueuedArrivals = 4096;

    mutable std::mutex FMutex;  // guards the fields below it and the waits
    std::condition_variable FChanged;
    QString FErrorText;
    QString FNoticeText;
    std::deque<TArrival> FArrivals;
    bool FAbortTaken = false;  // NextArrival has ended a wait for the abort
    quint64 FBlocksLeft = 0;

    std::atomic<bool> FAborted{false};
    std::atomic<bool> FFailed{false};
};
