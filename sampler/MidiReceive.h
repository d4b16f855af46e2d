#pragma once
// TMidiReceive: the Sample Dump receiver thread. Sends the dump request (request mode), then follows
// the dump the driver's input handler takes, and ends when every word of the header's length has
// arrived, or on an abort or failure.
//
// Silences are counted from the sampler's last message of any kind. While the header is awaited the
// request goes again every second. During the dump, a sampler that is silent for the driver's
// AnswerRepeat gets our last answer again: it may wait long for each answer, and our answer or its
// packet may have been lost (a lost packet then shows as a gap, and is asked for by the handler). A
// dump that falls silent for ReplyTimeout (2 s more before the first packet, which a sender that did
// not hear our ACK of its header sends only after waiting that long) fails with a text that says what
// the sampler did instead, unless only its last packet is missing (the sampler may have taken our
// answer to the packet before for the answer to the last one): the dump is then requested again. A
// sampler that goes on sending without bringing the dump on fails the receive after ProgressLimit
// (HoldLimit while it holds the dump with WAITs). Our silences are otherwise never filled with new
// handshakes: a NAK of a packet the sender has not sent, or an ACK of one, would lead it astray.
//
// When the handler finds a packet that the dump in progress will not bring (SampleDumpLink.h), the
// thread cancels the dump and requests it again, MaxDumpRequests times at most, in request mode and
// also for a dump the user started (by the number its header gave). A receive that ends while the
// sampler is sending (failed, aborted, or whole before the dump's end) sends CANCEL (closed loop
// only), and again whenever the sampler goes on sending, until it has been quiet for longer than a
// sampler waits for an answer. The input handler shows the progress. Created, started and, at its
// completion, ended by TSDSDriver.

#include "platform/threads/Thread.h"

class TSDSDriver;

class TMidiReceive : public plat::TThread {
public:
    explicit TMidiReceive(TSDSDriver& Driver) : FDriver(Driver) {}

protected:
    void Execute() override;

private:
    // Cancels the dump in progress and requests it again; false when that was done often enough.
    bool RequestAgain(int Missing);
    // Sends CANCEL, and again while the sampler goes on sending.
    void Cancel();

    TSDSDriver& FDriver;
    int FRequestsAgain = 0;
};
