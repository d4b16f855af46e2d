// Sample Dump transfers at the size musicians use, over a real JACK server (dummy driver, short
// cycles) while every core of the machine is kept busy by other processes: the server then misses
// cycles and loses their MIDI events. The driver sends a one-second sound (1,103 packets) to a
// sampler on a JACK client of its own and takes it back, 20 times: every one of the 20 sends and 20
// receives arrives sample-exact. Six drivers, each with a sampler of its own, run side by side, so a
// port opened or closed by one meets the transfers of the others.
//
// The samplers read the standard in different ways, and their links lose messages beyond the
// server's xruns:
// - one answers as the standard describes;
// - one does so too, but ACKs each packet it receives only when the next one has come (the last at
//   once), over a link that loses every 50th message each way;
// - two answer only the packet they expect when they receive and resend only their last packet for a
//   NAK when they send: one goes on only on an ACK of the packet it sent last and has a packet and
//   ACKs lost in every transfer (among them the last ACK of each send); the other has every 50th
//   message lost while it receives and a packet lost in every dump it sends.
// Two more wait 2 s for each answer when they send and answer only one dump request, so what a dump
// loses must come back within it:
// - one answers every packet of a send 30 to 80 ms late and the last one 0.5 to 1.5 s late (it
//   stores the sound first), and resends the packet a NAK names when it is one of the last 8 it sent,
//   over a link that loses every 50th message each way;
// - the other resends only its last packet for a NAK, starts its wait for an answer again on any
//   message it hears, sends its header twice, holds every 100th packet it receives with a WAIT whose
//   ACK is lost, NAKs every 7th packet again after its ACK, and loses a packet and ACKs in every
//   transfer.
// These two run two rounds each, the others four.

#include "tests/peers/sds/JackSdsSampler.h"
#include "tests/sampler/SampleDumpRig.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

constexpr int Frames = 44100;  // one second at 44.1 kHz: 1,103 packets
constexpr int Lanes = 6;
constexpr int RoundsPerLane = 4;
constexpr int TimeLimitMs = 9 * 60000;
// Frames per JACK cycle: 2.9 ms. Shorter cycles cost the loaded machine more than they save.
constexpr int Period = 128;

using TReceiveMode = TSdsSampler::TReceiveMode;
using TSendMode = TSdsSampler::TSendMode;
using TWay = TSdsSampler::TWay;

// How a lane's sampler answers and what its link loses.
struct TLaneSetup {
    const char* Name;
    TReceiveMode Mode = TReceiveMode::ClosedLoop;
    TSendMode SendMode = TSendMode::GoBack;
    int DropEvery = 0;  // every n-th message each way, in sends (to the sampler) and receives (from it)
    int DropEveryReceiving = 0;
    bool Scripted = false;  // messages lost at set places in every transfer
    int Rounds = RoundsPerLane;
    // Sending: how long the sampler waits for each answer, its header twice, the dump going on only on
    // an ACK of the packet sent last, the wait restarting on any message.
    std::chrono::milliseconds PacketTimeout{20};
    bool HeaderTwice = false;
    bool GoesOnOnlyOnAck = false;
    bool WaitRestarts = false;
    // Receiving: every answer 30 to 80 ms late, each ACK one packet behind, the last packet's answer
    // 0.5 to 1.5 s late, a WAIT every n-th packet whose ACK is lost, a NAK 30 ms after every n-th ACK.
    bool LateAnswers = false;
    bool AcksOneBehind = false;
    bool LateLastAnswer = false;
    int WaitEvery = 0;
    int NakAfterAckEvery = 0;
    // Receiving: the sampler answers one dump request only, so a packet lost must come back within
    // the dump.
    bool OneRequest = false;
};
const TLaneSetup LaneSetups[Lanes] = {
    {.Name = "standard"},
    {.Name = "ACKs one packet behind / standard, every 50th message lost",
     .DropEvery = 50,
     .DropEveryReceiving = 50,
     .AcksOneBehind = true},
    {.Name = "in-order only / resends its last packet, goes on only on its ACK, messages lost",
     .Mode = TReceiveMode::IgnoreOutOfOrder,
     .SendMode = TSendMode::ResendLast,
     .Scripted = true,
     .GoesOnOnlyOnAck = true},
    {.Name = "in-order only / resends its last packet, every 50th lost",
     .Mode = TReceiveMode::IgnoreOutOfOrder,
     .SendMode = TSendMode::ResendLast,
     .DropEvery = 50,
     .Scripted = true},
    {.Name = "answers 30-80 ms late, its last packet 0.5-1.5 s / waits 2 s, resends a NAK's packet within 8, "
             "answers one request, every 50th lost",
     .SendMode = TSendMode::NamedInWindow,
     .DropEvery = 50,
     .DropEveryReceiving = 50,
     .Rounds = 2,
     .PacketTimeout = 2000ms,
     .LateAnswers = true,
     .LateLastAnswer = true,
     .OneRequest = true},
    {.Name = "WAITs with lost ACKs, NAKs after ACKs / waits 2 s and again on any message, header twice, "
             "answers one request, messages lost",
     .SendMode = TSendMode::ResendLast,
     .Scripted = true,
     .Rounds = 2,
     .PacketTimeout = 2000ms,
     .HeaderTwice = true,
     .WaitRestarts = true,
     .WaitEvery = 100,
     .NakAfterAckEvery = 7,
     .OneRequest = true},
};

// One busy loop per core, in processes of their own, for as long as the object lives.
class TBusyCores {
public:
    TBusyCores()
    {
        const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < Cores; ++i) {
            auto Loop = std::make_unique<QProcess>();
            // The loops also go when this process dies without reaching the destructor. They run at
            // nice 10: they take every cycle the transfers leave, and the JACK server, whose clients
            // here are not real-time, still gets its turn.
            Loop->setChildProcessModifier([] {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                setpriority(PRIO_PROCESS, 0, 10);
            });
            Loop->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            Loop->waitForStarted();
            FLoops.push_back(std::move(Loop));
        }
    }
    ~TBusyCores()
    {
        for (auto& Loop : FLoops) {
            Loop->kill();
            Loop->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> FLoops;
};

std::vector<qint16> Noise(int Count, quint32 Seed)
{
    std::vector<qint16> Samples;
    for (int i = 0; i < Count; ++i) {
        Seed = Seed * 1103515245u + 12345u;
        Samples.push_back(qint16(Seed >> 16));
    }
    return Samples;
}

// One driver and its sampler, sending and taking back a new sound each round. Step moves it on when
// the transfer in progress has ended.
class TLane {
public:
    TLane(int Index)
        : FIndex(Index), FSetup(LaneSetups[Index]), Peer(QStringLiteral("sds-soak-%1").arg(Index), 0),
          Rig([this](const QString& Text) {
              if (Text.endsWith(QStringLiteral("requesting the dump again")))
                  ++DumpsRequestedAgain;
          })
    {
        Driver.SettleTime = 0ms;
        FClock.start();
        TSdsSampler& Sampler = Peer.Sampler;
        Sampler.Mode = FSetup.Mode;
        Sampler.SendMode = FSetup.SendMode;
        Sampler.PacketTimeout = FSetup.PacketTimeout;
        Sampler.HeaderTwice = FSetup.HeaderTwice;
        Sampler.GoesOnOnlyOnAckOfPacketSent = FSetup.GoesOnOnlyOnAck;
        Sampler.WaitRestartsOnAnyMessage = FSetup.WaitRestarts;
        if (FSetup.LateAnswers) {
            Sampler.AnswerDelayFrom = 30ms;
            Sampler.AnswerDelayTo = 80ms;
        }
        Sampler.AcksOneBehind = FSetup.AcksOneBehind;
        if (FSetup.LateLastAnswer) {
            Sampler.LastAnswerFrom = 500ms;
            Sampler.LastAnswerTo = 1500ms;
        }
        Sampler.WaitEvery = FSetup.WaitEvery;
        Sampler.LoseAckAfterWait = true;
        Sampler.NakAfterAckEvery = FSetup.NakAfterAckEvery;
        Sampler.LateNakDelay = 30ms;
    }

    // After every lane's client is up: the device numbers of this lane's sampler.
    void UsePorts()
    {
        TSamplerProfile Profile;
        Profile.MidiChannel = 1;
        Profile.MidiInputDevice = quint8(TMidiInput::DeviceNames().indexOf(Peer.Client.OutputPort()));
        Profile.MidiOutputDevice = quint8(TMidiOutput::DeviceNames().indexOf(Peer.Client.InputPort()));
        Driver.SetProfile(Profile);
    }

    bool Finished() const { return FPhase == TPhase::Finished; }
    int Sent = 0;
    int Received = 0;
    int DumpsRequestedAgain = 0;
    int Notices = 0;
    qint64 LongestMs = 0;  // of one transfer
    QStringList Failures;
    int Lost() const { return Peer.Sampler.Dropped.load(); }

    void Step()
    {
        switch (FPhase) {
        case TPhase::Idle:
            if (FRound == FSetup.Rounds) {
                FPhase = TPhase::Finished;
                return;
            }
            FSamples = Noise(Frames, quint32(1000 * FIndex + FRound));
            Rig.Fill(FSamples);
            Driver.ClearAbort();
            Peer.Sampler.DropEvery = FSetup.DropEvery;
            if (FSetup.Scripted) {
                // Packet 299 on its way to the sampler, its ACK of packet 598, and its ACK of the last
                // packet (the header's ACK comes first).
                Peer.Sampler.Lose(TWay::In, 0x02, 300);
                Peer.Sampler.Lose(TWay::Out, 0x7F, 600);
                Peer.Sampler.Lose(TWay::Out, 0x7F, 1 + (Frames + 39) / 40);
            }
            FPhase = TPhase::Sending;
            FTransfer.start();
            Driver.SendSample(TSampleDumpRig::MonoSend(Frames, Number()));
            return;
        case TPhase::Sending:
            if (!Rig.Event->IsSet())
                return;
            Rig.Event->ResetEvent();
            if (Check(QStringLiteral("send"), Peer.Sampler.Sample(Number()).Data == FSamples, Peer.Sampler.Sample(Number()).Data))
                ++Sent;
            Log(QStringLiteral("send"));
            Rig.Fill({});
            Driver.ClearAbort();
            Peer.Sampler.DropEvery = FSetup.DropEveryReceiving;
            if (FSetup.Scripted) {
                // Packet 49 on its way from the sampler, and our ACK of packet 698.
                Peer.Sampler.Lose(TWay::Out, 0x02, 50);
                Peer.Sampler.Lose(TWay::In, 0x7F, 700);
            }
            Peer.Sampler.RequestsAnswered = FSetup.OneRequest ? 1 : -1;
            FReceivedBytes = -1;
            FPhase = TPhase::Receiving;
            FTransfer.start();
            Driver.ReceiveSample(Number(), [this](quint8, quint32, qint32 Bytes) { FReceivedBytes = Bytes; });
            return;
        case TPhase::Receiving:
            if (FReceivedBytes < 0)
                return;
            if (Check(QStringLiteral("receive"), FReceivedBytes == 2 * Frames && Rig.StoredSamples() == FSamples,
                      Rig.StoredSamples()))
                ++Received;
            Log(QStringLiteral("receive"));
            ++FRound;
            FPhase = TPhase::Idle;
            return;
        case TPhase::Finished:
            return;
        }
    }

private:
    enum class TPhase { Idle, Sending, Receiving, Finished };

    qint32 Number() const { return 10 + FRound; }

    // One line per transfer, for the log of a run that takes minutes.
    void Log(const QString& What)
    {
        QString Text;
        Driver.GetErrorText(Text);
        QString Notice;
        Driver.GetNoticeText(Notice);
        Notices += Notice.isEmpty() ? 0 : 1;
        LongestMs = std::max(LongestMs, FTransfer.elapsed());
        std::cout << "[ soak     ] " << FClock.elapsed() / 1000 << " s: lane " << FIndex << " round " << FRound << ' '
                  << What.toStdString() << " in " << FTransfer.elapsed() / 1000 << " s: "
                  << (Driver.HasFailed() ? Text.toStdString() : Notice.isEmpty() ? std::string("done") : Notice.toStdString())
                  << " (" << Lost() << " messages lost so far)" << std::endl;
    }

    // Arrived: the samples that arrived, for the failure text.
    bool Check(const QString& What, bool Exact, const std::vector<qint16>& Arrived)
    {
        QString Text;
        Driver.GetErrorText(Text);
        if (Driver.HasFailed() || !Exact) {
            if (!Driver.HasFailed())
                Text = NotExactText(Arrived);
            Failures << QStringLiteral("lane %1 round %2 %3: %4").arg(FIndex).arg(FRound).arg(What, Text);
            // A transfer that ended with wrong samples went wrong anywhere in it: its whole story.
            std::cout << "[ soak     ] lane " << FIndex << " round " << FRound << ' ' << What.toStdString()
                      << " failed; the sampler's last messages:\n" << Peer.Sampler.Story(Exact ? 300 : 3000)
                      << std::flush;
            return false;
        }
        return true;
    }

    // Where the samples that arrived differ from those sent.
    QString NotExactText(const std::vector<qint16>& Arrived) const
    {
        std::size_t Differ = 0, First = 0, Last = 0;
        for (std::size_t i = 0; i < std::min(Arrived.size(), FSamples.size()); ++i) {
            if (Arrived[i] != FSamples[i]) {
                First = Differ++ == 0 ? i : First;
                Last = i;
            }
        }
        return QStringLiteral("not sample-exact: %1 of %2 samples arrived, %3 differ, frames %4 to %5")
            .arg(Arrived.size()).arg(FSamples.size()).arg(Differ).arg(First).arg(Last);
    }

    const int FIndex;
    const TLaneSetup& FSetup;
    QElapsedTimer FClock;
    QElapsedTimer FTransfer;  // the transfer in progress

public:
    TJackSdsSampler Peer;
    TSampleDumpRig Rig;
    TSDSDriver& Driver = Rig.Driver;

private:
    TPhase FPhase = TPhase::Idle;
    int FRound = 0;
    std::vector<qint16> FSamples;
    qint32 FReceivedBytes = -1;
};

TEST(SampleDumpSoakTest, SendsAndReceivesOfOneSecondArriveSampleExactOnABusyMachineWithAnySampler)
{
    if (!TJackServer::Installed())
        GTEST_SKIP() << "no JACK server here (scripts/setup installs jackd2)";
    TJackServer Server(TJackServer::PrivateName(QStringLiteral("sds-soak")), Period);
    QString Why;
    ASSERT_TRUE(Server.WaitReady(Why)) << Why.toStdString();
    TScopedEnvironment ServerName("JACK_DEFAULT_SERVER", Server.Name());
    TScopedEnvironment Backend("QUORVEL_MIDI", QStringLiteral("jack"));

    std::vector<std::unique_ptr<TLane>> Lanes_;
    for (int i = 0; i < Lanes; ++i) {
        Lanes_.push_back(std::make_unique<TLane>(i));
        ASSERT_TRUE(Lanes_.back()->Peer.Client.Ok());
    }
    for (auto& Lane : Lanes_)
        Lane->UsePorts();

    TBusyCores Busy;
    QElapsedTimer Timer;
    Timer.start();
    const bool Done = WaitUntil(
        [&] {
            bool All = true;
            for (auto& Lane : Lanes_) {
                Lane->Step();
                All = All && Lane->Finished();
            }
            return All;
        },
        TimeLimitMs);
    int Sent = 0, Received = 0, Xruns = 0, Rounds = 0;
    qint64 LongestMs = 0;
    QStringList Failures;
    for (int i = 0; i < Lanes; ++i) {
        const TLane& Lane = *Lanes_[std::size_t(i)];
        std::cout << "[ soak     ] lane " << i << " (" << LaneSetups[i].Name << "): " << Lane.Sent << " sends and "
                  << Lane.Received << " receives exact, " << Lane.Lost() << " messages lost on the link, "
                  << Lane.Peer.Sampler.CountHeard(0x7E) << " NAKs from the driver, " << Lane.DumpsRequestedAgain
                  << " dumps requested again, " << Lane.Notices << " unconfirmed sends, the longest transfer "
                  << Lane.LongestMs / 1000 << " s" << std::endl;
        Rounds += LaneSetups[i].Rounds;
        LongestMs = std::max(LongestMs, Lane.LongestMs);
        Sent += Lane.Sent;
        Received += Lane.Received;
        Xruns = std::max(Xruns, Lane.Peer.Client.Xruns());
        Failures << Lane.Failures;
    }
    const qsizetype Late = Server.Log().count("was not finished");
    std::cout << "[ soak     ] " << Sent << " sends and " << Received << " receives of " << Frames << " frames in "
              << Timer.elapsed() << " ms, " << Xruns << " xruns (" << Late
              << " late clients in the server's log), the longest transfer " << LongestMs << " ms, "
              << std::thread::hardware_concurrency() << " cores kept busy" << std::endl;
    EXPECT_TRUE(Done) << "the transfers did not end within " << TimeLimitMs / 60000 << " minutes";
    EXPECT_GT(Xruns, 0) << "the server missed no cycle: the run proves nothing about lost messages";
    EXPECT_EQ(Sent, Rounds) << Failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(Received, Rounds) << Failures.join(QStringLiteral("; ")).toStdString();
}

}  // namespace
