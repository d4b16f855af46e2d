#include "sampler/SampleDumpReceiver.h"

#include "platform/midi/SampleDumpWire.h"
#include "sampler/SampleDumpTexts.h"

#include <algorithm>

namespace {

// Packet numbers run modulo 128. A packet may come from up to Window behind the one expected (a
// copy, or one sent again for a NAK), or from as far ahead as the sampler can have reached (Reach).
constexpr qint64 Window = 32;
// A sampler that hears no answer to a packet waits this long for one before it sends the next.
constexpr TSampleDumpReceiver::TDuration UnansweredWait{20};
// Open loop: the sampler's own pace is measured over this many packets in a row.
constexpr int PaceRun = 8;
// Packets one arm of the process cycle's acknowledgements covers at most.
constexpr quint32 AcknowledgedAhead = 1024;

const QString ReceiveInvalidHeaderText = QStringLiteral("Invalid sample dump header!");
const QString ReceiveHeaderLostText = QStringLiteral("The dump header was lost: start the dump on the sampler again!");
// The silence that gets the answer the dump waits on: a few packet times of the dump's own pace,
// within the bounds of the settings.
constexpr int PacketTimesOfSilence = 4;

constexpr TSampleDumpReceiver::TTime Never = TSampleDumpReceiver::TTime::max();

}  // namespace

TSampleDumpReceiver::TSampleDumpReceiver(const TSettings& Settings)
    : FSettings(Settings)
{
}

void TSampleDumpReceiver::Start(TTime Now)
{
    FSince = FRequested = FProgress = FAnswered = Now;
    if (FSettings.Request)
        FSends.push_back(sds::BuildRequest(FSettings.Channel, FSettings.Number));
    FStatus = QStringLiteral("Waiting...");
}

void TSampleDumpReceiver::Take(const quint8* Bytes, std::size_t Length, bool Answered, TTime Now)
{
    if (FPhase == TPhase::Ended)
        return;
    const quint8 id = sds::SubIdOf(Bytes, Length, FSettings.Channel);
    if (id == 0) {
        // A dump on another device channel: the profile's channel may be the wrong one.
        if (Length >= 5 && Bytes[0] == 0xF0 && Bytes[1] == 0x7E && (Bytes[3] == sds::DumpHeader || Bytes[3] == sds::DataPacket))
            FForeignChannel = Bytes[2];
        return;
    }
    FHeard = Now;
    FHeardAny = true;
    if (FPhase == TPhase::Cancelling) {
        // The sampler still sends after the CANCEL had time to reach it: CANCEL again, a few times.
        if (Now - FCancelled >= CancelFlight) {
            if (FCancels < MaxCancels)
                SendCancel(Now);
            else
                FPhase = TPhase::Ended;
        }
        return;
    }
    const bool handshake = sds::IsHandshake(Bytes, Length);
    if (id == sds::Cancel && handshake) {
        FError = QString::fromLatin1(sds::CancelledText);
        FPhase = TPhase::Ended;
        return;
    }
    if (id == sds::Wait && handshake) {
        ++FWaits;
        // A sampler holding the dump sends no packet between two WAITs: that time is not counted.
        if (!FHoldHeard)
            FCounted += Now - FCountFrom;
        FCountFrom = Now;
        FHoldHeard = true;
        return;
    }
    FHoldHeard = false;
    if (id == sds::DumpHeader)
        TakeHeader(Bytes, Length, Now);
    else if (id == sds::DataPacket)
        TakePacket(Bytes, Length, Answered, Now);
}

void TSampleDumpReceiver::TakeHeader(const quint8* Bytes, std::size_t Length, TTime Now)
{
    if (FPhase == TPhase::Dump) {
        // A copy of the header (the sampler did not hear our ACK, which our silence answer asked
        // again for) is answered while no packet came; later it belongs to nothing.
        if (!FPacketSeen && !FSettings.OpenLoop && !FLastAnswer.empty() && FLastAnswer[3] == sds::Nak)
            Answer(sds::BuildHandshake(sds::Ack, FSettings.Channel, 0), Now);
        return;
    }
    sds::THeader header;
    if (!sds::ParseHeader(Bytes, Length, header)) {
        Fail(ReceiveInvalidHeaderText, Now);
        return;
    }
    if (header.Format != 16) {
        Fail(QString::fromLatin1(sds::FormatText), Now);
        return;
    }
    const quint32 rate = sds::RateOfPeriod(header.PeriodNs);
    if (rate < sds::MinRate || rate > sds::MaxRate || header.Words < 1 || header.Words > sds::MaxSampleWords) {
        Fail(ReceiveInvalidHeaderText, Now);
        return;
    }
    // A dump requested again adds to what the ones before brought only when its header is theirs in
    // every field (number, format, period, length, loop); else the sound starts over with it.
    const bool sameHeader = FHeader.size() == Length && std::equal(Bytes + 4, Bytes + 20, FHeader.begin() + 4);
    FHeader.assign(Bytes, Bytes + Length);
    if (!sameHeader) {
        FRate = rate;
        FWords = header.Words;
        FHave.assign((header.Words + sds::SamplesPerPacket - 1) / sds::SamplesPerPacket, false);
        FHaveCount = 0;
        FWordsKept = 0;
        TKept resize;
        resize.Resize = true;
        resize.Words = header.Words;
        FKept.push_back(std::move(resize));
    }
    FDumpNumber = header.SampleNumber;
    FPhase = TPhase::Dump;
    FNext = 0;
    FPacketSeen = false;
    FPace = {};
    FNakOut = -1;
    FNakFor = -1;
    FNaks = 0;
    FDamaged = 0;
    FWaits = 0;
    FProgress = Now;
    FLastAnswer.clear();
    FHighest = -1;
    FLastHeard = -1;
    FAnswersSince = 0;
    FCounted = {};
    FCountFrom = Now;
    FRunLength = 0;
    if (!FSettings.OpenLoop)
        Answer(sds::BuildHandshake(sds::Ack, FSettings.Channel, 0), Now);
}

// The dump's packets are expected in order. Every packet that arrives whole is kept, also one past
// the packet expected, or one behind it that an earlier loss left missing, once its place is certain.
void TSampleDumpReceiver::TakePacket(const quint8* Bytes, std::size_t Length, bool Answered, TTime Now)
{
    if (FPhase == TPhase::Header) {
        // The header was lost and the sampler went on: it is stopped, and asked again; a dump the
        // user started on the sampler can only be started again there.
        if (!FSettings.Request)
            Fail(ReceiveHeaderLostText, Now);
        else if (Now - FRequested >= CancelFlight)
            RequestAgain(Now);
        return;
    }
    if (Length < 5)
        return;
    if (FPacketSeen) {
        // The pace of the dump, not its silences: a gap that a silence answer would fill is none.
        const auto interval = std::chrono::duration_cast<TDuration>(Now - FPacketAt);
        if (interval < AnswerSilence())
            FPace = FPace.count() == 0 ? interval : (3 * FPace + interval) / 4;
    }
    FPacketSeen = true;
    FPacketAt = Now;
    const quint8 number = Bytes[4] & 0x7F;
    quint32 place = 0;
    switch (Place(number, Now, place)) {
    case TPlace::Outside:
        return;  // no packet of this sample
    case TPlace::Unknown:
        // So many packets may have been lost that this one's place cannot be told: it is not kept.
        FStatus = QStringLiteral("Error in packet:") + QString::number(number);
        CannotHave(QStringLiteral("Packet %1 of the dump is missing!").arg(FirstMissing()), Now);
        return;
    case TPlace::Known:
        break;
    }
    const qint64 index = place;
    const bool sound = plat::SampleDumpPacketIsSound(Bytes, Length);
    const auto at = std::size_t(index);
    const bool copy = FHave[at];
    if (sound && index > FHighest)
        Reached(index, Now);
    if (sound)
        FLastHeard = index;
    // A NAK of ours is answered by its packet, or by a copy of one the sampler sent before (it
    // resends its last packet for a NAK); packets that were on their way when it went may come
    // first, two at most and within a few packet times.
    if (FNakOut >= 0 && (index == FNakOut || copy || ++FPastNak >= 2 || Now - FNakAt >= AnswerSilence()))
        FNakOut = -1;
    if (sound && !copy)
        Keep(quint32(index), Bytes, Now);
    if (FSettings.OpenLoop) {
        TakeUnanswered(quint32(index), sound, Now);
        return;
    }
    if (index < qint64(FNext)) {
        // A copy of the packet our silence answer asked for (the one taken last, or the one the
        // sampler sent last when that is behind it): the sampler waits for its ACK. Other copies get
        // no answer: a sender that takes any ACK for "send the next packet" would be pushed on by a
        // second one.
        if (!FLastAnswer.empty() && FLastAnswer[3] == sds::Nak && FLastAnswer[4] == number)
            Acknowledge(quint32(index), false, Now);
        else if (FHaveCount == FHave.size())
            End(Now);
        return;
    }
    if (index == qint64(FNext)) {
        if (sound) {
            Acknowledge(quint32(index), Answered, Now);
            return;
        }
        FStatus = QStringLiteral("Error in packet:") + QString::number(number);
        if (++FDamaged > MaxNaks) {
            Fail(QStringLiteral("Packet %1 arrived damaged %2 times!").arg(FNext).arg(MaxNaks), Now);
            return;
        }
        AskFor(FNext, Now);
        return;
    }
    // Past the packet expected: the ones between may have come with an earlier dump.
    const quint32 first = FirstMissing(FNext, quint32(index));
    if (first == quint32(index)) {
        if (sound)
            Acknowledge(quint32(index), Answered, Now);
        return;
    }
    if (FHaveCount == FHave.size()) {  // the last one missing came out of order
        End(Now);
        return;
    }
    FStatus = QStringLiteral("Error in packet:") + QString::number(first & 0x7F);
    // The sampler has sent the packet missing: it is asked for, again for every packet past it,
    // until it comes. A sampler that cannot give it back (it resends only its last packet, say) is
    // left to go on after MaxNaks, and the dump is requested again at its end.
    if (FNakOut >= 0 && FNakOut != int(first))
        return;  // kept; asked for once the NAK out has been answered
    if (FNakFor != int(first))
        FNaks = 0;
    if (FNaks < MaxNaks) {
        AskFor(first, Now);
        return;
    }
    if (sound) {
        FNakFor = -1;
        FNaks = 0;
        Acknowledge(quint32(index), false, Now);
    }
}

// Open loop: nothing is answered, so a packet missing or damaged cannot be had from this dump. A dump
// asked for goes on to its end and is requested again for what is missing; one started on the
// sampler fails.
void TSampleDumpReceiver::TakeUnanswered(quint32 Index, bool Sound, TTime Now)
{
    if (Index < FNext) {
        if (FHaveCount == FHave.size())
            End(Now);
        return;
    }
    const quint32 first = FirstMissing(FNext, Index);
    if (!Sound || first < Index) {
        FStatus = QStringLiteral("Error in packet:") + QString::number(Sound ? first & 0x7F : Index & 0x7F);
        if (!FSettings.Request) {
            Fail(Sound ? QStringLiteral("Packet %1 of the dump is missing!").arg(first)
                       : QStringLiteral("Packet %1 arrived damaged!").arg(Index),
                 Now);
            return;
        }
    }
    MoveOn(Index, Now);
}

// Where packet Number belongs: the one index of its number from Window behind the packet expected to
// the furthest the sampler can have reached. Outside: every such index lies outside the sample;
// Unknown: none, or more than one, lies inside it.
TSampleDumpReceiver::TPlace TSampleDumpReceiver::Place(quint8 Number, TTime Now, quint32& Index) const
{
    const qint64 lowest = qint64(FNext) - Window;
    const qint64 highest = std::min(FHighest + Reach(Now), qint64(FHave.size()) + 128);
    int candidates = 0;
    int inSample = 0;
    for (qint64 i = lowest + ((Number - lowest) & 0x7F); i <= highest; i += 128) {
        ++candidates;
        if (i >= 0 && i < qint64(FHave.size())) {
            ++inSample;
            Index = quint32(i);
        }
    }
    if (inSample == 1)
        return TPlace::Known;
    return inSample == 0 && candidates > 0 ? TPlace::Outside : TPlace::Unknown;
}

// The packets the sampler can have sent since the furthest one placed: one at once for each answer
// of ours since, one for each MinPacketTime of the time since (less its holds), and the one then on
// its way.
qint64 TSampleDumpReceiver::Reach(TTime Now) const
{
    const TClock::duration least = MinPacketTime();
    if (least.count() <= 0)
        return qint64(FHave.size());
    return 1 + FAnswersSince + (FCounted + (Now - FCountFrom)) / least;
}

// A sampler that hears no answer waits UnansweredWait for one before it sends on. In open loop it
// sends at its own pace, which may be faster: the fastest seen over PaceRun packets in a row.
TSampleDumpReceiver::TClock::duration TSampleDumpReceiver::MinPacketTime() const
{
    const TClock::duration unanswered = UnansweredWait;
    return FSettings.OpenLoop ? std::min(unanswered, FFastestPace) : unanswered;
}

// Packet Index, whole, is the furthest of the dump so far.
void TSampleDumpReceiver::Reached(qint64 Index, TTime Now)
{
    if (Index == FHighest + 1 && FRunLength > 0) {
        if (++FRunLength > PaceRun) {
            FFastestPace = std::min(FFastestPace, (Now - FRunStart) / PaceRun);
            FRunStart = Now;
            FRunLength = 1;
        }
    } else {
        FRunStart = Now;
        FRunLength = 1;
    }
    FHighest = Index;
    FAnswersSince = 0;
    FCounted = {};
    FCountFrom = Now;
}

// A packet that cannot be placed or had again: the dump is requested again; in open loop, a dump
// started on the sampler fails.
void TSampleDumpReceiver::CannotHave(const QString& Text, TTime Now)
{
    if (FSettings.OpenLoop && !FSettings.Request)
        Fail(Text, Now);
    else
        RequestAgain(Now);
}

void TSampleDumpReceiver::Keep(quint32 Index, const quint8* Bytes, TTime Now)
{
    TKept kept;
    kept.Index = Index;
    const quint32 from = Index * sds::SamplesPerPacket;
    const quint32 count = std::min<quint32>(sds::SamplesPerPacket, FWords - from);
    kept.Samples.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        kept.Samples.push_back(sds::DecodeSample(Bytes + 5 + 3 * i));
    FKept.push_back(std::move(kept));
    FHave[Index] = true;
    ++FHaveCount;
    FWordsKept += count;
    FProgress = Now;
}

// Packet Index, kept, moves the dump on: it is acknowledged (unless the process cycle did).
void TSampleDumpReceiver::Acknowledge(quint32 Index, bool Answered, TTime Now)
{
    FDamaged = 0;
    if (FNakOut >= 0 && quint32(FNakOut) <= Index)
        FNakOut = -1;
    if (FNakFor >= 0 && quint32(FNakFor) <= Index) {
        FNakFor = -1;
        FNaks = 0;
    }
    const sds::TMessage ack = sds::BuildHandshake(sds::Ack, FSettings.Channel, quint8(Index & 0x7F));
    if (Answered) {
        FLastAnswer = ack;
        FAnswered = Now;
        ++FAnswersSince;
    } else {
        Answer(ack, Now);
    }
    MoveOn(Index, Now);
}

// The dump is past packet Index: the receive has everything, or the dump has ended without some (it
// is requested again), or it goes on. Only a dump that goes further is progress: a copy of the packet
// taken last is none.
void TSampleDumpReceiver::MoveOn(quint32 Index, TTime Now)
{
    const quint8 number = quint8(Index & 0x7F);
    if (Index >= FNext)
        FProgress = Now;
    FWaits = 0;
    FLastNumber = number;
    FNext = std::max(FNext, Index + 1);
    if (number % 5 == 0) {
        const double percent = 100.0 * FWordsKept / FWords;
        FStatus = QStringLiteral("Receiving: ") + QString::number(percent, 'f', 2) + QLatin1Char('%');
    }
    if (FHaveCount == FHave.size())
        End(Now);
    else if (FNext == FHave.size())
        RequestAgain(Now);
}

void TSampleDumpReceiver::AskFor(quint32 Index, TTime Now)
{
    FNakFor = int(Index);
    ++FNaks;
    Nak(Index, Now);
}

void TSampleDumpReceiver::Nak(quint32 Index, TTime Now)
{
    FNakOut = int(Index);
    FPastNak = 0;
    FNakAt = Now;
    Answer(sds::BuildHandshake(sds::Nak, FSettings.Channel, quint8(Index & 0x7F)), Now);
}

void TSampleDumpReceiver::Answer(const sds::TMessage& Message, TTime Now)
{
    FLastAnswer = Message;
    FAnswered = Now;
    ++FAnswersSince;
    FSends.push_back(Message);
}

// The dump cannot bring what is missing: it is stopped and requested again for the packets still
// missing; in open loop, or a dump started on the sampler whose number is not known, it ends.
void TSampleDumpReceiver::RequestAgain(TTime Now)
{
    const quint32 missing = FirstMissing();
    if (FPhase == TPhase::Header) {
        // No header came: a sampler in the middle of a dump (ours, whose header was lost) stops,
        // and the request starts it anew.
        FSends.push_back(sds::BuildHandshake(sds::Cancel, FSettings.Channel, 0));
        FSends.push_back(sds::BuildRequest(FSettings.Channel, FSettings.Number));
        FRequested = Now;
        return;
    }
    if (++FDumpRequests > MaxDumpRequests) {
        Fail(QStringLiteral("Packet %1 never arrived!").arg(missing), Now);
        return;
    }
    FSends.push_back(sds::BuildHandshake(sds::Cancel, FSettings.Channel, quint8((FLastNumber + 1) & 0x7F)));
    FStatus = QStringLiteral("Packet %1 never arrived: requesting the dump again").arg(missing);
    FMissing = int(missing);
    // The sample the user asked for; a dump started on the sampler is asked for by its header's
    // number, the only one it told.
    if (!FSettings.Request) {
        FSettings.Request = true;
        FSettings.Number = FDumpNumber;
    }
    FPhase = TPhase::Header;
    FNakOut = -1;
    FNakFor = -1;
    FNaks = 0;
    FWaits = 0;
    FLastAnswer.clear();
    FSince = FRequested = FProgress = Now;
    FSends.push_back(sds::BuildRequest(FSettings.Channel, FSettings.Number));
}

// The silence is answered first after AnswerSilence, then every AnswerRepeat while it lasts.
TSampleDumpReceiver::TTime TSampleDumpReceiver::SilenceAnswerDue() const
{
    const TTime quietSince = std::max(FSince, FHeard);
    return FAnswered > quietSince ? FAnswered + FSettings.AnswerRepeat : quietSince + AnswerSilence();
}

// A few packet times of the dump's pace, AnswerRepeat at most: a sampler that waits only a little for
// each answer has not gone on yet when our NAK reaches it.
TSampleDumpReceiver::TDuration TSampleDumpReceiver::AnswerSilence() const
{
    if (FPace.count() == 0)
        return FSettings.AnswerRepeat;
    return std::clamp(PacketTimesOfSilence * FPace, FSettings.FewestAnswerSilence, FSettings.AnswerRepeat);
}
void TSampleDumpReceiver::Fail(const QString& Text, TTime Now)
{
    if (FError.isEmpty())
        FError = Text;
    End(Now);
}

void TSampleDumpReceiver::Abort(TTime Now)
{
    if (FPhase == TPhase::Ended || FPhase == TPhase::Cancelling)
        return;
    FAborted = true;
    End(Now);
}

// The receive is over. A sampler that may still be sending is cancelled: after a failure or an
// abort, or when the sound came whole before the dump's end. In open loop the sampler does not
// listen, and one that cancelled needs nothing more.
void TSampleDumpReceiver::End(TTime Now)
{
    if (FPhase == TPhase::Ended || FPhase == TPhase::Cancelling)
        return;
    const bool dumpGoesOn = FPhase == TPhase::Dump && FNext < FHave.size();
    const bool mayBeSending = FPhase == TPhase::Header ? FSettings.Request || FHeardAny : dumpGoesOn || Failed() || FAborted;
    if (FSettings.OpenLoop || !mayBeSending) {
        FPhase = TPhase::Ended;
        return;
    }
    FPhase = TPhase::Cancelling;
    SendCancel(Now);
}

void TSampleDumpReceiver::SendCancel(TTime Now)
{
    const quint8 number = FPacketSeen ? quint8((FLastNumber + 1) & 0x7F) : 0;
    FSends.push_back(sds::BuildHandshake(sds::Cancel, FSettings.Channel, number));
    FCancelled = Now;
    ++FCancels;
}

void TSampleDumpReceiver::Wake(TTime Now)
{
    const auto quietSince = std::max(FSince, FHeard);
    switch (FPhase) {
    case TPhase::Ended:
        return;
    case TPhase::Cancelling:
        if (Now - std::max(FCancelled, FHeard) >= CancelQuiet)
            FPhase = TPhase::Ended;
        return;
    case TPhase::Header:
        // Before the header the user may take their time to start the dump on the sampler.
        if (!FSettings.Request)
            return;
        if (Now - quietSince >= FSettings.ReplyTimeout) {
            Fail(SilenceText(), Now);
            return;
        }
        if (Now - FRequested >= FSettings.RequestRepeat)
            RequestAgain(Now);
        break;
    case TPhase::Dump: {
        const TDuration extra = FNext == 0 && !FPacketSeen ? HeaderAnswerWait : TDuration{};
        if (Now - quietSince >= FSettings.ReplyTimeout + extra) {
            // The sampler may have ended its dump without the packets missing: a dump asked for is
            // asked for again while requests are left; one started on the sampler, or held with a
            // WAIT, ends.
            if (FSettings.Request && FWaits == 0 && FDumpRequests < MaxDumpRequests)
                RequestAgain(Now);
            else
                Fail(SilenceText(), Now);
            return;
        }
        if (FSettings.OpenLoop || FWaits > 0)
            break;
        // Only the dump's last packet is missing and the sampler says nothing: it may have ended
        // its dump, and answers a new request only for a while.
        if (FNext + 1 == FHave.size() && Now - quietSince >= 2 * FSettings.AnswerRepeat) {
            RequestAgain(Now);
            return;
        }
        if (Now >= SilenceAnswerDue()) {
            // The answer the dump waits on: the NAK of the packet missing, or, after our ACK, a NAK
            // of the packet it acknowledged. That names a packet the sampler has sent: a sampler
            // that resends its last packet for a NAK sends the one we wait for, or the one whose
            // ACK it did not hear, which is acknowledged again. Never the packet after it: a
            // sampler that did not hear that ACK would count the number back from the packet it
            // sent last, and send the one 127 packets before for it. For the same reason never a
            // packet past the one it sent last: a sampler that went back for a NAK of ours and sends
            // again packets we have may be behind the packet acknowledged; then the NAK names the
            // packet heard last, whose copy is acknowledged too.
            const qint64 acknowledged = FNext == 0 ? 0 : FLastHeard >= 0 ? std::min<qint64>(FNext - 1, FLastHeard) : FNext - 1;
            Nak(FNakOut >= 0 ? quint32(FNakOut) : FNakFor >= 0 ? quint32(FNakFor) : quint32(acknowledged), Now);
        }
        break;
    }
    }
    if (FPhase != TPhase::Ended && FPhase != TPhase::Cancelling && Now >= ProgressDue()) {
        Fail(FWaits > 0 ? QString::fromLatin1(sds::HeldTooLongText)
                        : QStringLiteral("The sampler sent no new packet for %1 seconds!")
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(FSettings.ProgressLimit).count()),
             Now);
    }
}

// The dump must go further by then: ProgressLimit after the request or the last progress, HoldLimit
// while the sampler holds it with WAITs.
TSampleDumpReceiver::TTime TSampleDumpReceiver::ProgressDue() const
{
    return std::max(FSince, FProgress) + (FWaits > 0 ? FSettings.HoldLimit : FSettings.ProgressLimit);
}

TSampleDumpReceiver::TTime TSampleDumpReceiver::WakeAt() const
{
    const auto quietSince = std::max(FSince, FHeard);
    switch (FPhase) {
    case TPhase::Ended:
        return Never;
    case TPhase::Cancelling:
        return std::max(FCancelled, FHeard) + CancelQuiet;
    case TPhase::Header:
        if (!FSettings.Request)
            return Never;
        return std::min({quietSince + FSettings.ReplyTimeout, FRequested + FSettings.RequestRepeat, ProgressDue()});
    case TPhase::Dump:
        break;
    }
    const TDuration extra = FNext == 0 && !FPacketSeen ? HeaderAnswerWait : TDuration{};
    TTime at = std::min(quietSince + FSettings.ReplyTimeout + extra, ProgressDue());
    if (!FSettings.OpenLoop && FWaits == 0) {
        at = std::min(at, SilenceAnswerDue());
        if (FNext + 1 == FHave.size())
            at = std::min(at, quietSince + 2 * FSettings.AnswerRepeat);
    }
    return at;
}

std::vector<sds::TMessage> TSampleDumpReceiver::TakeSends()
{
    return std::exchange(FSends, {});
}

std::vector<TSampleDumpReceiver::TKept> TSampleDumpReceiver::TakeKept()
{
    return std::exchange(FKept, {});
}

QString TSampleDumpReceiver::TakeStatus()
{
    return std::exchange(FStatus, QString());
}

// The process cycle acknowledges only what Take would: the packet expected next and those after it,
// whole, while the dump is taken, and never past a packet kept already.
TSampleDumpReceiver::TArm TSampleDumpReceiver::Arm() const
{
    TArm arm;
    if (FPhase != TPhase::Dump || FSettings.OpenLoop)
        return arm;
    arm.Next = quint8(FNext & 0x7F);
    while (FNext + arm.Count < FHave.size() && !FHave[FNext + arm.Count] && arm.Count < AcknowledgedAhead)
        ++arm.Count;
    return arm;
}

bool TSampleDumpReceiver::Ended() const
{
    return FPhase == TPhase::Ended;
}

bool TSampleDumpReceiver::Whole() const
{
    return !FAborted && FError.isEmpty() && FWords > 0 && FHaveCount == FHave.size();
}

quint32 TSampleDumpReceiver::FirstMissing(quint32 From, quint32 To) const
{
    quint32 index = From;
    while (index < To && index < FHave.size() && FHave[index])
        ++index;
    return index;
}

QString TSampleDumpReceiver::SilenceText() const
{
    if (FMissing >= 0 && FPhase == TPhase::Header)
        return QStringLiteral("Packet %1 never arrived, and the sampler did not send the dump again!").arg(FMissing);
    if (FWaits > 0)
        return QString::fromLatin1(sds::HeldTooLongText);
    if (FForeignChannel >= 0 && (FPhase == TPhase::Header || FNext == 0))
        return QStringLiteral("The sampler sends on MIDI channel %1, not on channel %2!").arg(FForeignChannel + 1).arg(FSettings.Channel + 1);
    if (FPhase == TPhase::Header)
        return QString::fromLatin1(sds::NoAnswerText);
    if (FNext == 0)
        return QStringLiteral("The sampler stopped sending after the dump header!");
    return QStringLiteral("The sampler stopped sending after packet %1!").arg(FNext - 1);
}
