#pragma once
// TMidiSend: the Sample Dump sender thread. Sends the header and the data packets of the segment
// the driver's segment reader has begun, each after the one before was answered (a handshake in
// closed loop, the output-done notice in open loop), sends a packet again when asked, and sends
// CANCEL when the transfer was aborted. Created, started and, at its completion, ended by TSDSDriver.

#include "platform/threads/Thread.h"
#include "sampler/SampleDumpMessages.h"

class TSDSDriver;

class TMidiSend : public plat::TThread {
public:
    explicit TMidiSend(TSDSDriver& Driver) : FDriver(Driver) {}

protected:
    void Execute() override;

private:
    // Sends Message until it is answered; false when the transfer was aborted or failed meanwhile.
    bool SendAndAwait(const sds::TMessage& Message, int Packet);

    TSDSDriver& FDriver;
};
