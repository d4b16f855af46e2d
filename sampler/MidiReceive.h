#pragma once
// TMidiReceive: the Sample Dump receiver thread. Sends the dump request (request mode), then follows
// the packets the driver's input handler takes, and ends when every word of the header's length has
// arrived, on an abort (then it sends CANCEL, closed loop only), or when the sampler falls silent
// after its header. The input handler shows the progress. Created, started and, at its completion,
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
