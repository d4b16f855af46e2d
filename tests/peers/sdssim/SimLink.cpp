/*
 * Simulates the link between the two parties of a Sample Dump run on the simulated clock. Send
 * puts each message on its way's wire one after another, decides through Lose whether the chosen
 * loss pattern drops it, logs it, and queues a survivor to arrive after the way's latency. The run
 * loop asks NextDue for the next arrival and collects arrivals with Deliver. Lose keeps the dump's
 * state: header, packets seen, last packet passed.
 */
#include "tests/peers/sdssim/SimLink.h"

#include "tests/peers/sdssim/SimSdsWire.h"

#include <algorithm>

const char* SimLossName(TSimLoss Loss)
{
    switch (Loss) {
    case TSimLoss::None:
        return "None";
    case TSimLoss::EveryNth:
        return "EveryNth";
    case TSimLoss::Random:
        return "Random";
    case TSimLoss::Burst:
        return "Burst";
    case TSimLoss::Header:
        return "Header";
    case TSimLoss::HeaderAck:
        return "HeaderAck";
    case TSimLoss::LastPacket:
        return "LastPacket";
    case TSimLoss::LastAck:
        return "LastAck";
    case TSimLoss::Cancel:
        return "Cancel";
    }
    return "?";
}

TSimLink::TSimLink(const TSimLinkOptions& Options) : FOptions(Options), FRandom(Options.Seed) {}

int TSimLink::PacketIndex(quint8 Number)
{
    // Before any packet of the current dump, the number is taken as the index itself.
    if (FHighest < 0)
        return Number;
    // The index with this number nearest to the highest seen: from 64 behind it to 63 ahead.
    const int Ahead = (int(Number) - FHighest % 128 + 128 + 64) % 128 - 64;
    // Example: highest 130, number 3 gives (3 - 2 + 192) % 128 - 64 = 1, so index 131; number 127
    // gives -3, so index 127.
    return std::max(0, FHighest + Ahead);
}

bool TSimLink::Lose(TSimWay Way, const TBytes& Message)
{
    const int W = int(Way);
    // Count is per way and 1-based for EveryNth; Ordinal counts both ways from 0 for Burst.
    const int Count = ++FCount[W];
    const int Ordinal = FOrdinal++;
    // Anything too short or not a universal non-realtime message gets id 0 and matches no pattern.
    const quint8 Id = Message.size() > 4 && Message[0] == 0xF0 && Message[1] == 0x7E ? Message[3] : 0;
    // An answer is a message going against the way the last header went; before any header nothing
    // is an answer.
    const bool Answer = FHeaderWay >= 0 && W != FHeaderWay;

    // What this message is in the dump, whatever the pattern.
    bool IsHeaderAnswer = false;
    bool IsLast = false;
    bool IsLastAck = false;
    if (Id == simsds::Header) {
        FLastIndex = simsds::PacketsOf(simsds::HeaderWords(Message)) - 1;
        FHighest = -1;
        FHeaderWay = W;
        FHeaderAnswerDue = true;
        FLastPassed = false;
    } else if (Id == simsds::Ack && Answer && FHeaderAnswerDue) {
        IsHeaderAnswer = true;
        FHeaderAnswerDue = false;
    }
    if (Id == simsds::Packet && W == FHeaderWay) {
        FHeaderAnswerDue = false;
        const int Index = PacketIndex(simsds::NumberOf(Message));
        FHighest = std::max(FHighest, Index);
        IsLast = Index == FLastIndex;
    }
    // The last ACK is an answer naming the last packet's 7-bit number, heard only once that packet
    // got through.
    if (Id == simsds::Ack && Answer && FLastPassed && simsds::NumberOf(Message) == quint8(FLastIndex & 0x7F))
        IsLastAck = true;

    bool Lost = false;
    switch (FOptions.Loss) {
    case TSimLoss::None:
        break;
    case TSimLoss::EveryNth:
        Lost = FOptions.Every > 0 && Count % FOptions.Every == 0;
        break;
    case TSimLoss::Random:
        Lost = int(FRandom() % 100) < FOptions.Percent;
        break;
    case TSimLoss::Burst:
        Lost = std::any_of(FOptions.Bursts.begin(), FOptions.Bursts.end(), [&](const TSimLinkOptions::TBurst& B) {
            return Ordinal >= B.First && Ordinal < B.First + B.Length;
        });
        break;
    case TSimLoss::Header:
        // FDone makes each named pattern lose just its first match in the run.
        Lost = !FDone && Id == simsds::Header;
        break;
    case TSimLoss::HeaderAck:
        Lost = !FDone && IsHeaderAnswer;
        break;
    case TSimLoss::LastPacket:
        Lost = !FDone && IsLast;
        break;
    case TSimLoss::LastAck:
        Lost = !FDone && IsLastAck;
        break;
    case TSimLoss::Cancel:
        Lost = !FDone && Id == simsds::Cancel;
        break;
    }
    // FInTail marks a message at or after the last packet, recorded with a loss.
    FInTail = FLastPassed || IsLast;
    if (IsLast && !Lost)
        FLastPassed = true;
    if (Lost)
        FDone = true;
    return Lost;
}

TSimMs TSimLink::Send(TSimWay Way, TBytes Message, TSimMs Now)
{
    const int W = int(Way);
    // Wire time is kept in microseconds. A message starts when the wire is free, and leaves at the
    // next whole millisecond, e.g. free at 10500 us gives 11 ms.
    const qint64 Start = std::max(FWireFreeUs[W], Now * 1000);
    FWireFreeUs[W] = Start + simsds::WireMicros(Message.size());
    const TSimMs LeftAt = (FWireFreeUs[W] + 999) / 1000;
    FLastSent[W] = Now;
    const bool Lost = Lose(Way, Message);
    FSent[W].push_back({Now, Lost});

    constexpr std::size_t Kept = 400;
    FStory.push_back({Now, Way, Lost, Message});
    if (FStory.size() > Kept)
        FStory.pop_front();

    if (Lost) {
        ++FLosses;
        FLost.push_back({Now, Way, Message.size() > 3 ? Message[3] : quint8(0), FInTail, FHeld});
        return LeftAt;
    }
    // FHeld records whether the last message that got through was a WAIT, noted with the next
    // loss.
    FHeld = Message.size() > 3 && Message[3] == simsds::Wait;
    const TSimMs Latency = Way == TSimWay::ToSampler ? FOptions.LatencyToSampler : FOptions.LatencyFromSampler;
    // Departures only move forward on each way, and the latency is the same for every message of a
    // way, so arrivals stay in send order.
    FFlights[W].push_back({LeftAt + Latency, std::move(Message)});
    return LeftAt;
}

std::vector<TSimLink::TBytes> TSimLink::Deliver(TSimWay Way, TSimMs Now)
{
    std::vector<TBytes> Arrived;
    auto& Flights = FFlights[int(Way)];
    // Because flights are in arrival order, the scan stops at the first one not yet due.
    while (!Flights.empty() && Flights.front().Due <= Now) {
        Arrived.push_back(std::move(Flights.front().Message));
        Flights.pop_front();
    }
    return Arrived;
}

TSimMs TSimLink::NextDue() const
{
    TSimMs Next = SimNever;
    for (const auto& Flights : FFlights)
        if (!Flights.empty())
            Next = std::min(Next, Flights.front().Due);
    return Next;
}

std::string TSimLink::Story(std::size_t Count) const
{
    std::string Text;
    // Prints only the newest Count entries of the 400 kept.
    for (std::size_t i = FStory.size() > Count ? FStory.size() - Count : 0; i < FStory.size(); ++i)
        Text += std::to_string(FStory[i].Sent) + " ms " + (FStory[i].Way == TSimWay::ToSampler ? "-> " : "<- ")
                + simsds::Describe(FStory[i].Message) + (FStory[i].Lost ? "  LOST" : "") + '\n';
    return Text;
}
