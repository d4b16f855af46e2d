#pragma once
// TMidiReceive: the Sample Dump receiver thread. It carries the receive's messages and bytes: what the
// driver's input handler queued goes to the receive's decisions (SampleDumpReceiver.h) with the time,
// and what they answer goes out: the messages to the output, the packets kept into the receive
// stream, the status text to the panel, the arm to the input's process cycle. It ends when the
// decisions have, and leaves what the receive brought for the driver's completion. The user's abort
// (or a failure of the link) is handed on once, which cancels the sampler. Created, started and, at
// its completion, ended by TSDSDriver.

#include "platform/threads/Thread.h"
#include "sampler/SampleDumpReceiver.h"

class TFileAndMemoryStream;
class TSampleDumpLink;

class TMidiReceive : public plat::TThread {
public:
    TMidiReceive(TSampleDumpLink& Link, TFileAndMemoryStream& Store, const TSampleDumpReceiver::TSettings& Settings)
        : FLink(Link), FStore(Store), FSettings(Settings)
    {
    }

    // After the thread has ended: the sample arrived whole into the store, at Rate, Words long.
    bool Whole() const { return FWhole; }
    quint32 Rate() const { return FRate; }
    quint32 Words() const { return FWords; }

protected:
    void Execute() override;

private:
    // Carries out what the receive decided after its last call.
    void CarryOut(TSampleDumpReceiver& Receiver, quint64 Seen);

    TSampleDumpLink& FLink;
    TFileAndMemoryStream& FStore;
    const TSampleDumpReceiver::TSettings FSettings;
    bool FWhole = false;
    quint32 FRate = 0;
    quint32 FWords = 0;
};
