#include "sampler/MidiSend.h"

#include "engine/WaveSmoother.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/SampleDumpDriver.h"

#include <QtEndian>

#include <array>

namespace {

// Packets kept for a NAK that names one sent earlier: fewer than 128, so that a packet number names
// one of them only.
constexpr std::size_t KeptPackets = 120;

QString Refused(const QString& What, int Count)
{
    return QStringLiteral("The sampler refused %1 %2 times!").arg(What).arg(Count);
}

}  // namespace

void TMidiSend::Execute()
{
    TSampleDumpLink& link = FDriver.FLink;
    TWaveSmoother& reader = *FDriver.FReader;
    FFrames = reader.GetOutputLength() / (2u * reader.Channels);
    FPackets = (FFrames + sds::SamplesPerPacket - 1) / sds::SamplesPerPacket;
    FOpenLoop = link.OpenLoop;
    link.ClearReplies();
    if (SendHeader(sds::BuildHeader(link.Channel, FDriver.FSend.SampleNumber, FDriver.FSend.SampleRate, FFrames)))
        SendPackets();
    Disarm();
    if (link.Aborted())
        link.Send(sds::BuildHandshake(sds::Cancel, link.Channel, FNumber));
}

bool TMidiSend::SendHeader(const sds::TMessage& Header)
{
    TSampleDumpLink& link = FDriver.FLink;
    if (FOpenLoop)
        return SendUnanswered(Header);
    if (!link.Send(Header))
        return false;
    int sent = 1;  // copies of the header sent
    int naks = 0;
    THold hold;
    TClock::time_point deadline = TClock::now() + FDriver.HeaderTimeout;
    // A header lost on the way goes again a few times within the wait: a sampler that never got it
    // would ignore the packets.
    const auto repeat = FDriver.HeaderTimeout / 4;
    TClock::time_point again = TClock::now() + repeat;
    for (;;) {
        TSampleDumpLink::TReply reply;
        if (link.NextReply(reply, hold.Held ? deadline : std::min(deadline, again))) {
            FSeen = reply.Ordinal + 1;
        } else {
            if (link.Aborted())
                return false;
            if (hold.Held) {
                const int resends = hold.Resends;
                if (!HoldOn(hold, Header, nullptr, deadline))
                    return false;
                sent += hold.Resends - resends;
                continue;
            }
            if (TClock::now() < deadline) {
                if (!link.Send(Header))
                    return false;
                ++sent;
                again = TClock::now() + repeat;
                continue;
            }
            FHeaderAcksOwed = sent - naks;
            // The sampler listens without handshakes: the packets go as the port takes them.
            link.Status(QStringLiteral("No answer to the dump header: sending open loop"));
            FOpenLoop = true;
            return true;
        }
        if (reply.Kind == sds::Ack) {
            FHeaderAcksOwed = sent - naks - 1;
            return true;
        }
        if (reply.Kind == sds::Nak) {
            if (++naks > TSDSDriver::MaxNaks) {
                link.Fail(Refused(QStringLiteral("the dump header"), naks - 1));
                return false;
            }
            if (!link.Send(Header))
                return false;
            ++sent;
            hold = {};
            deadline = TClock::now() + FDriver.HeaderTimeout;
        } else {
            deadline = Waited(hold);
        }
    }
}

TSampleDumpLink::TClock::time_point TMidiSend::Waited(THold& Hold) const
{
    const TClock::time_point now = TClock::now();
    if (!Hold.Held)
        Hold = {true, now, 0};
    return std::min(Hold.Since + FDriver.HoldLimit, now + FDriver.SilenceLimit);
}

bool TMidiSend::HoldOn(THold& Hold, const sds::TMessage& Message, const sds::TMessage* After,
                       TClock::time_point& Deadline)
{
    TSampleDumpLink& link = FDriver.FLink;
    const TClock::time_point now = TClock::now();
    if (now - Hold.Since >= FDriver.HoldLimit) {
        link.Fail(TSDSDriver::HeldTooLongText);
        return false;
    }
    if (Hold.Resends < TSDSDriver::PacketTries) {
        const sds::TMessage& again = Hold.Resends % 2 == 1 && After ? *After : Message;
        ++Hold.Resends;
        if (!link.Send(again))
            return false;
    }
    Deadline = std::min(Hold.Since + FDriver.HoldLimit, now + FDriver.SilenceLimit);
    return true;
}

bool TMidiSend::SendPackets()
{
    TSampleDumpLink& link = FDriver.FLink;
    quint32 next = 0;
    int tries = 0;             // times packet `next` has gone without an answer
    quint32 scans = 0;         // returns to the first packet not acknowledged, since it changed
    qint64 acknowledged = -1;  // the newest packet the sampler has acknowledged
    int naks = 0;              // NAKs since the sampler last acknowledged a new packet
    int wrongAcks = 0;         // ACKs of no packet newer than the newest acknowledged, since then
    quint8 wrongNumber = 0;
    // When the sampler last acknowledged a new packet, asked for one again or held the dump.
    TClock::time_point answered = TClock::now();
    // An ACK also confirms the packets before the one it names: a receiver takes them in order.
    const auto progress = [&](qint64 Index) {
        if (Index <= acknowledged)
            return false;
        acknowledged = Index;
        answered = TClock::now();
        naks = 0;
        scans = 0;
        wrongAcks = 0;
        FDriver.FPacketsSent = int(Index + 1);
        return true;
    };
    // A NAK goes back to the packet it names; false when it names none we sent, or one the sampler
    // has acknowledged (a late NAK).
    const auto goBack = [&](quint8 Number, quint32 Newest) {
        const qint64 named = KeptPacket(Number, Newest);
        if (named <= acknowledged)
            return false;
        if (++naks > TSDSDriver::MaxNaks) {
            link.Fail(Refused(QStringLiteral("packet %1").arg(Number), naks - 1));
            return true;
        }
        link.Status(QStringLiteral("Resending packet ") + QString::number(Number));
        next = quint32(named);
        tries = 0;
        answered = TClock::now();
        return true;
    };
    const auto silenceText = [&] {
        return wrongAcks > 0 ? QStringLiteral("The sampler's answers name packet %1, not the packets sent!").arg(wrongNumber)
                             : QString::fromLatin1(TSDSDriver::NoAnswerText);
    };

    while (next < FPackets) {
        if (link.Aborted())
            return false;
        const sds::TMessage& message = Packet(next);
        const quint32 sent = next;
        FNumber = message[4];
        if (FWent >= 0 && FWent < qint64(sent))
            FWent = -1;
        if (FOpenLoop) {
            if (!SendUnanswered(message))
                return false;
            FSent = std::max(FSent, sent);
            ++next;
            FDriver.FPacketsSent = int(next);
            // A sampler whose answer to the header came late answers the packets: the handshakes
            // resume. A NAK sends the packet it names again.
            TSampleDumpLink::TReply reply;
            while (link.NextReply(reply, TClock::now())) {
                FSeen = reply.Ordinal + 1;
                FOpenLoop = link.OpenLoop;
                if (HeaderAnswer(reply, acknowledged))
                    continue;
                if (reply.Kind == sds::Ack)
                    progress(KeptPacket(reply.Packet, sent));
                if (reply.Kind == sds::Nak && goBack(reply.Packet, sent))
                    break;
            }
            continue;
        }
        if (FWent == qint64(sent))
            FWent = -1;  // it went in the cycle that brought the ACK of the packet before it
        else if (!link.Send(message))
            return false;
        FSent = std::max(FSent, sent);
        ++tries;
        THold hold;
        TClock::time_point deadline = ReplyDeadline(message);
        for (;;) {
            ArmNext(sent);
            TSampleDumpLink::TReply reply;
            const bool replied = link.NextReply(reply, deadline);
            Disarm();
            if (replied) {
                FSeen = reply.Ordinal + 1;
                if (HeaderAnswer(reply, acknowledged))
                    continue;
                // Answers are counted back from the newest packet sent: one sent before a packet
                // went again may be answered now.
                if (reply.Kind == sds::Ack) {
                    if (!progress(KeptPacket(reply.Packet, Newest()))) {
                        ++wrongAcks;
                        wrongNumber = reply.Packet;
                    }
                    if (acknowledged >= qint64(sent)) {
                        next = quint32(acknowledged + 1);
                        tries = 0;
                        break;
                    }
                    continue;  // a late ACK: this packet still waits for its own
                }
                if (reply.Kind == sds::Nak) {
                    if (goBack(reply.Packet, Newest()))
                        break;
                    continue;
                }
                deadline = Waited(hold);  // WAIT: until the next message
                answered = TClock::now();
                continue;
            }
            if (link.Aborted())
                return false;
            if (hold.Held) {
                // A sampler that took the packet held may ignore copies of it: every other time the
                // packet after it goes.
                const sds::TMessage* after = hold.Resends % 2 == 1 && sent + 1 < FPackets ? &Packet(sent + 1) : nullptr;
                if (!HoldOn(hold, message, after, deadline))
                    return false;
                if (after)  // it goes now, or went the first time it was given
                    FSent = std::max(FSent, sent + 1);
                continue;
            }
            // Only the last packet is unanswered: it goes again on each time-out until the silence
            // limit, as long as the sampler may take for any answer (it may store the sound first).
            // Then the send is done, unconfirmed.
            const bool lastOnly = acknowledged + 2 == qint64(FPackets);
            if (TClock::now() - answered >= FDriver.SilenceLimit) {
                if (lastOnly) {
                    next = FPackets;
                    break;
                }
                link.Fail(silenceText());
                return false;
            }
            if (lastOnly)
                break;
            // No answer in time: the packet goes again, PacketTries times in all. Then the next one
            // goes, up to ScanPackets from the first one not acknowledged (one more each time round),
            // since a receiver may have taken packets whose ACKs were lost and ignore copies of them;
            // after those the first one not acknowledged goes again, since a receiver that missed it
            // may ignore the packets after it.
            if (tries < TSDSDriver::PacketTries)
                break;
            tries = 0;
            // An ACK of packet 0 may be the header's delivered twice (a sound server that misses
            // cycles does that): until a later packet is acknowledged, packet 0 goes again too.
            const quint32 first = acknowledged == 0 ? 0 : quint32(acknowledged + 1);
            if (next + 1 < std::min(FPackets, first + TSDSDriver::ScanPackets + scans)) {
                ++next;
            } else {
                next = first;
                ++scans;
            }
            break;
        }
    }
    if (link.Aborted())
        return false;

    // Every packet has gone. The send is complete when the sampler acknowledged the last one. A
    // sampler that acknowledged every packet but the last and then stayed silent may have lost
    // nothing but that ACK (one that has everything does not answer repeats), but it may also have
    // stopped: the send is done, unconfirmed. Unanswered packets before it fail the send, unless the
    // sampler never took part in the handshakes (open loop).
    const qint64 last = qint64(FPackets) - 1;
    if (acknowledged == last)
        return true;
    if (!FOpenLoop && acknowledged < last - 1) {
        link.Fail(silenceText());
        return false;
    }
    link.Notice(acknowledged < 0 ? QString::fromLatin1(TSDSDriver::NeverAnsweredText)
                                 : QStringLiteral("The sampler confirmed %1 of %2 packets: the send is unconfirmed!")
                                       .arg(acknowledged + 1)
                                       .arg(FPackets));
    return true;
}

bool TMidiSend::HeaderAnswer(const TSampleDumpLink::TReply& Reply, qint64 Acknowledged)
{
    if (Reply.Kind != sds::Ack || Reply.Packet != 0 || Acknowledged >= 0 || FHeaderAcksOwed <= 0)
        return false;
    --FHeaderAcksOwed;
    return true;
}

// An ACK of packet 0 that HeaderAnswer would take answers no packet: the packet after it is not armed
// on one while the sampler owes such ACKs.
void TMidiSend::ArmNext(quint32 Sent)
{
    TSampleDumpLink& link = FDriver.FLink;
    if (!link.QuickAnswers || FOpenLoop || FArmed >= 0 || Sent + 1 >= FPackets || FWent == qint64(Sent) + 1
        || ((Sent & 0x7F) == 0 && FHeaderAcksOwed > 0))
        return;
    const sds::TMessage& packet = Packet(Sent + 1);
    if (link.Answers.ArmPacket(FSeen, quint8(Sent & 0x7F), packet.data(), packet.size()))
        FArmed = qint64(Sent) + 1;
}

void TMidiSend::Disarm()
{
    if (FArmed >= 0 && FDriver.FLink.Answers.Disarm()) {
        FWent = FArmed;
        FSent = std::max(FSent, quint32(FArmed));
    }
    FArmed = -1;
}

const sds::TMessage& TMidiSend::Packet(quint32 Index)
{
    if (Index < FKeptFrom + FKept.size())
        return FKept[Index - FKeptFrom];
    // The next packet: its frames come from the reader.
    TWaveSmoother& reader = *FDriver.FReader;
    const quint32 frameBytes = 2u * reader.Channels;
    const quint32 count = std::min<quint32>(sds::SamplesPerPacket, FFrames - Index * sds::SamplesPerPacket);
    std::array<qint16, sds::SamplesPerPacket> samples{};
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
    // A source that ended early leaves silence (zeros), which keeps the promised length.
    FKept.push_back(sds::BuildPacket(FDriver.FLink.Channel, quint8(Index & 0x7F), samples.data(), int(count)));
    if (FKept.size() > KeptPackets) {
        FKept.pop_front();
        ++FKeptFrom;
    }
    return FKept.back();
}

qint64 TMidiSend::KeptPacket(quint8 Number, quint32 Newest) const
{
    const quint32 newest = std::min<quint32>(Newest, FKeptFrom + quint32(FKept.size()) - 1);
    if (FKept.empty() || newest < FKeptFrom)
        return -1;
    const quint32 back = (newest - Number) & 0x7F;  // how far before the newest a packet so numbered is
    if (back > newest - FKeptFrom)
        return -1;
    return qint64(newest - back);
}

bool TMidiSend::SendUnanswered(const sds::TMessage& Message)
{
    TSampleDumpLink& link = FDriver.FLink;
    if (!link.Send(Message))
        return false;
    // The output reports each block when a wire would have carried it; a notice that never comes
    // holds the send no longer than a second beyond that.
    link.AwaitBlocksLeft(TClock::now() + TMidiOutput::WireTime(Message.size()) + std::chrono::seconds(1));
    return !link.Aborted();
}

TSampleDumpLink::TClock::time_point TMidiSend::ReplyDeadline(const sds::TMessage& Message) const
{
    const TMidiOutput* output = FDriver.FLink.Output;
    return TClock::now() + TMidiOutput::WireTime(Message.size()) + output->Latency() + FDriver.PacketReplyTime;
}
