/*
 * Runs the Sample Dump receive on its own thread. A loop hands each queued input message, or a
 * timer wake, to the receiver's decisions, then carries them out: packets written into the store,
 * messages sent, status shown and the quick-answer arm renewed. At the end it stops the answers,
 * passes a failure to the link and keeps whole, rate and words for the driver.
 */
#include "sampler/MidiReceive.h"

#include "engine/FileAndMemoryStream.h"
#include "sampler/SampleDumpLink.h"
#include "sampler/StatusPanel.h"

#include <QtEndian>

namespace {

using TClock = std::chrono::steady_clock;


}  // namespace

void TMidiReceive::Execute()
{
    TSampleDumpReceiver receiver(FSettings);
    quint64 seen = 0;  // the input's messages handed to the receive so far
    receiver.Start(TClock::now());
    CarryOut(receiver, seen);
    bool abortTaken = false;
    while (!receiver.Ended()) {
        TSampleDumpLink::TArrival arrival;
        const bool arrived = FLink.NextArrival(arrival, receiver.WakeAt());
        const TClock::time_point now = TClock::now();
        // The abort is handed to the receiver once only, however many more turns the loop takes
        // before it ends.
        if (FLink.Aborted() && !abortTaken) {
            abortTaken = true;
            receiver.Abort(now);
        }
        if (arrived) {
            seen = arrival.Ordinal + 1;
            receiver.Take(arrival.Bytes.data(), arrival.Bytes.size(), arrival.Answered, now);
        } else if (now >= receiver.WakeAt()) {
            receiver.Wake(now);
        }
        CarryOut(receiver, seen);
    }
    FLink.Answers.Stop();
    if (receiver.Failed())
        FLink.Fail(receiver.ErrorText());
    // Whole only when the receiver says so and the link has not failed, which includes a store
    // write that failed in CarryOut.
    FWhole = receiver.Whole() && !FLink.Failed();
    FRate = receiver.Rate();
    FWords = receiver.Words();
    FLink.Status(InactiveText);
}

void TMidiReceive::CarryOut(TSampleDumpReceiver& Receiver, quint64 Seen)
{
    // The packets are in the store before any answer to them goes.
    for (const TSampleDumpReceiver::TKept& kept : Receiver.TakeKept()) {
        if (FLink.Failed())
            break;
        try {
            if (kept.Resize) {
                FStore.SetSize(qint64(2) * kept.Words);
                continue;
            }
            QByteArray data(qsizetype(2 * kept.Samples.size()), '\0');
            for (std::size_t i = 0; i < kept.Samples.size(); ++i)
                qToLittleEndian<qint16>(kept.Samples[i], data.data() + 2 * i);
            // Each packet lands at its index times SamplesPerPacket samples, two bytes each, so
            // its place does not depend on the packets written before it.
            FStore.Seek(qint64(2) * kept.Index * sds::SamplesPerPacket, plat::soFromBeginning);
            FStore.WriteBuffer(data.constData(), qint32(data.size()));
        } catch (...) {
            FLink.Fail(QString::fromLatin1(TSampleDumpLink::PortsText));
        }
    }
    for (const sds::TMessage& message : Receiver.TakeSends())
        FLink.Send(message);
    if (const QString status = Receiver.TakeStatus(); !status.isEmpty())
        FLink.Status(status);
    if (FLink.QuickAnswers) {
        const TSampleDumpReceiver::TArm arm = Receiver.Arm();
        FLink.Answers.ArmAcknowledge(Seen, arm.Next, arm.Count);
    }
}
