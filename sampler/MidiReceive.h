#pragma once
// TMidiReceive: the Sample Dump receiver thread. Sends the dump request (request mode), then follows
// the packets the driver's input handler takes, and ends when every word of the header's length has
// arrived, on an abort (then it sends CANCEL, closed loop only), or when the sampler stays silent for
// the driver's ReplyTimeout after a request or during a dump (with a text that says what it did
// instead). While it is silent, the request goes again every second until the header comes, and
// in closed loop the packet expected is asked for again every PromptInterval (a standard sender
// resends a packet a NAK names). The input handler shows the progress. Created, started and, at its completion,
// ended by TSDSDriver.

#include "platform/threads/Thread.h"

class TSDSDriver;

class TMidiReceive : public plat::TThread {
public:
    explicit TMidiReceive(TSDSDriver& Driver) : FDriver(Driver) {}

protected:
    void Execute() override;

private:
    TSDSDriver& FDriver;
};
