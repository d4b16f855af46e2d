#pragma once
// TMidiSend: the Sample Dump sender thread. It carries one send's messages between the ports and the
// send's decision object (SampleDumpSender.h, where the handshakes are): it builds that object from
// the driver's settings, the profile and the output port, reads the packets' samples from the
// driver's segment reader, hands it the sampler's handshakes as the driver's input handler queues
// them, the blocks the output reports gone and the times it wants to be woken, and sends, shows and
// arms the input's process cycle as it answers. Created, started and, at its completion, ended by
// TSDSDriver; the result goes to the driver's link (its failure text or notice) and its progress to
// the driver's packet count.

#include "platform/threads/Thread.h"
#include "sampler/SampleDumpLink.h"

class TSDSDriver;
class TSampleDumpSender;

class TMidiSend : public plat::TThread {
public:
    explicit TMidiSend(TSDSDriver& Driver) : FDriver(Driver) {}

protected:
    void Execute() override;

private:
    using TClock = TSampleDumpLink::TClock;

    // Sends what the sender has to send and shows its status; notes its progress.
    void Carry(TSampleDumpSender& Sender);

    TSDSDriver& FDriver;
};
