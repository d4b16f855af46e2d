#pragma once
// TMidiReceive: the Sample Dump receiver thread. Sends the dump request (request mode), then follows
// the packets the driver's input handler takes, and ends when every word of the header's length has
// arrived, on an abort (then it sends CANCEL, closed loop only), or when the sampler stays silent for
// the driver's ReplyTimeout after a request or during a dump (with a text that says what it did
// instead; 2 s more before the first packet, which a sender that did not hear our ACK of its header
// sends only after waiting that long). While the header is awaited the request goes again every
// second. Silences are never filled with handshakes of our own: a NAK of a packet the sender has not
// sent, or a second ACK, would lead it astray. When the handler finds
// a packet that the dump in progress will not bring (SampleDumpLink.h), the thread cancels the dump
// and requests it again, MaxDumpRequests times at most, in request mode and also for a dump the user
// started (by the number its header gave). The input handler shows the progress. Created, started
// and, at its completion, ended by TSDSDriver.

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

    TSDSDriver& FDriver;
    int FRequestsAgain = 0;
};
