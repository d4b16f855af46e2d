#include "sampler/SampleDumpSender.h"

#include "sampler/StatusPanel.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Packets kept for a NAK that names one sent earlier: fewer than 128, so that a packet number names
// one of them only.
constexpr std::size_t KeptPackets = 120;
// Answer times the time-out follows, the latest ones.
constexpr std::size_t AnswerTimesKept = 16;
// How far past the last packet confirmed an answer may name one: half the 128 packet numbers. A
// sampler that takes packets in order and answers copies of those it holds takes a packet for a copy
// only when its number lies less than that far behind the one it expects.
constexpr qint64 AnswerReach = 64;
// The first interval between copies of the last packet beyond the first time-out; it doubles.
constexpr auto LastRepeat = 500ms;
// A message's time on the 31,250-baud wire.
constexpr auto WirePerByte = 320us;
// Open loop: a port that never reports a message gone holds the send no longer than this beyond it.
constexpr auto BlockNoticeLimit = 1s;

std::chrono::microseconds WireTime(std::size_t Bytes)
{
    return WirePerByte * qint64(Bytes);
}

QString Refused(const QString& What, int Count)
{
    return QStringLiteral("The sampler refused %1 %2 times!").arg(What).arg(Count);
}

}  // namespace

TSampleDumpSender::TSampleDumpSender(const TSettings& Settings, TSource Source)
    : FSettings(Settings), FSource(std::move(Source))
{
    FPackets = (FSettings.Frames + sds::SamplesPerPacket - 1) / sds::SamplesPerPacket;
    FOpenLoop = FSettings.OpenLoop;
}

void TSampleDumpSender::Start(TTime Now)
{
    FHeader = sds::BuildHeader(FSettings.Channel, FSettings.SampleNumber, FSettings.Rate, FSettings.Frames);
    Send(FHeader);
    FAnswered = Now;
    FProgressAt = Now;
    if (FOpenLoop) {
        FPhase = TPhase::Packets;
        FBlockDeadline = Now + WireTime(FHeader.size()) + BlockNoticeLimit;
        return;
    }
    FHeaderSent = 1;
    FHeaderLastAt = Now;
    FHeaderSentLast = 1;
    FHeaderAnswersBy = Now + FSettings.HeaderTimeout;
    FHeaderDeadline = Now + FSettings.HeaderTimeout;
    FHeaderAgain = Now + FSettings.HeaderTimeout / 4;
}

void TSampleDumpSender::Take(const quint8* Bytes, std::size_t Length, TTime Now)
{
    if (FPhase == TPhase::Ended)
        return;
    // A send chosen open loop does not listen.
    if (!FSettings.OpenLoop)
        TakeAnswer(Bytes, Length, Now);
    CatchUp(Now);
}

void TSampleDumpSender::TakeAnswer(const quint8* Bytes, std::size_t Length, TTime Now)
{
    const quint8 kind = sds::SubIdOf(Bytes, Length, FSettings.Channel);
    if (kind == 0 || !sds::IsHandshake(Bytes, Length))
        return;
    const quint8 number = Bytes[4] & 0x7F;
    if (const std::optional<quint8> skip = std::exchange(FSkipAck, std::nullopt);
        skip && kind == sds::Ack && number == *skip) {
        PrepareArm();  // the copy of the ACK that fired the armed packet: the next one may be armed
        return;
    }
    if (kind == sds::Cancel)
        Fail(QString::fromLatin1(sds::CancelledText));
    else if (kind == sds::Ack || kind == sds::Nak || kind == sds::Wait)
        FPhase == TPhase::Header ? TakeHeaderAnswer(kind, number, Now) : TakePacketAnswer(kind, number, Now);
    PrepareArm();
}

void TSampleDumpSender::BlockLeft(TTime Now)
{
    ++FLeft;
    if (FPhase == TPhase::Packets && FOpenLoop)
        OpenLoopOn(Now);
    PrepareArm();
    CatchUp(Now);
}

void TSampleDumpSender::ArmedPacketWent(TTime Now)
{
    const TArm arm = FArm;
    if (!arm.Packet || FPhase != TPhase::Packets)
        return;
    FHold = {};
    // The ACK came first and the packet went on it: the ACK is read against the packets sent before
    // it. It names a packet before the armed one, never the last, so the send goes on.
    Acknowledged(arm.Trigger, Now);
    NotePacketSent(arm.Index, Now);
    FSkipAck = arm.Trigger;
    Pump(Now);
    PrepareArm();
    CatchUp(Now);
}

void TSampleDumpSender::Wake(TTime Now)
{
    if (FPhase != TPhase::Ended && Now >= FProgressAt + StallLimit()) {
        Fail(QString::fromLatin1(StalledText));
        return;
    }
    switch (FPhase) {
    case TPhase::Ended:
        return;
    case TPhase::Header:
        if (FHold.Held) {
            if (Now >= FHold.Until)
                HoldOn(Now);
        } else if (Now >= HeaderDeadline() && FHeaderNaks > 0) {
            Fail(QString::fromLatin1(sds::NoAnswerText));
        } else if (Now >= HeaderDeadline()) {
            // The sampler listens without handshakes: the packets go as the port takes them.
            FHeaderAcksOwed = FHeaderSent - FHeaderRefused;
            FStatus = QStringLiteral("No answer to the dump header: sending open loop");
            FOpenLoop = true;
            FPhase = TPhase::Packets;
            FAnswered = Now;
            FBlockDeadline = Now + WireTime(FHeader.size()) + BlockNoticeLimit;
            OpenLoopOn(Now);
        } else if (Now >= FHeaderAgain) {
            // A header lost on the way goes again within the wait: a sampler that never got it would
            // ignore the packets.
            SendHeaderAgain(Now);
            FHeaderAgain = Now + FSettings.HeaderTimeout / 4;
        }
        break;
    case TPhase::Packets:
        if (FOpenLoop) {
            OpenLoopOn(Now);
        } else if (FHold.Held) {
            if (Now >= FHold.Until)
                HoldOn(Now);
        } else if (HoldsPacket0()) {
            if (Now >= FHeaderAnswersBy) {
                FHeaderAcksOwed = 0;
                Heard(Now);
                Pump(Now);
            }
        } else if (Now >= SilenceAt()) {
            if (LastGone())
                Finish();
            else
                Fail(SilenceText());
        } else if (Now >= TimeoutAt()) {
            TimedOut(Now);
        }
        break;
    }
    PrepareArm();
}

void TSampleDumpSender::Abort(TTime)
{
    if (FPhase == TPhase::Ended)
        return;
    Fail(OperationAbortedText);
}

std::vector<sds::TMessage> TSampleDumpSender::TakeSends()
{
    return std::exchange(FSends, {});
}

QString TSampleDumpSender::TakeStatus()
{
    return std::exchange(FStatus, {});
}

TSampleDumpSender::TArm TSampleDumpSender::Arm() const
{
    return FArm;
}

TSampleDumpSender::TTime TSampleDumpSender::WakeAt() const
{
    const TTime stalled = FProgressAt + StallLimit();
    switch (FPhase) {
    case TPhase::Header:
        return std::min(stalled, FHold.Held ? FHold.Until : std::min(HeaderDeadline(), FHeaderAgain));
    case TPhase::Packets:
        if (FOpenLoop)
            return std::min(stalled, FBlockDeadline);
        if (FHold.Held)
            return std::min(stalled, FHold.Until);
        if (HoldsPacket0())
            return std::min(stalled, FHeaderAnswersBy);
        return std::min({stalled, TimeoutAt(), SilenceAt()});
    case TPhase::Ended:
        break;
    }
    return TTime::max();
}

TSampleDumpSender::TDuration TSampleDumpSender::StallLimit() const
{
    return std::max(FSettings.HeaderTimeout, FSettings.SilenceLimit + FSettings.LastAnswerLimit) + FSettings.HoldLimit;
}

bool TSampleDumpSender::Ended() const
{
    return FPhase == TPhase::Ended;
}

bool TSampleDumpSender::Complete() const
{
    return Ended() && !Failed() && FAcked + 1 == qint64(FPackets);
}

quint32 TSampleDumpSender::PacketsDone() const
{
    return quint32(std::max(FAcked, FOpenLoop ? FHighest : qint64(-1)) + 1);
}

quint32 TSampleDumpSender::Packets() const
{
    return FPackets;
}

// ---- messages and packets ----

void TSampleDumpSender::Send(sds::TMessage Message)
{
    ++FHandedOut;
    FSends.push_back(std::move(Message));
}

TSampleDumpSender::TKept& TSampleDumpSender::Kept(quint32 Index)
{
    Q_ASSERT(Index >= FKeptFrom && Index < FPackets);
    while (Index >= FKeptFrom + FKept.size()) {
        const quint32 next = FKeptFrom + quint32(FKept.size());
        const quint32 from = next * sds::SamplesPerPacket;
        std::vector<qint16> samples(std::min<quint32>(sds::SamplesPerPacket, FSettings.Frames - from), 0);
        FSource(next, samples);
        FKept.push_back({sds::BuildPacket(FSettings.Channel, quint8(next & 0x7F), samples.data(), int(samples.size()))});
        // Never one that may still be asked for: those lie at most ScanAhead behind the newest.
        if (FKept.size() > KeptPackets) {
            FKept.pop_front();
            ++FKeptFrom;
        }
    }
    return FKept[Index - FKeptFrom];
}

qint64 TSampleDumpSender::PacketOf(quint8 Number) const
{
    const qint64 first = FZeroInDoubt && FAcked == 0 ? 0 : FAcked + 1;
    const qint64 index = first + ((Number - first) & 0x7F);
    return index <= std::min(FHighest, FAcked + AnswerReach) && index >= qint64(FKeptFrom) ? index : -1;
}

void TSampleDumpSender::SendHeaderAgain(TTime Now)
{
    Send(FHeader);
    ++FHeaderSent;
    FHeaderSentLast = Now == FHeaderLastAt ? FHeaderSentLast + 1 : 1;
    FHeaderLastAt = Now;
    FHeaderAnswersBy = Now + FSettings.HeaderTimeout;
}

void TSampleDumpSender::SendPacket(quint32 Index, TTime Now)
{
    Send(Kept(Index).Message);
    NotePacketSent(Index, Now);
}

void TSampleDumpSender::NotePacketSent(quint32 Index, TTime Now)
{
    TKept& packet = Kept(Index);
    ++packet.Sends;
    packet.Order = ++FSendCount;
    packet.SentAt = Now;
    packet.Held = packet.Held || FHold.Held;
    FLastSentAt = Now;
    FFront = std::max(FFront, qint64(Index));
    FHighest = std::max(FHighest, qint64(Index));
    FNumber = quint8(Index & 0x7F);
    if (Index + 1 == FPackets && packet.Sends == 1)
        FLastWentAt = Now;
}

// ---- answers ----

void TSampleDumpSender::TakeHeaderAnswer(quint8 Kind, quint8 Number, TTime Now)
{
    if (Kind == sds::Ack) {
        // Every other copy of the header may still be answered, but those refused.
        FHeaderAcksOwed = FHeaderSent - 1 - FHeaderRefused;
        FHeaderAckAt = Now;
        // A one-packet send has no later packet whose ACK would tell a copy of this ACK from its
        // packet's: the packet waits the standard's answer time for a copy that comes right behind.
        if (FPackets == 1 && FHeaderAcksOwed == 0) {
            FHeaderAcksOwed = 1;
            FHeaderAnswersBy = Now + FSettings.PacketReplyTime;
        }
        FPhase = TPhase::Packets;
        FHold = {};
        FAnswered = Now;
        FProgressAt = Now;
        Pump(Now);
    } else if (Kind == sds::Nak) {
        // A header is answered as packet 0: a NAK naming another packet refuses no copy of it.
        // A copy of a NAK that comes with it refuses no copy of the header sent for that NAK.
        if (Number == 0 && FHeaderRefused < FHeaderSent - (Now == FHeaderLastAt ? FHeaderSentLast : 0))
            ++FHeaderRefused;
        if (++FHeaderNaks > MaxNaks) {
            Fail(Refused(QStringLiteral("the dump header"), FHeaderNaks - 1));
            return;
        }
        SendHeaderAgain(Now);
        FHold = {};
        FHeaderDeadline = Now + FSettings.HeaderTimeout;
        FHeaderAgain = Now + FSettings.HeaderTimeout / 4;
    } else {
        Hold(Now);
    }
}

void TSampleDumpSender::TakePacketAnswer(quint8 Kind, quint8 Number, TTime Now)
{
    // A sampler whose answer to the header came late answers the packets: the handshakes resume, and
    // the wait for its answers starts now.
    if (FOpenLoop) {
        FOpenLoop = false;
        Heard(Now);
    }
    if (Kind == sds::Wait) {
        Hold(Now);
        return;
    }
    // Only an answer that takes the dump on ends a hold: a sampler that repeats an old ACK between
    // WAITs holds the dump all the same.
    if (Kind == sds::Ack ? Acknowledged(Number, Now) : GoBack(Number, Now))
        FHold = {};
    Pump(Now);
}

bool TSampleDumpSender::Acknowledged(quint8 Number, TTime Now)
{
    // The ACK of a copy of the header, still owed before any packet was acknowledged, answers no
    // packet. It may be packet 0's all the same (the copy it would answer was lost): once packet 0 has
    // gone, its wait starts again, so that a copy soon asks a sampler that is listening.
    // A copy of an ACK that comes with it answers no further copy of the header.
    if (FAcked < 0 && Number == 0 && FHeaderAcksOwed > 0 && Now < FHeaderAnswersBy) {
        if (Now != FHeaderAckAt)
            --FHeaderAcksOwed;
        FHeaderAckAt = Now;
        Heard(Now);
        return false;
    }
    const qint64 index = PacketOf(Number);
    if (index == 0 && FAcked == 0 && FZeroInDoubt) {
        // A second ACK of packet 0: the sampler has it. The packets that went before its copy go again.
        FZeroInDoubt = false;
        Rewind();
        return false;
    }
    // A packet already confirmed, one not sent, or one too far ahead to be placed for sure: the
    // sampler may have taken it for a copy of one it holds.
    if (index <= FAcked) {
        ++FWrongAcks;
        FWrongNumber = Number;
        return false;
    }
    const bool wasBehind = FBehind;
    if (index + 1 == FFront) {
        FBehind = ++FBehindInRow >= 2;
    } else if (index == FFront) {
        FBehindInRow = 0;
        FBehind = false;
    }
    // A sampler one packet behind answers a packet when the next arrives: its answer time runs from
    // that one. The time taken from the packet named by the ACK that started the row was none.
    if (FBehind && !wasBehind && FRowTimed)
        FAnswerTimes.pop_back();
    const bool timed = TimeAnswer(Kept(quint32(FBehind && index < FFront ? index + 1 : index)), Now);
    FRowTimed = FBehindInRow == 1 && timed;
    FZeroInDoubt = index == 0;
    FAcked = index;
    FNaks = 0;
    FWrongAcks = 0;
    FProgressAt = Now;
    Heard(Now);
    Rewind();
    if (FAcked + 1 == qint64(FPackets))
        End();
    return true;
}

// Answer times are measured only on packets sent once (an ACK after a copy could answer either) and
// not held by a WAIT (the hold is the sampler's choice, not its pace).
bool TSampleDumpSender::TimeAnswer(const TKept& Packet, TTime Now)
{
    if (Packet.Sends != 1 || Packet.Held)
        return false;
    const auto spent = Now - Packet.SentAt - WireTime(sds::PacketBytes) - FSettings.Latency;
    FAnswerTimes.push_back(std::max(TDuration(0), std::chrono::duration_cast<TDuration>(spent)));
    if (FAnswerTimes.size() > AnswerTimesKept)
        FAnswerTimes.pop_front();
    return true;
}

// The sampler answered: the silence counts from now, and the wait for the packets starts again from
// its first, short time-out.
void TSampleDumpSender::Heard(TTime Now)
{
    FAnswered = Now;
    FTimeouts = 0;
    FRound = 1;
    FOnwardLeft = 1;
}

// A sampler takes packets in order: those that went before the copy that filled a gap go again.
void TSampleDumpSender::Rewind()
{
    qint64 front = std::max(FAcked, qint64(FKeptFrom) - 1);
    while (front < FFront && (front < qint64(FKeptFrom) || Kept(quint32(front + 1)).Order > Kept(quint32(front)).Order))
        ++front;
    FFront = front;
}

bool TSampleDumpSender::GoBack(quint8 Number, TTime Now)
{
    const qint64 index = PacketOf(Number);
    if (index < 0)
        return false;  // a late NAK, or one of no packet sent
    if (++FNaks > MaxNaks) {
        Fail(Refused(QStringLiteral("packet %1").arg(Number), FNaks - 1));
        return false;
    }
    FStatus = QStringLiteral("Resending packet ") + QString::number(Number);
    Heard(Now);
    FFront = index - 1;
    SendPacket(quint32(index), Now);
    return true;
}

void TSampleDumpSender::Hold(TTime Now)
{
    if (!FHold.Held)
        FHold = {true, Now, {}, 0};
    for (qint64 index = std::max(FAcked + 1, qint64(FKeptFrom)); index <= FHighest; ++index)
        Kept(quint32(index)).Held = true;
    FHold.Until = std::min(FHold.Since + FSettings.HoldLimit, Now + FSettings.SilenceLimit);
    FAnswered = Now;
}

// Nothing came by the end of a hold (the answer after the WAIT may have been lost): the message held
// goes again, or every other time the packet after it (a sampler that took it may ignore copies), as
// long as the hold may last, so that a run of lost copies costs time, not the dump.
void TSampleDumpSender::HoldOn(TTime Now)
{
    if (Now - FHold.Since >= FSettings.HoldLimit) {
        Fail(QString::fromLatin1(sds::HeldTooLongText));
        return;
    }
    if (FPhase == TPhase::Header) {
        SendHeaderAgain(Now);
    } else {
        const quint32 first = AgainTarget();
        SendPacket(FHold.Resends % 2 == 1 && first + 1 < FPackets ? first + 1 : first, Now);
    }
    ++FHold.Resends;
    FHold.Until = std::min(FHold.Since + FSettings.HoldLimit, Now + FSettings.SilenceLimit);
}

// ---- pacing ----

void TSampleDumpSender::Pump(TTime Now)
{
    if (FPhase != TPhase::Packets || FOpenLoop || FHold.Held || HoldsPacket0())
        return;
    const qint64 window = FBehind ? 2 : 1;
    while (FFront + 1 < qint64(FPackets) && FFront + 1 <= FAcked + window)
        SendPacket(quint32(FFront + 1), Now);
}

// Each packet goes when every message before it has left the port (or a second beyond its wire time).
void TSampleDumpSender::OpenLoopOn(TTime Now)
{
    if (FLeft < FHandedOut && Now < FBlockDeadline)
        return;
    if (FFront + 1 >= qint64(FPackets)) {
        // A send that went open loop because the header got no answer listened all along: the
        // sampler has SilenceLimit after the last packet to show that it takes part after all.
        if (!FSettings.OpenLoop && !FLastListened) {
            FLastListened = true;
            FBlockDeadline = Now + FSettings.SilenceLimit;
        } else if (FSettings.OpenLoop || Now >= FBlockDeadline) {
            Finish();
        }
        return;
    }
    SendPacket(quint32(FFront + 1), Now);
    FProgressAt = Now;
    FBlockDeadline = Now + WireTime(sds::PacketBytes) + BlockNoticeLimit;
}

// Without an answer the packet after the newest goes (a sampler whose ACK was lost answers it, one
// that answers a packet when the next comes does, and one that missed a packet names it with a NAK),
// then the first one not acknowledged again, and the packets after it anew, one more each round (a
// sampler that missed a packet may ignore those that went after it). Once the last packet has gone
// only copies go, of the first one not acknowledged: the sampler may be storing the sound.
void TSampleDumpSender::TimedOut(TTime Now)
{
    ++FTimeouts;
    const qint64 on = FFront + 1;
    if (LastGone()) {
        SendPacket(AgainTarget(), Now);
    } else if (FOnwardLeft > 0 && on < qint64(FPackets) && on <= FAcked + qint64(ScanAhead)) {
        SendPacket(quint32(on), Now);
        --FOnwardLeft;
    } else {
        const quint32 again = AgainTarget();
        SendPacket(again, Now);
        FFront = again;
        FOnwardLeft = ++FRound;
    }
}

void TSampleDumpSender::Finish()
{
    // A sampler that acknowledged every packet but the last and then stayed silent may have lost
    // nothing but that ACK, or it may have stopped: the send is done, unconfirmed. Unanswered packets
    // before it fail the send, unless the sampler never took part in the handshakes (open loop). A
    // send chosen open loop heard nothing and claims nothing: every packet has left the port.
    const qint64 last = qint64(FPackets) - 1;
    if (FAcked < last && !FSettings.OpenLoop) {
        if (!FOpenLoop && FAcked < last - 1) {
            Fail(SilenceText());
            return;
        }
        FNotice = FAcked < 0 && FOpenLoop ? QString::fromLatin1(NeverAnsweredText)
                             : QStringLiteral("The sampler confirmed %1 of %2 packets: the send is unconfirmed!")
                                   .arg(FAcked + 1)
                                   .arg(FPackets);
    }
    End();
}

void TSampleDumpSender::Fail(const QString& Text)
{
    FError = Text;
    Send(sds::BuildHandshake(sds::Cancel, FSettings.Channel, FNumber));
    End();
}

void TSampleDumpSender::End()
{
    FPhase = TPhase::Ended;
    FArm = {};
}

// A call that came after the time the machine asked to be woken at does what the wake would have.
void TSampleDumpSender::CatchUp(TTime Now)
{
    if (FPhase != TPhase::Ended && Now >= WakeAt())
        Wake(Now);
}

// The input's cycle sends the packet after the front on the ACK that would make Pump send it: an ACK
// that is progress, that no copy of the header may have sent, and after which nothing goes again.
void TSampleDumpSender::PrepareArm()
{
    FArm = {};
    if (FPhase != TPhase::Packets || FOpenLoop || FHold.Held || FSkipAck || FFront + 1 >= qint64(FPackets))
        return;
    const qint64 trigger = FFront + 1 - (FBehind ? 2 : 1);
    if (trigger <= FAcked || trigger < qint64(FKeptFrom) || (trigger == 0 && FHeaderAcksOwed > 0))
        return;
    for (qint64 index = trigger + 1; index <= FFront; ++index) {
        if (Kept(quint32(index)).Order < Kept(quint32(index - 1)).Order)
            return;
    }
    FArm = {quint8(trigger & 0x7F), quint32(FFront + 1), &Kept(quint32(FFront + 1)).Message};
}

// ---- times ----

// A sampler that answered the header with a NAK takes part in the handshakes: it is given SilenceLimit
// more to take a copy, and is never sent packets without them.
TSampleDumpSender::TTime TSampleDumpSender::HeaderDeadline() const
{
    return FHeaderNaks > 0 ? FHeaderDeadline + FSettings.SilenceLimit : FHeaderDeadline;
}

bool TSampleDumpSender::HoldsPacket0() const
{
    return FPackets == 1 && FHighest < 0 && FHeaderAcksOwed > 0;
}

bool TSampleDumpSender::LastGone() const
{
    return FFront + 1 == qint64(FPackets);
}

quint32 TSampleDumpSender::AgainTarget() const
{
    const qint64 first = FZeroInDoubt && FAcked == 0 ? 0 : FAcked + 1;
    const qint64 target = FBehind ? std::max(first, std::min(FAcked + 2, FFront)) : first;
    return quint32(std::max(target, qint64(FKeptFrom)));
}

// The answer time the sampler has shown (the longest of the latest, and a quarter more), at least the
// standard's, at most half the silence a send may take.
TSampleDumpSender::TDuration TSampleDumpSender::Allowance() const
{
    TDuration longest{0};
    for (const TDuration time : FAnswerTimes)
        longest = std::max(longest, time);
    return std::max(FSettings.PacketReplyTime, std::min(longest * 5 / 4, FSettings.SilenceLimit / 2));
}

TSampleDumpSender::TTime TSampleDumpSender::TimeoutAt() const
{
    const TTime sent = FLastSentAt + WireTime(sds::PacketBytes) + FSettings.Latency;
    // Copies of a packet make its answer ambiguous, so an answer time the sampler has not shown yet
    // could not be learnt: the wait doubles with each round that sent one.
    if (!LastGone()) {
        const TDuration wait = Allowance() * (1 << std::min(FRound - 1, 10));
        return sent + std::min(wait, std::max(FSettings.SilenceLimit / 4, Allowance()));
    }
    const int doublings = std::min(FTimeouts, 10);
    // The sampler may store the sound before it answers the last packet: a few copies, ever further apart.
    if (FTimeouts >= LastCopies)
        return TTime::max();
    if (FTimeouts == 0)
        return sent + Allowance();
    return sent + std::max(Allowance(), TDuration(LastRepeat)) * (1 << (doublings - 1));
}

TSampleDumpSender::TTime TSampleDumpSender::SilenceAt() const
{
    if (LastGone())
        return std::max(FAnswered, FLastWentAt) + FSettings.LastAnswerLimit;
    return FAnswered + FSettings.SilenceLimit;
}

QString TSampleDumpSender::SilenceText() const
{
    return FWrongAcks > 0 ? QStringLiteral("The sampler's answers name packet %1, not the packets sent!").arg(FWrongNumber)
                          : QString::fromLatin1(sds::NoAnswerText);
}
