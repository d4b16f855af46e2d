// The Sample Dump receive and send machines against simulated samplers of every kind, over a simulated
// link that loses messages by every pattern, on a simulated clock: thousands of dumps in seconds. Every
// dump ends with every sample right, never with success and wrong data, and close to the time its
// messages take on the wire plus what each lost message costs a machine that recovers at once. A dump
// may end in a failure with a text only where the sampler made recovery impossible, as its kind's
// table says (a lost header or packet it cannot send again, a lost last ACK it cannot give again), or
// where the user aborted. The simulated samplers are first run against each other, so that they are
// known to be right on their own.
//
// A row is one sampler kind under one loss pattern, and a test of its own: --gtest_filter picks rows
// (*ReceiveFrom_Waits2s_EveryNth*). SDS_SIM_SEED=<n> runs only seed n of the rows picked and prints the
// story of its messages; a dump that goes wrong prints the same line to replay it. The table of the
// rows run goes to stdout at the end.

#include "sampler/SampleDumpReceiver.h"
#include "sampler/SampleDumpSender.h"
#include "tests/peers/sdssim/SimLink.h"
#include "tests/peers/sdssim/SimMachineTime.h"
#include "tests/peers/sdssim/SimRun.h"
#include "tests/peers/sdssim/SimSamplerKinds.h"
#include "tests/peers/sdssim/SimSdsWire.h"
#include "tests/peers/sdssim/SimSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

using TBytes = std::vector<quint8>;

constexpr int SeedsPerRow = 16;
constexpr int PeerSeedsPerRow = 8;
constexpr TSimMs QuietAfterEnd = 10000;

const std::vector<TSimLoss> AllLosses{TSimLoss::None,   TSimLoss::EveryNth,   TSimLoss::Random,
                                     TSimLoss::Burst,  TSimLoss::Header,     TSimLoss::HeaderAck,
                                     TSimLoss::LastPacket, TSimLoss::LastAck, TSimLoss::Cancel};
// The losses of one message, whose outcome between two simulated samplers is known.
const std::vector<TSimLoss> SingleLosses{TSimLoss::None, TSimLoss::Header, TSimLoss::HeaderAck,
                                         TSimLoss::LastPacket, TSimLoss::LastAck};

// ---- The simulated clock as the machines see it.

using TClock = std::chrono::steady_clock;
// A wake before the run is due at once.
TSimMs MsOf(TClock::time_point Time)
{
    return std::max<TSimMs>(0, SimMsOf(Time));
}

// ---- What one seed of a row decides.

struct TRunDraw {
    int Seed = 0;
    quint32 Words = 0;
    quint8 Channel = 0;
    int SampleNumber = 0;
    bool SamplerStarts = false;  // a receive whose dump the user starts on the sampler
    TSimMs AbortAt = SimNever;   // the user aborts the transfer (the CANCEL pattern)
    TSimLinkOptions Link;
    quint32 SamplerSeed = 0;
};

TRunDraw DrawRun(const std::string& Row, TSimLoss Loss, int Seed)
{
    std::mt19937 Random(quint32(std::hash<std::string>{}(Row)) ^ quint32(Seed * 7919));
    TRunDraw Draw;
    Draw.Seed = Seed;
    switch (Seed % 12) {
    case 0:
        Draw.Words = 44100;  // one second of sound: 1,103 packets
        break;
    case 1:
        Draw.Words = 1 + Random() % 40;  // one packet
        break;
    case 2:
        Draw.Words = 40 * (1 + Random() % 300);  // whole packets only
        break;
    default:
        Draw.Words = 1 + Random() % 12000;
        break;
    }
    Draw.Channel = quint8(Random() % 16);
    Draw.SampleNumber = int(Random() % 200);
    Draw.SamplerStarts = Random() % 4 == 0;
    Draw.Link.Loss = Loss;
    Draw.Link.LatencyToSampler = 1 + Random() % 3;
    Draw.Link.LatencyFromSampler = 1 + Random() % 3;
    Draw.Link.Every = 20 + int(Random() % 61);
    Draw.Link.Percent = 1 + int(Random() % 5);
    const int Messages = 2 * (simsds::PacketsOf(Draw.Words) + 2);
    for (int Burst = 0; Burst <= Messages / 300; ++Burst)
        Draw.Link.Bursts.push_back({int(Random() % quint32(Messages)), 3 + int(Random() % 8)});
    Draw.Link.Seed = Random();
    Draw.SamplerSeed = Random();
    // Mostly within the dump (a packet takes some 42 ms), now and then after it ended.
    if (Loss == TSimLoss::Cancel)
        Draw.AbortAt = 20 + TSimMs(Random() % quint32(1 + 50 * simsds::PacketsOf(Draw.Words)));
    return Draw;
}

// The time of a dump with nothing lost: the request, the header and every packet (as often as the
// sampler sends each) with one answer each on the wire, and for each of these exchanges the latency
// both ways and the millisecond the simulated clock may round each way up to.
TSimMs WireTime(const TRunDraw& Draw, int HeaderCopies, int PacketCopies)
{
    const qint64 Packets = simsds::PacketsOf(Draw.Words);
    const qint64 Bytes = qint64(simsds::RequestSize) + HeaderCopies * qint64(simsds::HeaderSize) + qint64(simsds::HandshakeSize)
                         + Packets * (PacketCopies * qint64(simsds::PacketSize) + qint64(simsds::HandshakeSize));
    const TSimMs Exchange = Draw.Link.LatencyToSampler + Draw.Link.LatencyFromSampler + 2;
    return (simsds::WireMicros(std::size_t(Bytes)) + 999) / 1000 + (Packets + 2) * Exchange;
}

// ---- What a lost message costs a machine that recovers at once, from the machines' own time-outs.

using TMs = std::chrono::milliseconds;

TSimMs Ms(TMs Duration)
{
    return TSimMs(Duration.count());
}

const TSimMs PacketWire = (simsds::WireMicros(simsds::PacketSize) + 999) / 1000;
const TSimMs HeaderWire = (simsds::WireMicros(simsds::HeaderSize) + 999) / 1000;

// A receive: a lost request or header costs the wait before the request goes again; any other lost
// message the silence before the answer the dump waits on, and the packet that answer brings again.
TSimMs ReceiveLossCost(const TSimLink& Link)
{
    const TSampleDumpReceiver::TSettings Settings;
    TSimMs Cost = 0;
    for (const TSimLink::TLost& Lost : Link.Lost()) {
        const bool Start = Lost.Id == simsds::Request || Lost.Id == simsds::Header
                           || (Lost.Way == TSimWay::ToSampler && Lost.Id == simsds::Cancel);
        Cost += Start ? Ms(Settings.RequestRepeat) + Ms(TSampleDumpReceiver::CancelFlight) + 2 * HeaderWire
                      : Ms(Settings.AnswerRepeat) + 2 * PacketWire;
    }
    return Cost;
}

// A send: a lost header or answer to it costs the wait before the header goes again; a message lost
// while a WAIT holds the dump the silence after which the message held goes again; a message lost
// before the last packet the longest time-out between two copies, and the packet it sends again; in
// the dump's tail, where the copies of the last packet go further apart each time, the n-th loss
// costs the n-th interval. A one-packet send keeps its packet back until every copy of the header
// had HeaderTimeout to be answered (no later packet could tell a copy's ACK from the packet's): there
// a loss before the packet costs HeaderTimeout more.
TSimMs SendLossCost(const TSimLink& Link, int Dropped, int Packets)
{
    const TSampleDumpSender::TSettings Settings;
    TSimMs Cost = 0;
    TSimMs TailInterval = Ms(Settings.SilenceLimit / 4);
    // Copies of the last packet that a sampler storing the sound dropped: lost in the tail.
    for (int i = 0; i < Dropped; ++i) {
        Cost += TailInterval + 2 * PacketWire;
        TailInterval *= 2;
    }
    bool Started = false;
    for (const TSimLink::TLost& Lost : Link.Lost()) {
        Started = Started || Lost.Id == simsds::Packet;
        if (!Started) {
            Cost += Ms(Settings.HeaderTimeout / 4) + 2 * HeaderWire + (Packets == 1 ? Ms(Settings.HeaderTimeout) : 0);
        } else if (Lost.Held) {
            Cost += Ms(Settings.SilenceLimit) + 2 * PacketWire;
        } else if (Lost.AfterLast) {
            Cost += TailInterval + 2 * PacketWire;
            TailInterval *= 2;
        } else {
            Cost += Ms(Settings.SilenceLimit / 4) + 2 * PacketWire;
        }
    }
    return Cost;
}

// A dump that fails waits out the machine's longest limit without progress first, and its CANCELs.
const TSimMs ReceiveFailureAllowance = Ms(TSampleDumpReceiver::TSettings().ProgressLimit) + Ms(TSampleDumpReceiver::CancelQuiet);
const TSimMs SendFailureAllowance = Ms(TSampleDumpSender::TSettings().LastAnswerLimit);

// ---- How a dump ended, and the table of the rows.

enum class TEnd { Exact, HonestFailure, Fault };

struct TVerdict {
    TEnd End = TEnd::Fault;
    std::string Why;
    TSimMs Time = 0;
    std::string Excuse;  // why the sampler made recovery impossible; empty: a failure is a fault
};

struct TRowCounts {
    int Dumps = 0;
    int Exact = 0;
    int Failed = 0;
    int Faults = 0;
    TSimMs Longest = 0;
    std::string Filter;
    std::string Excuse;  // the first failure's
};

std::map<std::string, TRowCounts>& Table()
{
    static std::map<std::string, TRowCounts> Rows;
    return Rows;
}

class TTablePrinter : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (Table().empty())
            return;
        std::printf("\nSample Dump simulation: sampler kind x loss pattern\n");
        std::printf("%-58s %6s %6s %7s %7s %12s  %s\n", "row", "dumps", "exact", "failed", "FAULTS", "longest (s)",
                    "failed because");
        for (const auto& [Name, Row] : Table())
            std::printf("%-58s %6d %6d %7d %7s %12.1f  %s%s\n", Name.c_str(), Row.Dumps, Row.Exact, Row.Failed,
                        Row.Faults ? std::to_string(Row.Faults).c_str() : "-", double(Row.Longest) / 1000.0,
                        Row.Excuse.c_str(), Row.Faults ? ("   <- --gtest_filter='" + Row.Filter + "'").c_str() : "");
        std::fflush(stdout);
    }
};

[[maybe_unused]] const auto* const TableRegistered = ::testing::AddGlobalTestEnvironment(new TTablePrinter);

std::optional<int> ReplaySeed()
{
    const char* Value = std::getenv("SDS_SIM_SEED");
    if (!Value || !*Value)
        return std::nullopt;
    return std::atoi(Value);
}

// ---- The rows.

enum class TSide { ReceiveFrom, SendTo };

struct TRow {
    TSide Side;
    int Kind;
    TSimLoss Loss;

    std::string KindName() const
    {
        return Side == TSide::ReceiveFrom ? SimSenderKinds()[std::size_t(Kind)].Name
                                          : SimReceiverKinds()[std::size_t(Kind)].Name;
    }
    std::string Name() const
    {
        return std::string(Side == TSide::ReceiveFrom ? "ReceiveFrom_" : "SendTo_") + KindName() + "_"
               + SimLossName(Loss);
    }
};

std::vector<TRow> Rows(const std::vector<TSimLoss>& Losses)
{
    std::vector<TRow> All;
    for (const TSide Side : {TSide::ReceiveFrom, TSide::SendTo}) {
        const std::size_t Kinds = Side == TSide::ReceiveFrom ? SimSenderKinds().size() : SimReceiverKinds().size();
        for (std::size_t Kind = 0; Kind < Kinds; ++Kind)
            for (const TSimLoss Loss : Losses)
                All.push_back({Side, int(Kind), Loss});
    }
    return All;
}

std::string RowName(const ::testing::TestParamInfo<TRow>& Info)
{
    return Info.param.Name();
}

TSimSenderOptions SenderOptions(const TRow& Row, const TRunDraw& Draw, int KindIndex)
{
    TSimSenderOptions Options = SimSenderKinds()[std::size_t(KindIndex)].Options;
    Options.Channel = Draw.Channel;
    Options.SampleNumber = Draw.SampleNumber;
    Options.Sound = SimSound(Draw.Words, quint32(Draw.Seed) * 31u + quint32(Row.Kind));
    return Options;
}

TSimReceiverOptions ReceiverOptions(const TRunDraw& Draw, int KindIndex)
{
    TSimReceiverOptions Options = SimReceiverKinds()[std::size_t(KindIndex)].Options;
    Options.Channel = Draw.Channel;
    Options.Seed = Draw.SamplerSeed;
    return Options;
}

// The first word of Got that differs from Want within Count words, -1 when none.
long FirstWrongWord(const std::vector<qint16>& Got, const std::vector<qint16>& Want, std::size_t Count)
{
    if (Got.size() < Count || Want.size() < Count)
        return 0;
    const auto Wrong = std::mismatch(Got.begin(), Got.begin() + long(Count), Want.begin());
    return Wrong.first == Got.begin() + long(Count) ? -1 : long(Wrong.first - Got.begin());
}

// ---- The machines as parties of the simulation.

// What both machines share as parties: start, abort, the time, and the messages they send.
// TParty (the derived class) takes a message and collects what else its machine hands out.
template <typename TMachine, typename TParty>
class TMachineParty : public TSimParty {
public:
    void Start(TSimMs Now)
    {
        FMachine.Start(SimTimeAt(Now));
        Collect(Now);
    }
    void Abort(TSimMs Now)
    {
        if (FMachine.Ended())
            return;
        FAborted = true;
        FMachine.Abort(SimTimeAt(Now));
        Collect(Now);
    }
    std::vector<TBytes> Advance(TSimMs Now) override
    {
        if (!FMachine.Ended() && MsOf(FMachine.WakeAt()) <= Now) {
            FMachine.Wake(SimTimeAt(Now));
            Collect(Now);
        }
        return std::move(FOut);
    }
    TSimMs NextWake() const override
    {
        if (!FOut.empty())
            return 0;
        return FMachine.Ended() ? SimNever : MsOf(FMachine.WakeAt());
    }

    const TMachine& Machine() const { return FMachine; }
    TSimMs EndedAt() const { return FEndedAt; }
    // The user aborted it while it ran.
    bool Aborted() const { return FAborted; }
    const std::string& Misuse() const { return FMisuse; }

protected:
    template <typename... TArgs>
    explicit TMachineParty(TArgs&&... Args) : FMachine(std::forward<TArgs>(Args)...)
    {
    }

    void Collect(TSimMs Now)
    {
        for (auto& Message : FMachine.TakeSends())
            FOut.push_back(std::move(Message));
        static_cast<TParty*>(this)->CollectMore();
        FMachine.TakeStatus();
        if (FMachine.Ended() && FEndedAt == SimNever)
            FEndedAt = Now;
    }

    std::string FMisuse;  // before the machine: a send machine's source may note one while it is made
    TMachine FMachine;
    std::vector<TBytes> FOut;
    TSimMs FEndedAt = SimNever;
    bool FAborted = false;
};

class TReceiveParty : public TMachineParty<TSampleDumpReceiver, TReceiveParty> {
public:
    explicit TReceiveParty(const TSampleDumpReceiver::TSettings& Settings) : TMachineParty(Settings) {}

    void Receive(const TBytes& Message, TSimMs Now) override
    {
        ++FHeard;
        if (FMachine.Ended())
            return;
        FMachine.Take(Message.data(), Message.size(), false, SimTimeAt(Now));
        Collect(Now);
    }

    const std::vector<qint16>& Store() const { return FStore; }
    // Messages that arrived from the sampler.
    int Heard() const { return FHeard; }

    // The packets the machine kept, into the store.
    void CollectMore()
    {
        for (const TSampleDumpReceiver::TKept& Kept : FMachine.TakeKept()) {
            if (Kept.Resize)
                FStore.assign(Kept.Words, 0);
            const std::size_t First = std::size_t(Kept.Index) * simsds::WordsPerPacket;
            if (Kept.Samples.size() > std::size_t(simsds::WordsPerPacket) || First + Kept.Samples.size() > FStore.size()) {
                FMisuse = "kept packet " + std::to_string(Kept.Index) + " outside the sample";
                continue;
            }
            std::copy(Kept.Samples.begin(), Kept.Samples.end(), FStore.begin() + long(First));
        }
    }

private:
    std::vector<qint16> FStore;
    int FHeard = 0;
};

class TSendParty : public TMachineParty<TSampleDumpSender, TSendParty> {
public:
    TSendParty(const TSampleDumpSender::TSettings& Settings, const std::vector<qint16>& Sound)
        : TMachineParty(Settings, [this, &Sound](quint32 Index, std::vector<qint16>& Samples) {
              const std::size_t First = std::size_t(Index) * simsds::WordsPerPacket;
              if (First >= Sound.size()) {
                  FMisuse = "asked for packet " + std::to_string(Index) + " past the sound";
                  Samples.clear();
                  return;
              }
              const std::size_t Count = std::min<std::size_t>(simsds::WordsPerPacket, Sound.size() - First);
              Samples.assign(Sound.begin() + long(First), Sound.begin() + long(First + Count));
          })
    {
    }

    void Receive(const TBytes& Message, TSimMs Now) override
    {
        if (FMachine.Ended())
            return;
        FMachine.Take(Message.data(), Message.size(), SimTimeAt(Now));
        Collect(Now);
    }
    void Left(TSimMs Now) override
    {
        if (FMachine.Ended())
            return;
        FMachine.BlockLeft(SimTimeAt(Now));
        Collect(Now);
    }

    void CollectMore() {}
};

enum class TRunEnd {
    Ended,
    Stalled,   // not ended, and nothing is due: the machine waits for no time and nothing is under way
    PastLimit  // not ended by the limit
};

template <typename TMachineParty>
TRunEnd RunUntilEnded(TSimRun& Run, TMachineParty& Host, TSimMs Limit)
{
    const auto Ended = [&] { return Host.Machine().Ended(); };
    if (!Run.RunUntil(Ended, Limit))
        return TRunEnd::PastLimit;
    return Ended() ? TRunEnd::Ended : TRunEnd::Stalled;
}

// Runs Host until it ended, with the user's abort at Draw.AbortAt.
template <typename TMachineParty>
TRunEnd RunMachine(TSimRun& Run, TMachineParty& Host, const TRunDraw& Draw, TSimMs Limit)
{
    Host.Start(0);
    if (Draw.AbortAt != SimNever) {
        Run.RunUntil([&] { return Host.Machine().Ended() || Run.Now() >= Draw.AbortAt; }, std::min(Limit, Draw.AbortAt));
        Host.Abort(Run.Now());
    }
    return RunUntilEnded(Run, Host, Limit);
}

std::string NotEndedWhy(TRunEnd End, TSimMs Limit, const char* Machine)
{
    if (End == TRunEnd::Stalled)
        return std::string("the ") + Machine + " waits for nothing: it has not ended, wants no wake, and nothing is under way";
    return std::string("the ") + Machine + " did not end within " + std::to_string(Limit) + " ms";
}

// The time a dump may take: the wire's time (of every dump the sampler made), a twentieth more, what
// the losses cost, and the time the sampler held it on purpose.
TSimMs Bound(TSimMs Wire, TSimMs LossCost, TSimMs Held)
{
    return Wire + Wire / 20 + 200 + LossCost + Held;
}

// A failure is honest only with an excuse; a dump ends within its bound, a failed one within the
// machine's limits after it.
TVerdict Judge(TVerdict Verdict, TSimMs Bound, TSimMs FailureAllowance)
{
    if (Verdict.End == TEnd::HonestFailure && Verdict.Excuse.empty()) {
        Verdict.End = TEnd::Fault;
        Verdict.Why = "failed, though the sampler allowed recovery: " + Verdict.Why;
    }
    const TSimMs Allowed = Verdict.End == TEnd::Exact ? Bound : Bound + FailureAllowance;
    if (Verdict.End != TEnd::Fault && Verdict.Time > Allowed) {
        Verdict.End = TEnd::Fault;
        Verdict.Why = "took " + std::to_string(Verdict.Time) + " ms, more than the " + std::to_string(Allowed)
                      + " ms allowed (" + Verdict.Why + ")";
    }
    return Verdict;
}

// The longest time within From to Until in which the link lost every message either way: from a
// message lost to the next that reached the other end, or to Until.
TSimMs LongestLoss(const TSimLink& Link, TSimMs Until, TSimMs From = 0)
{
    std::vector<TSimLink::TSent> Sent;
    for (const TSimWay Way : {TSimWay::ToSampler, TSimWay::FromSampler})
        for (const TSimLink::TSent& One : Link.Sent(Way))
            if (One.At < Until)
                Sent.push_back(One);
    std::stable_sort(Sent.begin(), Sent.end(), [](const auto& A, const auto& B) { return A.At < B.At; });
    TSimMs Longest = 0;
    TSimMs LostFrom = -1;
    const auto RunEnds = [&](TSimMs At) {
        if (LostFrom >= 0)
            Longest = std::max(Longest, At - std::max(LostFrom, From));
        LostFrom = -1;
    };
    for (const TSimLink::TSent& One : Sent) {
        if (One.Lost && LostFrom < 0)
            LostFrom = One.At;
        if (!One.Lost)
            RunEnds(One.At);
    }
    if (Until != SimNever)
        RunEnds(Until);
    return Longest;
}

// The link lost every message either way for most of the machine's silence limit before the machine
// ended: no machine can recover there, and it gives up after its bounded tries.
std::string LinkDeadExcuse(const TSimLink& Link, TSimMs EndedAt, TSimMs SilenceLimit)
{
    const TSimMs Longest = LongestLoss(Link, EndedAt, EndedAt - SilenceLimit);
    if (Longest < SilenceLimit * 8 / 10)
        return {};
    return "the link lost every message for " + std::to_string(Longest) + " ms";
}

// Why the sampler made a receive's recovery impossible, from what never arrived: a header of a dump
// started on it, or a header or packet its kind cannot send again. Empty when nothing was lost for good.
std::string ReceiveExcuse(const TSimSenderKind& Kind, const TRunDraw& Draw, const TSimSendingSampler& Sampler,
                          const TSimLink& Link)
{
    const std::vector<int>& Sent = Sampler.Sent();
    const std::vector<TSimLink::TSent>& OnWire = Link.Sent(TSimWay::FromSampler);
    // Of the packets the sampler sent: 0 none of it arrived, 1 one did.
    bool HeaderArrived = false;
    std::vector<int> Arrived(std::size_t(simsds::PacketsOf(Draw.Words)), -1);
    for (std::size_t i = 0; i < Sent.size() && i < OnWire.size(); ++i) {
        if (Sent[i] < 0)
            HeaderArrived = HeaderArrived || !OnWire[i].Lost;
        else
            Arrived[std::size_t(Sent[i])] = std::max(Arrived[std::size_t(Sent[i])], OnWire[i].Lost ? 0 : 1);
    }
    if (!Sent.empty() && !HeaderArrived) {
        if (Draw.SamplerStarts)
            return "the header of a dump started on the sampler never arrived: only the user can start it again";
        if (!Kind.HeaderGone.empty())
            return "its header never arrived, and " + Kind.HeaderGone;
    }
    const auto Missing = std::find(Arrived.begin(), Arrived.end(), 0);
    if (HeaderArrived && Missing != Arrived.end()) {
        const std::string& Gone = Missing + 1 == Arrived.end() ? Kind.LastPacketGone : Kind.PacketGone;
        if (!Gone.empty())
            return "packet " + std::to_string(Missing - Arrived.begin()) + " never arrived, and " + Gone;
    }
    // Every dump the receive may ask for went past a packet that never arrived: it gives up after
    // its bounded tries.
    if (Sampler.Dumps() > TSampleDumpReceiver::MaxDumpRequests
        && Sampler.Options().AfterNak == TSimSenderOptions::TAfterNak::ResendLast)
        return "each of its " + std::to_string(Sampler.Dumps())
               + " dumps went past a packet that never arrived, and it sends only its last packet again";
    // A silence longer than 128 packets at the standard's 20 ms each: the packet numbers after it
    // cannot tell the packets' places, and only a new dump can.
    const TSimMs Numbers = 128 * 20;
    if (!Kind.HeaderGone.empty() && LongestLoss(Link, SimNever) >= Numbers)
        return "the link lost every message for over " + std::to_string(Numbers) + " ms, and " + Kind.HeaderGone;
    return {};
}

TVerdict ReceiveDump(const TRow& Row, const TRunDraw& Draw, TSimLink& Link)
{
    TSimSendingSampler Sampler(SenderOptions(Row, Draw, Row.Kind));
    const std::vector<qint16>& Sound = Sampler.Options().Sound;
    TSampleDumpReceiver::TSettings Settings;
    Settings.Channel = Draw.Channel;
    Settings.Request = !Draw.SamplerStarts;
    Settings.Number = Draw.SampleNumber;
    TReceiveParty Host(Settings);
    if (Draw.SamplerStarts)
        Sampler.StartDump();
    TSimRun Run(Link, Host, Sampler);

    const TSimMs Wire = WireTime(Draw, Sampler.Options().HeaderTwice ? 2 : 1, Sampler.Options().PacketsTwice ? 2 : 1);
    const TSimMs Limit = 8 * Wire + 300000;
    TVerdict Verdict;
    TRunEnd End = RunMachine(Run, Host, Draw, Limit);
    // Nothing of the dump started on the sampler arrived: the receive cannot tell it from a user who
    // has not started it yet, and waits, until the user gives up.
    const bool GaveUp = End == TRunEnd::Stalled && Draw.SamplerStarts && Host.Heard() == 0;
    if (GaveUp) {
        Host.Abort(Run.Now());
        End = RunUntilEnded(Run, Host, Limit);
    }
    if (End != TRunEnd::Ended) {
        Verdict.Why = NotEndedWhy(End, Limit, "receive");
        Verdict.Time = Run.Now();
        return Verdict;
    }
    const TSampleDumpReceiver& Machine = Host.Machine();
    Verdict.Time = Host.EndedAt();
    Run.RunFor(Host.EndedAt() + QuietAfterEnd);
    const TSimMs DumpBound = Bound(Wire * std::max(1, Sampler.Dumps()), ReceiveLossCost(Link), 0);

    if (!Host.Misuse().empty()) {
        Verdict.Why = Host.Misuse();
    } else if (Machine.Whole()) {
        const long Wrong = FirstWrongWord(Host.Store(), Sound, Sound.size());
        if (Machine.Failed())
            Verdict.Why = "whole and failed at once: " + Machine.ErrorText().toStdString();
        else if (Host.Store().size() != Sound.size() || Machine.Words() != Sound.size())
            Verdict.Why = "whole with " + std::to_string(Host.Store().size()) + " words of " + std::to_string(Sound.size());
        else if (Wrong >= 0)
            Verdict.Why = "whole with word " + std::to_string(Wrong) + " wrong";
        else
            Verdict.End = TEnd::Exact;
    } else if (Host.Aborted() || GaveUp) {
        Verdict.End = TEnd::HonestFailure;
        Verdict.Why = GaveUp ? "nothing arrived; the user gave up" : "aborted";
        Verdict.Excuse = GaveUp ? "the user gave up" : "the user aborted";
    } else if (Machine.Failed() && !Machine.ErrorText().isEmpty()) {
        Verdict.End = TEnd::HonestFailure;
        Verdict.Why = Machine.ErrorText().toStdString();
        Verdict.Excuse = ReceiveExcuse(SimSenderKinds()[std::size_t(Row.Kind)], Draw, Sampler, Link);
        if (Verdict.Excuse.empty())
            Verdict.Excuse = LinkDeadExcuse(Link, Verdict.Time, Ms(Settings.ReplyTimeout));
    } else {
        Verdict.Why = "ended neither whole nor failed with a text";
    }
    if (Verdict.End == TEnd::HonestFailure && Sampler.Dumping())
        return {TEnd::Fault, "the sampler still sends " + std::to_string(QuietAfterEnd) + " ms after the receive ended ("
                                 + Verdict.Why + ")", Verdict.Time, {}};
    return Judge(Verdict, DumpBound, ReceiveFailureAllowance);
}

// Why the sampler made a send's recovery impossible: the last packet or an ACK of it was lost, and its
// kind cannot give the answer again. Empty when it can.
std::string SendExcuse(const TSimReceiverKind& Kind, const TSimLink& Link)
{
    const auto LastLost = [&](TSimWay Way, quint8 Id) {
        return std::any_of(Link.Lost().begin(), Link.Lost().end(), [&](const TSimLink::TLost& Lost) {
            return Lost.Way == Way && Lost.Id == Id && Lost.AfterLast;
        });
    };
    if (!Kind.LastPacketGone.empty() && LastLost(TSimWay::ToSampler, simsds::Packet))
        return "the last packet was lost, and " + Kind.LastPacketGone;
    if (!Kind.LastAckGone.empty() && LastLost(TSimWay::FromSampler, simsds::Ack))
        return "an ACK of the last packet was lost, and " + Kind.LastAckGone;
    return {};
}

TVerdict SendDump(const TRow& Row, const TRunDraw& Draw, TSimLink& Link)
{
    TSimReceivingSampler Sampler(ReceiverOptions(Draw, Row.Kind));
    const std::vector<qint16> Sound = SimSound(Draw.Words, quint32(Draw.Seed) * 31u + quint32(Row.Kind));
    TSampleDumpSender::TSettings Settings;
    Settings.Channel = Draw.Channel;
    Settings.SampleNumber = Draw.SampleNumber;
    Settings.Frames = Draw.Words;
    Settings.Latency = std::chrono::milliseconds(Draw.Link.LatencyToSampler + Draw.Link.LatencyFromSampler);
    TSendParty Host(Settings, Sound);
    TSimRun Run(Link, Host, Sampler);

    const TSimMs Wire = WireTime(Draw, 1, 1);
    const TSimMs Limit = 8 * Wire + 300000;
    TVerdict Verdict;
    if (const TRunEnd End = RunMachine(Run, Host, Draw, Limit); End != TRunEnd::Ended) {
        Verdict.Why = NotEndedWhy(End, Limit, "send");
        Verdict.Time = Run.Now();
        return Verdict;
    }
    const TSampleDumpSender& Machine = Host.Machine();
    Verdict.Time = Host.EndedAt();
    const TSimMs DumpBound = Bound(Wire, SendLossCost(Link, Sampler.Dropped(), simsds::PacketsOf(Draw.Words)), Sampler.Held());

    const bool SamplerExact = Sampler.Complete() && Sampler.Stored() == Sound;
    const long Wrong = FirstWrongWord(Sampler.Stored(), Sound, Sampler.WordsTaken());
    if (!Host.Misuse().empty()) {
        Verdict.Why = Host.Misuse();
    } else if (Wrong >= 0) {
        Verdict.Why = "the sampler took word " + std::to_string(Wrong) + " wrong";
    } else if (Machine.Complete()) {
        // Only a send the sampler confirmed says "Transfer complete!".
        if (SamplerExact)
            Verdict.End = TEnd::Exact;
        else
            Verdict.Why = "complete, but the sampler holds " + std::to_string(Sampler.WordsTaken()) + " of "
                          + std::to_string(Sound.size()) + " words";
    } else if (Host.Aborted()) {
        Verdict.End = TEnd::HonestFailure;
        Verdict.Why = "aborted";
        Verdict.Excuse = "the user aborted";
    } else if (Machine.Failed() ? !Machine.ErrorText().isEmpty() : !Machine.NoticeText().isEmpty()) {
        // Failed, or done with a notice that the sampler did not confirm it.
        Verdict.End = TEnd::HonestFailure;
        Verdict.Why = (Machine.Failed() ? Machine.ErrorText() : "done unconfirmed: " + Machine.NoticeText()).toStdString();
        Verdict.Excuse = SendExcuse(SimReceiverKinds()[std::size_t(Row.Kind)], Link);
        // The limits of silence before and after the last packet went.
        for (const TMs Limit : {Settings.SilenceLimit, Settings.LastAnswerLimit})
            if (Verdict.Excuse.empty())
                Verdict.Excuse = LinkDeadExcuse(Link, Verdict.Time, Ms(Limit));
    } else {
        Verdict.Why = Machine.Failed() ? "failed without a text" : "done, neither complete nor with a notice";
    }
    return Judge(Verdict, DumpBound, SendFailureAllowance);
}

// Counts one dump in its row and says what went wrong with it, with the line that replays it.
void Record(const std::string& RowKey, const std::string& Filter, const TRunDraw& Draw, const TVerdict& Verdict,
            const TSimLink& Link, bool Replaying)
{
    TRowCounts& Counts = Table()[RowKey];
    Counts.Filter = Filter;
    if (Verdict.End == TEnd::HonestFailure && Counts.Excuse.empty())
        Counts.Excuse = Verdict.Excuse;
    ++Counts.Dumps;
    Counts.Longest = std::max(Counts.Longest, Verdict.Time);
    switch (Verdict.End) {
    case TEnd::Exact:
        ++Counts.Exact;
        break;
    case TEnd::HonestFailure:
        ++Counts.Failed;
        break;
    case TEnd::Fault:
        ++Counts.Faults;
        break;
    }
    const std::string Replay = "SDS_SIM_SEED=" + std::to_string(Draw.Seed) + " --gtest_filter='" + Filter + "'";
    const std::string Story = "seed " + std::to_string(Draw.Seed) + ", " + std::to_string(Draw.Words) + " words, "
                              + std::to_string(Link.Losses()) + " lost, ended at " + std::to_string(Verdict.Time)
                              + " ms: " + Verdict.Why + "\nreplay: " + Replay + "\nthe last messages:\n"
                              + Link.Story(Replaying ? 400 : 40);
    if (Replaying)
        std::printf("%s\n", Story.c_str());
    EXPECT_NE(Verdict.End, TEnd::Fault) << Story;
}

std::vector<int> SeedsOfRow(int Count)
{
    if (const std::optional<int> Seed = ReplaySeed())
        return {*Seed};
    std::vector<int> Seeds;
    for (int Seed = 1; Seed <= Count; ++Seed)
        Seeds.push_back(Seed);
    return Seeds;
}

std::string CurrentFilter()
{
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(Info->test_suite_name()) + "." + Info->name();
}

class SampleDumpSimulation : public ::testing::TestWithParam<TRow> {};

TEST_P(SampleDumpSimulation, EveryDumpEndsExactOrHonestlyFailedInBoundedTime)
{
    const TRow Row = GetParam();
    for (const int Seed : SeedsOfRow(SeedsPerRow)) {
        const TRunDraw Draw = DrawRun(Row.Name(), Row.Loss, Seed);
        TSimLink Link(Draw.Link);
        const TVerdict Verdict = Row.Side == TSide::ReceiveFrom ? ReceiveDump(Row, Draw, Link) : SendDump(Row, Draw, Link);
        Record("machine: " + Row.Name(), CurrentFilter(), Draw, Verdict, Link, ReplaySeed().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, SampleDumpSimulation, ::testing::ValuesIn(Rows(AllLosses)), RowName);

// ---- The simulated samplers against each other: each kind against the first kind of the other
// direction, which stands where the program would. With nothing lost every dump arrives exact within
// the bound; with one message lost the samplers need not recover, but never take a word wrong. (Under
// heavier loss two samplers can take a packet 128 packets on for the one they wait for: the standard's
// packet numbers wrap at 128.)

class SimulatedSamplers : public ::testing::TestWithParam<TRow> {};

TEST_P(SimulatedSamplers, AgainstTheFirstKindEveryDumpIsExactOrKnownIncomplete)
{
    const TRow Row = GetParam();
    for (const int Seed : SeedsOfRow(PeerSeedsPerRow)) {
        TRunDraw Draw = DrawRun(Row.Name(), Row.Loss, Seed);
        Draw.SamplerStarts = true;
        const int SenderKind = Row.Side == TSide::ReceiveFrom ? Row.Kind : 0;
        const int ReceiverKind = Row.Side == TSide::SendTo ? Row.Kind : 0;
        TSimSendingSampler Sender(SenderOptions(Row, Draw, SenderKind));
        TSimReceivingSampler Receiver(ReceiverOptions(Draw, ReceiverKind));
        TSimLink Link(Draw.Link);
        // The receiving sampler stands at the host's end; the dump starts on the sending one.
        TSimRun Run(Link, Receiver, Sender);
        Sender.StartDump();
        const TSimMs Wire = WireTime(Draw, Sender.Options().HeaderTwice ? 2 : 1, Sender.Options().PacketsTwice ? 2 : 1);
        const TSimMs Limit = 2 * Wire + 60000;
        Run.RunUntil([&] { return !Sender.Dumping() && Receiver.NextWake() == SimNever && Link.NextDue() == SimNever; },
                     Limit);

        TVerdict Verdict;
        Verdict.Time = Run.Now();
        const std::vector<qint16>& Sound = Sender.Options().Sound;
        const long Wrong = FirstWrongWord(Receiver.Stored(), Sound, Receiver.WordsTaken());
        if (Wrong >= 0) {
            Verdict.Why = "the receiving sampler took word " + std::to_string(Wrong) + " wrong";
        } else if (Receiver.Complete() && Receiver.Stored() == Sound) {
            Verdict.End = TEnd::Exact;
        } else if (Row.Loss == TSimLoss::None) {
            Verdict.Why = "nothing was lost, but the receiving sampler holds " + std::to_string(Receiver.WordsTaken())
                          + " of " + std::to_string(Sound.size()) + " words";
        } else {
            Verdict.End = TEnd::HonestFailure;
            Verdict.Why = "incomplete after losses";
            Verdict.Excuse = "a loss the two samplers need not recover from";
        }
        if (Row.Loss == TSimLoss::None && Verdict.End == TEnd::Exact)
            // A receiving sampler one packet behind leaves the first packet unanswered until the
            // sending one's wait runs out.
            Verdict = Judge(Verdict, Bound(Wire, Sender.Options().PacketWait, Receiver.Held()), 0);
        Record("peers:   " + Row.Name(), CurrentFilter(), Draw, Verdict, Link, ReplaySeed().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, SimulatedSamplers, ::testing::ValuesIn(Rows(SingleLosses)), RowName);

}  // namespace
