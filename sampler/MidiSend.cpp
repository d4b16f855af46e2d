#include "sampler/MidiSend.h"

#include "engine/WaveSmoother.h"
#include "sampler/SampleDumpDriver.h"

#include <QtEndian>

#include <array>

void TMidiSend::Execute()
{
    TSampleDumpLink& link = FDriver.FLink;
    TWaveSmoother& reader = *FDriver.FReader;
    const quint32 frameBytes = 2u * reader.Channels;
    const quint32 frames = reader.GetOutputLength() / frameBytes;
    quint8 packet = 0;

    if (SendAndAwait(sds::BuildHeader(link.Channel, FDriver.FSend.SampleNumber, FDriver.FSend.SampleRate, frames), -1)) {
        std::array<qint16, sds::SamplesPerPacket> samples{};
        for (quint32 sent = 0; sent < frames && !link.Aborted();) {
            const quint32 count = std::min<quint32>(sds::SamplesPerPacket, frames - sent);
            quint32 got = 0;
            while (got < count) {
                const quint32 bytes = reader.ReadBlock();
                if (bytes < frameBytes)
                    break;
                const char* out = reader.Output();
                for (quint32 at = 0; at + frameBytes <= bytes && got < count; at += frameBytes) {
                    const qint16 left = qFromLittleEndian<qint16>(out + at);
                    samples[got++] = frameBytes == 4 ? qint16((left + qFromLittleEndian<qint16>(out + at + 2)) / 2) : left;
                }
            }
            for (quint32 i = got; i < count; ++i)
                samples[i] = 0;  // the source ended early: silence keeps the promised length
            const sds::TMessage message = sds::BuildPacket(link.Channel, packet, samples.data(), int(count));
            if (!SendAndAwait(message, packet))
                break;
            packet = quint8((packet + 1) & 0x7F);
            sent += count;
            ++FDriver.FPacketsSent;
        }
    }
    if (link.Aborted())
        link.Send(sds::BuildHandshake(sds::Cancel, link.Channel, packet));
}

bool TMidiSend::SendAndAwait(const sds::TMessage& Message, int Packet)
{
    TSampleDumpLink& link = FDriver.FLink;
    for (;;) {
        link.ExpectReply(link.OpenLoop ? -1 : Packet);
        if (!link.Send(Message))
            return false;
        switch (link.AwaitReply(FDriver.ReplyTimeout)) {
        case TSampleDumpLink::TReply::Ack:
            return true;
        case TSampleDumpLink::TReply::Resend:
            link.Status(QStringLiteral("Resending packet ") + QString::number(Packet < 0 ? 0 : Packet));
            continue;
        case TSampleDumpLink::TReply::None:
            if (!link.Aborted())
                link.Fail(QStringLiteral("No answer from the sampler!"));
            return false;
        }
    }
}
