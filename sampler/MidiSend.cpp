#include "sampler/MidiSend.h"

#include "engine/WaveSmoother.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/SampleDumpDriver.h"
#include "sampler/SampleDumpSender.h"

#include <QtEndian>

namespace {

// The longest the thread waits without looking at the link again (the sender may want nothing).
constexpr auto LongestWait = std::chrono::seconds(1);

// Fills Samples with the reader's next frames: the first channel of each, or the mean of a linked
// pair rounded toward zero.
void ReadSamples(TWaveSmoother& Reader, std::vector<qint16>& Samples)
{
    const quint32 frameBytes = 2u * Reader.Channels;
    std::size_t got = 0;
    while (got < Samples.size()) {
        const quint32 bytes = Reader.ReadBlock();
        if (bytes < frameBytes)
            break;  // a source that ended early leaves silence, which keeps the promised length
        const char* out = Reader.Output();
        for (quint32 at = 0; at + frameBytes <= bytes && got < Samples.size(); at += frameBytes) {
            const qint16 left = qFromLittleEndian<qint16>(out + at);
            Samples[got++] = frameBytes == 4 ? qint16((left + qFromLittleEndian<qint16>(out + at + 2)) / 2) : left;
        }
    }
}

}  // namespace

void TMidiSend::Execute()
{
    TSampleDumpLink& link = FDriver.FLink;
    TWaveSmoother& reader = *FDriver.FReader;
    TSampleDumpSender::TSettings settings;
    settings.Channel = link.Channel;
    settings.OpenLoop = link.OpenLoop;
    settings.SampleNumber = FDriver.FSend.SampleNumber;
    settings.Rate = FDriver.FSend.SampleRate;
    settings.Frames = reader.GetOutputLength() / (2u * reader.Channels);
    settings.Latency = link.Output->Latency();
    settings.HeaderTimeout = FDriver.HeaderTimeout;
    settings.PacketReplyTime = FDriver.PacketReplyTime;
    settings.SilenceLimit = FDriver.SilenceLimit;
    settings.LastAnswerLimit = FDriver.LastAnswerLimit;
    settings.HoldLimit = FDriver.HoldLimit;
    TSampleDumpSender sender(settings, [&reader](quint32, std::vector<qint16>& Samples) { ReadSamples(reader, Samples); });

    link.ClearArrivals();
    sender.Start(TClock::now());
    Carry(sender);
    quint64 seen = 0;  // the input's messages up to the last one taken
    quint64 gone = 0;  // blocks the output reported gone
    while (!sender.Ended()) {
        const TSampleDumpSender::TArm arm = sender.Arm();
        const bool armed = arm.Packet && link.QuickAnswers
                           && link.Answers.ArmPacket(seen, arm.Trigger, arm.Packet->data(), arm.Packet->size());
        link.AwaitSenderEvent(gone, std::min(sender.WakeAt(), TClock::now() + LongestWait));
        if (armed && link.Answers.Disarm())
            sender.ArmedPacketWent(TClock::now());
        if (link.Aborted()) {
            sender.Abort(TClock::now());
            Carry(sender);
            break;
        }
        TSampleDumpLink::TArrival arrival;
        while (!sender.Ended() && link.NextArrival(arrival, TClock::time_point{})) {
            seen = arrival.Ordinal + 1;
            const sds::TMessage& message = arrival.Bytes;
            // The progress as the ACK found it, every fifth packet.
            if (sds::SubIdOf(message.data(), message.size(), link.Channel) == sds::Ack
                && sds::IsHandshake(message.data(), message.size()) && message[4] % 5 == 0)
                link.Status(FDriver.SendProgress());
            sender.Take(message.data(), message.size(), TClock::now());
            Carry(sender);
        }
        for (const quint64 left = link.BlocksGone(); gone < left; ++gone)
            sender.BlockLeft(TClock::now());
        if (TClock::now() >= sender.WakeAt())
            sender.Wake(TClock::now());
        Carry(sender);
    }
    if (sender.Failed())
        link.Fail(sender.ErrorText());
    else if (!sender.NoticeText().isEmpty())
        link.Notice(sender.NoticeText());
}

void TMidiSend::Carry(TSampleDumpSender& Sender)
{
    TSampleDumpLink& link = FDriver.FLink;
    for (const sds::TMessage& message : Sender.TakeSends())
        link.Send(message);
    if (const QString status = Sender.TakeStatus(); !status.isEmpty())
        link.Status(status);
    FDriver.FPacketsSent = int(Sender.PacketsDone());
}
