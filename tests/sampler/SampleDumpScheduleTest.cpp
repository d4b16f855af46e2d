// The Sample Dump receive and send machines against the simulated samplers over a link that follows a
// random schedule: messages lost, copied, damaged, packets held back past later ones; WAITs, NAKs of any
// number and CANCELs from nowhere; messages on other channels; the machine's thread stalled while time
// goes on (a jump of its clock). Each schedule also picks how the machine is carried: by its thread
// alone, or with the JACK process cycle answering under the machine's arm (the answer rule the JACK
// back end runs, which goes on answering while the thread stalls), in closed or open loop.
//
// Whatever the schedule, the machine keeps its promises: it ends within the time its header states; a
// receive reported whole holds the sound the sampler sent; a send reported complete was acknowledged
// packet by packet by a sampler that holds the right data (one the user chose open loop: every packet
// left the port, in order); after any call a machine that has not ended wants to be woken later than
// now; and where the schedule disturbs nothing, the transfer ends with the sound whole.
//
// SDS_SCHEDULES=<n> runs n schedules of each direction in place of the fixed seeds; SDS_SCHEDULE_SEED=<n>
// runs schedule n alone and prints its messages. A broken promise prints the line that replays it.

#include "platform/midi/SampleDumpAnswers.h"
#include "sampler/SampleDumpReceiver.h"
#include "sampler/SampleDumpSender.h"
#include "tests/peers/sdssim/SimMachineTime.h"
#include "tests/peers/sdssim/SimSamplerKinds.h"
#include "tests/peers/sdssim/SimSdsWire.h"
#include "tests/peers/sdssim/SimSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>

// Its own namespace: the test programs are built in unity, beside the simulation's helpers.
namespace sdsschedule {
namespace {

using TBytes = std::vector<quint8>;
using TClock = std::chrono::steady_clock;

constexpr int CiSchedules = 1000;


std::optional<int> EnvNumber(const char* Name)
{
    const char* Value = std::getenv(Name);
    if (!Value || !*Value)
        return std::nullopt;
    return std::atoi(Value);
}

// ---- The schedule.

struct TSchedule {
    int Seed = 0;
    quint32 Words = 0;
    quint8 Channel = 0;
    int Kind = 0;             // of the sampler, in its direction's list
    bool SamplerStarts = false;
    bool OpenLoop = false;
    bool Jack = false;        // the process cycle answers under the arm
    TSimMs ThreadDelay = 0;   // from a message's arrival until the machine's thread takes it
    int LossPercent = 0;
    int CopyPercent = 0;
    int DamagePercent = 0;
    int LatePercent = 0;      // held back by up to LateBy: later messages pass it
    TSimMs LateBy = 0;
    int StraysPerSecond = 0;  // on average: a WAIT, NAK, CANCEL or other-channel message
    bool StrayCancels = false;
    int StallsPerSecond = 0;  // on average: the thread stalls for up to StallUpTo
    TSimMs StallUpTo = 0;
};

TSchedule DrawSchedule(int Seed, bool Receive)
{
    std::mt19937 Random(quint32(Seed) * 2654435761u + (Receive ? 1u : 2u));
    const auto Chance = [&](int Percent) { return int(Random() % 100) < Percent; };
    TSchedule S;
    S.Seed = Seed;
    S.Words = Chance(10) ? 1 + Random() % 40 : Chance(10) ? 40 * (1 + Random() % 160) : 1 + Random() % 1200;
    S.Channel = quint8(Random() % 16);
    S.Kind = int(Random() % (Receive ? SimSenderKinds().size() : SimReceiverKinds().size()));
    S.SamplerStarts = Receive && Chance(20);
    S.OpenLoop = Chance(15);
    S.Jack = !S.OpenLoop && Chance(50);
    S.ThreadDelay = TSimMs(Random() % 4);
    S.LossPercent = Chance(70) ? int(Random() % 12) : 0;
    S.CopyPercent = Chance(40) ? int(Random() % 10) : 0;
    S.DamagePercent = Chance(40) ? int(Random() % 8) : 0;
    S.LatePercent = Chance(40) ? int(Random() % 10) : 0;
    S.LateBy = 1 + TSimMs(Random() % 300);
    S.StraysPerSecond = Chance(50) ? int(Random() % 4) : 0;
    S.StrayCancels = Chance(10);
    S.StallsPerSecond = Chance(40) ? 1 + int(Random() % 3) : 0;
    S.StallUpTo = 1 + TSimMs(Random() % 3000);
    return S;
}

// Nothing is lost, damaged, copied, late or stray, and the thread never stalls: the transfer ends
// with the sound whole.
bool Undisturbed(const TSchedule& S)
{
    return S.LossPercent == 0 && S.CopyPercent == 0 && S.DamagePercent == 0 && S.LatePercent == 0 && S.StraysPerSecond == 0
           && S.StallsPerSecond == 0;
}

std::string Describe(const TSchedule& S, bool Receive)
{
    const std::string Kind = Receive ? SimSenderKinds()[std::size_t(S.Kind)].Name : SimReceiverKinds()[std::size_t(S.Kind)].Name;
    return std::string(Receive ? "receive from " : "send to ") + Kind + ", " + std::to_string(S.Words) + " words"
           + (S.SamplerStarts ? ", started on the sampler" : "") + (S.OpenLoop ? ", open loop" : "")
           + (S.Jack ? ", process-cycle answers" : "") + ", lost " + std::to_string(S.LossPercent) + "%, copied "
           + std::to_string(S.CopyPercent) + "%, damaged " + std::to_string(S.DamagePercent) + "%, late "
           + std::to_string(S.LatePercent) + "% by " + std::to_string(S.LateBy) + " ms, strays "
           + std::to_string(S.StraysPerSecond) + "/s" + (S.StrayCancels ? " with CANCELs" : "") + ", stalls "
           + std::to_string(S.StallsPerSecond) + "/s up to " + std::to_string(S.StallUpTo) + " ms";
}

// The time to the next of events that come PerSecond a second on average, at random.
TSimMs Gap(std::mt19937& Random, int PerSecond)
{
    std::exponential_distribution<double> Next(PerSecond / 1000.0);
    return 1 + TSimMs(Next(Random));
}

// ---- The link that follows the schedule, and the story of its messages.

enum class TWay { ToSampler, ToHost };

class TScheduleLink {
public:
    TScheduleLink(const TSchedule& Schedule, std::mt19937& Random) : FS(Schedule), FRandom(Random) {}

    // Puts Message on the wire at Now; answers when its last byte has left the port.
    TSimMs Send(TWay Way, TBytes Message, TSimMs Now, const char* Note = "")
    {
        const int W = int(Way);
        FWireFreeUs[W] = std::max(FWireFreeUs[W], Now * 1000) + simsds::WireMicros(Message.size());
        const TSimMs Left = (FWireFreeUs[W] + 999) / 1000;
        if (Chance(FS.LossPercent)) {
            Record(Now, Way, Message, std::string(Note) + " LOST");
            return Left;
        }
        if (Message.size() == simsds::PacketSize && Chance(FS.DamagePercent)) {
            Message[5 + FRandom() % 120] ^= 0x01;
            Record(Now, Way, Message, std::string(Note) + " DAMAGED");
        } else {
            Record(Now, Way, Message, Note);
        }
        // Only data packets are held back past later messages, and a copy follows its message at once
        // (a packet's copy may come later): a header after packets starts a new sample on a sampler,
        // and an ACK held back past the next packet answers that one, which no machine can tell.
        const bool Packet = Message.size() == simsds::PacketSize;
        const TSimMs Due = Left + 1 + (Packet && Chance(FS.LatePercent) ? TSimMs(FRandom() % quint32(FS.LateBy)) : 0);
        if (Chance(FS.CopyPercent))
            Put(Way, Due + (Packet ? TSimMs(FRandom() % 50) : 0), Message);
        Put(Way, Due, std::move(Message));
        return Left;
    }

    // Messages from nowhere, StraysPerSecond on average: to the host a WAIT, a NAK of any
    // number, a CANCEL or a message on another channel; to the sampler only messages on other channels.
    void Strays(TSimMs Now)
    {
        if (FS.StraysPerSecond == 0)
            return;
        if (FNextStray < 0)
            FNextStray = Now + Gap(FRandom, FS.StraysPerSecond);
        for (; FNextStray <= Now; FNextStray += Gap(FRandom, FS.StraysPerSecond))
            Stray(Now);
    }
    TSimMs NextStray() const { return FS.StraysPerSecond == 0 ? SimNever : std::max<TSimMs>(FNextStray, 0); }

    std::vector<TBytes> Deliver(TWay Way, TSimMs Now)
    {
        std::vector<TBytes> Arrived;
        auto& Flights = FFlights[int(Way)];
        while (!Flights.empty() && Flights.front().Due <= Now) {
            Arrived.push_back(std::move(Flights.front().Message));
            Flights.pop_front();
        }
        return Arrived;
    }

    TSimMs NextDue() const
    {
        TSimMs Next = SimNever;
        for (const auto& Flights : FFlights)
            if (!Flights.empty())
                Next = std::min(Next, Flights.front().Due);
        return Next;
    }

    const std::string& Story() const { return FStory; }
    void Note(const std::string& Line) { FStory += Line + '\n'; }

private:
    struct TFlight {
        TSimMs Due;
        TBytes Message;
    };

    bool Chance(int Percent) { return Percent > 0 && int(FRandom() % 100) < Percent; }

    void Stray(TSimMs Now)
    {
        const quint8 Other = quint8((FS.Channel + 1 + FRandom() % 15) & 0x0F);
        const TWay Way = FRandom() % 3 == 0 ? TWay::ToSampler : TWay::ToHost;
        TBytes Message;
        switch (Way == TWay::ToSampler ? 0 : FRandom() % 4) {
        case 0: {
            const qint16 Words[simsds::WordsPerPacket] = {};
            Message = FRandom() % 2 ? simsds::MakePacket(Other, quint8(FRandom() % 128), Words, simsds::WordsPerPacket)
                                    : simsds::MakeHandshake(simsds::TId(simsds::Ack), Other, quint8(FRandom() % 128));
            break;
        }
        case 1:
            Message = simsds::MakeHandshake(simsds::Wait, FS.Channel, quint8(FRandom() % 128));
            break;
        case 2:
            Message = simsds::MakeHandshake(simsds::Nak, FS.Channel, quint8(FRandom() % 128));
            break;
        default:
            if (!FS.StrayCancels)
                return;
            Message = simsds::MakeHandshake(simsds::Cancel, FS.Channel, quint8(FRandom() % 128));
            break;
        }
        Record(Now, Way, Message, " (stray)");
        Put(Way, Now + 1, std::move(Message));
    }

    void Put(TWay Way, TSimMs Due, TBytes Message)
    {
        auto& Flights = FFlights[int(Way)];
        auto Place = std::upper_bound(Flights.begin(), Flights.end(), Due,
                                      [](TSimMs D, const TFlight& F) { return D < F.Due; });
        Flights.insert(Place, {Due, std::move(Message)});
    }

    void Record(TSimMs Now, TWay Way, const TBytes& Message, const std::string& Note)
    {
        if (FStory.size() < 400000)
            FStory += std::to_string(Now) + " ms " + (Way == TWay::ToSampler ? "-> " : "<- ") + simsds::Describe(Message)
                      + (Message.size() > 2 && Message[2] != FS.Channel ? " (other channel)" : "") + Note + '\n';
    }

    const TSchedule& FS;
    std::mt19937& FRandom;
    std::deque<TFlight> FFlights[2];
    qint64 FWireFreeUs[2] = {0, 0};
    TSimMs FNextStray = -1;
    std::string FStory;
};

// The output of the process cycle the rule answers in: what it sends goes on the link at once.
class TCycleOutput final : public plat::MidiImmediateOutput {
public:
    TCycleOutput(TScheduleLink& Link, TSimMs Now) : FLink(Link), FNow(Now) {}
    bool Fits(std::size_t) const override { return true; }
    bool Send(const quint8* Bytes, std::size_t Length) override
    {
        FLink.Send(TWay::ToSampler, TBytes(Bytes, Bytes + Length), FNow, " (process cycle)");
        return true;
    }

private:
    TScheduleLink& FLink;
    TSimMs FNow;
};

// ---- The run: the sampler, the link, and the machine carried as its thread and the process cycle
// would carry it.

struct TArrival {
    TBytes Bytes;
    quint64 Ordinal;
    bool Answered;
    TSimMs At;
};

struct TOutcome {
    std::string Broken;  // the first promise broken
    TSimMs Time = 0;
};

// What both directions share: the clock, the link, the stalls, the arrivals and the checks.
template <typename TMachine>
class TScheduleRun {
public:
    TScheduleRun(const TSchedule& Schedule, TMachine& Machine, TSimParty& Sampler)
        : FS(Schedule), FRandom(quint32(Schedule.Seed) * 7919u + 17u), FLink(Schedule, FRandom), FMachine(Machine),
          FSampler(Sampler)
    {
        FAnswers.Reset(Schedule.Channel);
    }

    TScheduleLink& Link() { return FLink; }
    TSimMs Now() const { return FNow; }

    // After every call into the machine: a machine that has not ended wants to be woken later. Only
    // where the thread is late (a deadline passed before the call, or the message taken came during
    // a stall) may a deadline after a call other than Wake lie in the past: the thread wakes the
    // machine next.
    void Check(const char* Call, bool Late = false)
    {
        const TSimMs Wake = FMachine.Ended() ? SimNever : SimMsOf(FMachine.WakeAt());
        const bool Overdue = (Late || FWakeBefore <= FNow) && std::string_view(Call) != "Wake";
        if (FOutcome.Broken.empty() && Wake <= FNow && !Overdue)
            FOutcome.Broken = std::string("after ") + Call + " at " + std::to_string(FNow)
                              + " ms the machine wants to be woken at " + std::to_string(Wake) + " ms";
        FWakeBefore = Wake;
    }

    void SendAll(std::vector<sds::TMessage> Messages)
    {
        for (auto& Message : Messages)
            FLeft.push_back(FLink.Send(TWay::ToSampler, TBytes(Message.begin(), Message.end()), FNow));
    }

    // Runs until the machine has ended, and a while after (the sampler finishes), or the limit.
    // Carry(Arrivals, BlocksLeft, Now, Late) is the machine's thread: it takes the arrivals and does
    // what is due; Late: the thread comes later than something was due for it (it stalled).
    template <typename TCarry>
    TOutcome Run(TSimMs Limit, TCarry&& Carry)
    {
        FStallUntil = 0;
        for (;;) {
            for (auto& Message : FLink.Deliver(TWay::ToSampler, FNow))
                FSampler.Receive(Message, FNow);
            for (auto& Message : FLink.Deliver(TWay::ToHost, FNow)) {
                if (FS.OpenLoop && !std::is_same_v<TMachine, TSampleDumpReceiver>)
                    continue;  // an open-loop send does not listen
                TCycleOutput Output(FLink, FNow);
                const bool Answered = FS.Jack && FAnswers.Answer(Message.data(), Message.size(), FOrdinal, Output);
                FArrivals.push_back({std::move(Message), FOrdinal++, Answered, FNow});
            }
            for (auto& Message : FSampler.Advance(FNow))
                FLink.Send(TWay::ToHost, std::move(Message), FNow);
            FLink.Strays(FNow);
            if (FS.StallsPerSecond > 0 && FNextStall < 0)
                FNextStall = Gap(FRandom, FS.StallsPerSecond);
            if (!FMachine.Ended() && FS.StallsPerSecond > 0 && FNow >= FNextStall) {
                FStallUntil = FNow + 1 + TSimMs(FRandom() % quint32(FS.StallUpTo));
                FNextStall = FStallUntil + Gap(FRandom, FS.StallsPerSecond);
                FLink.Note(std::to_string(FNow) + " ms the machine's thread stalls until " + std::to_string(FStallUntil) + " ms");
            }
            if (!FMachine.Ended() && FNow >= FStallUntil && ThreadDue() <= FNow) {
                const bool Late = ThreadDue() < FNow;
                std::vector<TArrival> Taken;
                while (!FArrivals.empty() && FArrivals.front().At + FS.ThreadDelay <= FNow) {
                    Taken.push_back(std::move(FArrivals.front()));
                    FArrivals.pop_front();
                }
                int Left = 0;
                while (!FLeft.empty() && FLeft.front() <= FNow) {
                    FLeft.pop_front();
                    ++Left;
                }
                Carry(Taken, Left, FNow, Late);
            }
            if (!FOutcome.Broken.empty())
                break;
            if (FMachine.Ended() && FEndedAt < 0)
                FEndedAt = FNow;
            const TSimMs Next = NextDue();
            if (Next == SimNever || (FEndedAt >= 0 && Next > FEndedAt + 20000))
                break;
            if (Next > Limit && FEndedAt < 0) {
                FOutcome.Broken = "not ended within the " + std::to_string(Limit) + " ms its machine states";
                break;
            }
            FNow = std::max(Next, FNow + 1);
        }
        if (FOutcome.Broken.empty() && !FMachine.Ended())
            FOutcome.Broken = "not ended, and it waits for nothing";
        FOutcome.Time = FEndedAt >= 0 ? FEndedAt : FNow;
        return FOutcome;
    }

    plat::SampleDumpAnswers& Answers() { return FAnswers; }
    quint64 Seen() const { return FSeen; }
    void Saw(quint64 Seen) { FSeen = Seen; }
    TOutcome& Outcome() { return FOutcome; }

private:
    TSimMs ThreadDue() const
    {
        TSimMs Due = FMachine.Ended() ? SimNever : SimMsOf(FMachine.WakeAt());
        if (!FArrivals.empty())
            Due = std::min(Due, FArrivals.front().At + FS.ThreadDelay);
        if (!FLeft.empty())
            Due = std::min(Due, FLeft.front());
        return Due;
    }

    TSimMs NextDue() const
    {
        TSimMs Next = std::min({FLink.NextDue(), FSampler.NextWake()});
        if (!FMachine.Ended())
            Next = std::min(Next, std::max(ThreadDue(), FStallUntil));
        Next = std::min(Next, FLink.NextStray());
        if (FS.StallsPerSecond > 0 && !FMachine.Ended())
            Next = std::min(Next, FNextStall);
        return Next;
    }

    const TSchedule& FS;
    std::mt19937 FRandom;
    TScheduleLink FLink;
    TMachine& FMachine;
    TSimParty& FSampler;
    plat::SampleDumpAnswers FAnswers;
    std::deque<TArrival> FArrivals;
    std::deque<TSimMs> FLeft;  // when the machine's messages leave the port
    quint64 FOrdinal = 0;
    quint64 FSeen = 0;
    TSimMs FNow = 0;
    TSimMs FStallUntil = 0;
    TSimMs FNextStall = -1;
    TSimMs FWakeBefore = SimNever;
    TSimMs FEndedAt = -1;
    TOutcome FOutcome;
};

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// The time within which each machine states it ends. A receive: each of its dumps may progress twice
// for each packet, a hold of HoldLimit at most each time, and then its CANCELs. A send: twice for each
// packet, and twice more, its StallLimit each time.
TSimMs ReceiveBound(const TSchedule& S)
{
    const TSampleDumpReceiver::TSettings Settings;
    const auto Progress = (1 + TSampleDumpReceiver::MaxDumpRequests) * (2 * simsds::PacketsOf(S.Words) + 2) * Settings.HoldLimit;
    return duration_cast<milliseconds>(Progress + Settings.ReplyTimeout + TSampleDumpReceiver::MaxCancels * TSampleDumpReceiver::CancelQuiet).count();
}

TSimMs SendBound(const TSchedule& S)
{
    const TSampleDumpSender::TSettings Settings;
    const auto Stall = std::max(Settings.HeaderTimeout, Settings.SilenceLimit + Settings.LastAnswerLimit) + Settings.HoldLimit;
    return duration_cast<milliseconds>((2 * simsds::PacketsOf(S.Words) + 2) * Stall).count();
}

// ---- The figures of a test.

struct TFigures {
    int Schedules = 0;
    int Broken = 0;
    int Whole = 0;
    TSimMs Longest = 0;
    std::string LongestWhat;
};

void Print(const char* What, const TFigures& F, double WallSeconds)
{
    std::printf("%s: %d schedules, %d ended with the sound whole, %d promises broken, longest transfer %.1f s (%s), "
                "%.1f s of wall time\n",
                What, F.Schedules, F.Whole, F.Broken, double(F.Longest) / 1000.0, F.LongestWhat.c_str(), WallSeconds);
    std::fflush(stdout);
}

std::vector<int> Seeds()
{
    if (const std::optional<int> Seed = EnvNumber("SDS_SCHEDULE_SEED"))
        return {*Seed};
    std::vector<int> Seeds;
    for (int Seed = 1; Seed <= EnvNumber("SDS_SCHEDULES").value_or(CiSchedules); ++Seed)
        Seeds.push_back(Seed);
    return Seeds;
}

void Report(const char* Filter, const TSchedule& S, bool Receive, const TOutcome& Outcome, const std::string& Story,
            TFigures& Figures)
{
    const bool Replaying = EnvNumber("SDS_SCHEDULE_SEED").has_value();
    if (Replaying)
        std::printf("%s\n", Story.c_str());
    if (Outcome.Broken.empty())
        return;
    // The first few broken schedules bring their messages; the rest one line each.
    const std::string Line = "schedule " + std::to_string(S.Seed) + " (" + Describe(S, Receive) + "): " + Outcome.Broken
                             + "\nreplay: SDS_SCHEDULE_SEED=" + std::to_string(S.Seed) + " --gtest_filter='" + Filter + "'";
    if (++Figures.Broken <= 5 || Replaying)
        ADD_FAILURE() << Line << "\nthe last messages:\n" << Story.substr(Story.size() > 6000 ? Story.size() - 6000 : 0);
    else
        ADD_FAILURE() << Line;
}

void Count(TFigures& Figures, const TSchedule& S, bool Receive, const TOutcome& Outcome, bool Whole)
{
    ++Figures.Schedules;
    Figures.Whole += Whole ? 1 : 0;
    if (Outcome.Time > Figures.Longest) {
        Figures.Longest = Outcome.Time;
        Figures.LongestWhat = "schedule " + std::to_string(S.Seed) + ", " + Describe(S, Receive);
    }
}

// ---- Receive.

TEST(SampleDumpSchedules, ReceivesEndAndAreWholeOnlyWithTheSoundSent)
{
    const auto Wall = std::chrono::steady_clock::now();
    TFigures Figures;
    for (const int Seed : Seeds()) {
        const TSchedule S = DrawSchedule(Seed, true);
        TSimSenderOptions Options = SimSenderKinds()[std::size_t(S.Kind)].Options;
        Options.Channel = S.Channel;
        Options.SampleNumber = Seed % 300;
        Options.Sound = SimSound(S.Words, quint32(Seed));
        TSimSendingSampler Sampler(Options);
        if (S.SamplerStarts || S.OpenLoop)
            Sampler.StartDump();

        TSampleDumpReceiver::TSettings Settings;
        Settings.Channel = S.Channel;
        Settings.OpenLoop = S.OpenLoop;
        Settings.Request = !S.SamplerStarts && !S.OpenLoop;
        Settings.Number = Options.SampleNumber;
        TSampleDumpReceiver Machine(Settings);
        TScheduleRun<TSampleDumpReceiver> Run(S, Machine, Sampler);

        std::vector<qint16> Store;
        const auto CarryOut = [&] {
            for (const TSampleDumpReceiver::TKept& K : Machine.TakeKept()) {
                if (K.Resize) {
                    Store.assign(K.Words, 0);
                    continue;
                }
                const std::size_t First = std::size_t(K.Index) * simsds::WordsPerPacket;
                if (First + K.Samples.size() > Store.size() && Run.Outcome().Broken.empty())
                    Run.Outcome().Broken = "kept packet " + std::to_string(K.Index) + " outside the sample";
                else
                    std::copy(K.Samples.begin(), K.Samples.end(), Store.begin() + long(First));
            }
            Run.SendAll(Machine.TakeSends());
            Machine.TakeStatus();
            if (S.Jack) {
                const TSampleDumpReceiver::TArm Arm = Machine.Arm();
                Run.Answers().ArmAcknowledge(Run.Seen(), Arm.Next, Arm.Count);
            }
        };
        Machine.Start(SimTimeAt(0));
        Run.Check("Start");
        CarryOut();
        const TOutcome Outcome = Run.Run(
            ReceiveBound(S),
            [&](std::vector<TArrival>& Taken, int, TSimMs Now, bool) {
                for (TArrival& A : Taken) {
                    if (Machine.Ended())
                        break;
                    Run.Saw(A.Ordinal + 1);
                    Machine.Take(A.Bytes.data(), A.Bytes.size(), A.Answered, SimTimeAt(Now));
                    Run.Check("Take", A.At + S.ThreadDelay < Now);
                    CarryOut();
                }
                if (!Machine.Ended() && SimMsOf(Machine.WakeAt()) <= Now) {
                    Machine.Wake(SimTimeAt(Now));
                    Run.Check("Wake");
                    CarryOut();
                }
            });
        TOutcome Checked = Outcome;
        // A dump started on the sampler that never came: the receive waits for the user to start it
        // again or to give up, as long as the user likes.
        if (!Machine.Ended() && !Settings.Request && Machine.Words() == 0) {
            Checked.Broken.clear();
            Checked.Time = 0;  // no transfer took place
        }
        if (Checked.Broken.empty() && Machine.Whole() && Store != Options.Sound)
            Checked.Broken = "whole, but the sound kept is not the sound sent";
        if (Checked.Broken.empty() && Undisturbed(S) && !Machine.Whole())
            Checked.Broken = "nothing disturbed the dump, but it ended " + Machine.ErrorText().toStdString();
        Count(Figures, S, true, Checked, Machine.Whole());
        Report("SampleDumpSchedules.ReceivesEndAndAreWholeOnlyWithTheSoundSent", S, true, Checked, Run.Link().Story(), Figures);
    }
    Print("receives", Figures, std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall).count());
}

// ---- Send.

TEST(SampleDumpSchedules, SendsEndAndAreCompleteOnlyWhenTheSamplerHoldsTheSound)
{
    const auto Wall = std::chrono::steady_clock::now();
    TFigures Figures;
    for (const int Seed : Seeds()) {
        const TSchedule S = DrawSchedule(Seed, false);
        TSimReceiverOptions Options = SimReceiverKinds()[std::size_t(S.Kind)].Options;
        Options.Channel = S.Channel;
        Options.Seed = quint32(Seed);
        TSimReceivingSampler Sampler(Options);
        const std::vector<qint16> Sound = SimSound(S.Words, quint32(Seed));

        TSampleDumpSender::TSettings Settings;
        Settings.Channel = S.Channel;
        Settings.OpenLoop = S.OpenLoop;
        Settings.SampleNumber = Seed % 300;
        Settings.Frames = S.Words;
        Settings.Latency = std::chrono::milliseconds(2);
        TSampleDumpSender Machine(Settings, [&Sound](quint32 Index, std::vector<qint16>& Samples) {
            const std::size_t First = std::size_t(Index) * simsds::WordsPerPacket;
            for (std::size_t i = 0; i < Samples.size() && First + i < Sound.size(); ++i)
                Samples[i] = Sound[First + i];
        });
        TScheduleRun<TSampleDumpSender> Run(S, Machine, Sampler);

        // The packets the machine handed out, in order, to check an open-loop send.
        qint64 InOrder = -1;
        bool Armed = false;
        const auto NotePackets = [&](const std::vector<sds::TMessage>& Sends) {
            for (const sds::TMessage& M : Sends)
                if (M.size() == simsds::PacketSize && InOrder + 1 < qint64(Machine.Packets())
                    && M[4] == quint8((InOrder + 1) & 0x7F))
                    ++InOrder;
        };
        // What the sampler held when the send ended: a copy of the header the link delivers later
        // starts a new sample on it, as the standard has it.
        std::optional<bool> SamplerExact;
        const auto Carry = [&] {
            if (Machine.Ended() && !SamplerExact)
                SamplerExact = Sampler.Complete() && Sampler.Stored() == Sound;
            std::vector<sds::TMessage> Sends = Machine.TakeSends();
            NotePackets(Sends);
            Run.SendAll(std::move(Sends));
            Machine.TakeStatus();
            const TSampleDumpSender::TArm Arm = Machine.Arm();
            Armed = S.Jack && Arm.Packet && Run.Answers().ArmPacket(Run.Seen(), Arm.Trigger, Arm.Packet->data(), Arm.Packet->size());
            if (Armed)
                NotePackets({*Arm.Packet});  // it goes only when its ACK comes; in order all the same
        };
        Machine.Start(SimTimeAt(0));
        Run.Check("Start");
        Carry();
        const TOutcome Outcome = Run.Run(
            SendBound(S),
            [&](std::vector<TArrival>& Taken, int Left, TSimMs Now, bool Late) {
                if (Armed && Run.Answers().Disarm()) {
                    Machine.ArmedPacketWent(SimTimeAt(Now));
                    Run.Check("ArmedPacketWent");
                }
                Armed = false;
                for (TArrival& A : Taken) {
                    if (Machine.Ended())
                        break;
                    Run.Saw(A.Ordinal + 1);
                    Machine.Take(A.Bytes.data(), A.Bytes.size(), SimTimeAt(Now));
                    Run.Check("Take", A.At + S.ThreadDelay < Now);
                }
                for (; Left > 0 && !Machine.Ended(); --Left) {
                    Machine.BlockLeft(SimTimeAt(Now));
                    Run.Check("BlockLeft", Late);
                }
                if (!Machine.Ended() && SimMsOf(Machine.WakeAt()) <= Now) {
                    Machine.Wake(SimTimeAt(Now));
                    Run.Check("Wake");
                }
                Carry();
            });
        TOutcome Checked = Outcome;
        // An open-loop send the user chose is done without a notice once every packet has left.
        const bool OpenLoopDone = S.OpenLoop && Machine.Ended() && !Machine.Failed() && Machine.NoticeText().isEmpty();
        if (Checked.Broken.empty() && Undisturbed(S) && !(Machine.Complete() || OpenLoopDone))
            Checked.Broken = "nothing disturbed the send, but it ended "
                             + (Machine.Failed() ? Machine.ErrorText() : Machine.NoticeText()).toStdString();
        if (Checked.Broken.empty() && (Machine.Complete() || OpenLoopDone)) {
            if (S.OpenLoop && InOrder + 1 != qint64(Machine.Packets()))
                Checked.Broken = "done in open loop, but packets 0 to " + std::to_string(InOrder) + " of "
                                 + std::to_string(Machine.Packets()) + " went in order";
            else if (!S.OpenLoop && !SamplerExact.value_or(false))
                Checked.Broken = "complete, but the sampler did not hold the sound when the send ended (now "
                                 + std::to_string(Sampler.WordsTaken()) + " of " + std::to_string(Sound.size()) + " words)";
        }
        Count(Figures, S, false, Checked, Machine.Complete() || OpenLoopDone);
        Report("SampleDumpSchedules.SendsEndAndAreCompleteOnlyWhenTheSamplerHoldsTheSound", S, false, Checked,
               Run.Link().Story(), Figures);
    }
    Print("sends", Figures, std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall).count());
}

}  // namespace
}  // namespace sdsschedule
