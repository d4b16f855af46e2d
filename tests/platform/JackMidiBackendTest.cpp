// The JACK back end on private JACK servers (dummy driver, short cycles) against a client written on
// libjack: many messages in a burst, blocks split across events, a server that stalls, a server that
// goes and another that comes, and Sample Dump handshakes answered in the cycle they arrive. Skipped
// only when jackd cannot start.

#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiEvent.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "platform/midi/SampleDumpAnswers.h"
#include "tests/peers/midi/JackMidiClient.h"
#include "tests/platform/MidiBytes.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using plat::MidiResult;

// Keeps every message an input delivers (a lock is good enough for a test).
class TRecordingSink final : public plat::MidiInputSink {
public:
    void MidiReceived(const quint8* Bytes, std::size_t Length) override
    {
        std::lock_guard Lock(FMutex);
        FMessages.emplace_back(Bytes, Bytes + Length);
    }
    std::vector<MidiBytes> Messages()
    {
        std::lock_guard Lock(FMutex);
        return FMessages;
    }

private:
    std::mutex FMutex;
    std::vector<MidiBytes> FMessages;
};

// Where two lists of messages first differ, for a short failure text; empty when they are equal.
std::string FirstDifference(const std::vector<MidiBytes>& Arrived, const std::vector<MidiBytes>& Expected)
{
    for (std::size_t i = 0; i < std::min(Arrived.size(), Expected.size()); ++i) {
        if (Arrived[i] != Expected[i])
            return "message " + std::to_string(i) + " arrived with " + std::to_string(Arrived[i].size())
                   + " bytes, " + std::to_string(Expected[i].size()) + " expected";
    }
    if (Arrived.size() != Expected.size())
        return std::to_string(Arrived.size()) + " messages arrived, " + std::to_string(Expected.size()) + " expected";
    return {};
}

// A whole message: a short one of the length its status gives, or a block from F0 to F7.
bool Whole(const MidiBytes& Message)
{
    if (Message.empty())
        return false;
    if (Message.front() != 0xF0)
        return Message.size() == plat::MidiMessageLength(Message.front());
    return Message.size() >= 2 && Message.back() == 0xF7
           && std::all_of(Message.begin() + 1, Message.end() - 1, [](quint8 Byte) { return Byte < 0x80; });
}

// What crossed the server against what was sent. A cycle the server reports missed (an xrun) loses
// its events in JACK itself, and a run that begins late is followed at once by another in its cycle,
// which writes again what the late one wrote; so where the peer saw an xrun, what arrived need only be
// whole messages in the order sent (Exact: a subsequence of Expected but for copies of messages that
// had arrived; else each one whole).
void ExpectArrived(const std::vector<MidiBytes>& Arrived, const std::vector<MidiBytes>& Expected, int Xruns, bool Exact)
{
    if (Xruns == 0) {
        EXPECT_EQ(FirstDifference(Arrived, Expected), "");
        return;
    }
    std::cout << "[ xruns    ] " << Xruns << " xruns: " << Arrived.size() << " of " << Expected.size() << " arrived\n";
    auto Next = Expected.begin();
    for (const MidiBytes& Each : Arrived) {
        ASSERT_TRUE(Whole(Each));
        if (!Exact)
            continue;
        const auto Found = std::find(Next, Expected.end(), Each);
        if (Found != Expected.end())
            Next = Found + 1;
        else
            ASSERT_NE(std::find(Expected.begin(), Next, Each), Next) << "a message arrived damaged or out of order";
    }
}

// Our input from a peer's output and our output to its input, with the Sample Dump handshakes of
// device channel 2 answered on the input; the input's events as they are announced.
class TAnsweringPorts {
public:
    static constexpr quint8 Channel = 2;

    bool Open(TJackMidiClient& Peer)
    {
        Output.SetDeviceID(int(TMidiOutput::DeviceNames().indexOf(Peer.InputPort())));
        Input.SetDeviceID(quint16(TMidiInput::DeviceNames().indexOf(Peer.OutputPort())));
        Input.OnMidiInput = [this](QObject*) {
            while (std::unique_ptr<TMyMidiEvent> Event = Input.GetMidiEvent())
                Events.push_back(*Event);
        };
        Answers.Reset(Channel);
        if (!Output.Open() || !Input.Open() || !Input.SetAnswerRule(&Answers, &Output))
            return false;
        Input.Start();
        return true;
    }

    // The peer sends Messages; the Answered flags of the events they became, once all have come.
    std::vector<bool> Exchange(TJackMidiClient& Peer, const std::vector<MidiBytes>& Messages)
    {
        const std::size_t First = Events.size();
        for (const MidiBytes& Each : Messages)
            EXPECT_TRUE(WaitUntil([&] { return Peer.Send(Each); }));
        EXPECT_TRUE(WaitUntil([&] { return Events.size() >= First + Messages.size() && Peer.AllSent(); }, 10000));
        std::vector<bool> Answered;
        for (std::size_t i = First; i < Events.size(); ++i)
            Answered.push_back(Events[i].Answered);
        return Answered;
    }
    // The count of the input's messages taken so far.
    quint64 Seen() const { return Events.empty() ? 0 : Events.back().Ordinal + 1; }

    plat::SampleDumpAnswers Answers;
    TMidiOutput Output;
    TMidiInput Input;
    std::vector<TMyMidiEvent> Events;
};

MidiBytes Handshake(quint8 Kind, quint8 Packet, quint8 Channel = TAnsweringPorts::Channel)
{
    return {0xF0, 0x7E, Channel, Kind, Packet, 0xF7};
}

// A data packet as the standard builds it: F0 7E cc 02 pp, 120 data bytes, the checksum (cc xor 7C
// xor pp xor the data), F7; Damaged has its checksum wrong.
MidiBytes DataPacket(quint8 Packet, bool Damaged = false)
{
    MidiBytes Message{0xF0, 0x7E, TAnsweringPorts::Channel, 0x02, Packet};
    quint8 Sum = TAnsweringPorts::Channel ^ 0x7C ^ Packet;
    for (int i = 0; i < 120; ++i) {
        Message.push_back(quint8((Packet * 7 + i * 13) & 0x7F));
        Sum ^= Message.back();
    }
    Message.push_back(Damaged ? Sum ^ 0x01 : Sum);
    Message.push_back(0xF7);
    return Message;
}

// Answers Trigger through our output in the cycle it arrives; notes when Trigger and when Gate have
// come.
class TAnsweringSink final : public plat::MidiInputSink {
public:
    TAnsweringSink(MidiBytes Trigger, MidiBytes Answer, MidiBytes Gate)
        : FTrigger(std::move(Trigger)), FAnswer(std::move(Answer)), FGate(std::move(Gate))
    {
    }
    // Between rounds, while no message is on its way.
    void Rearm()
    {
        TriggerCame.store(false);
        Answered.store(false);
        GateCame.store(false);
    }
    void MidiReceived(const quint8*, std::size_t) override {}
    void MidiArrived(const quint8* Bytes, std::size_t Length, plat::MidiImmediateOutput& Output) override
    {
        const MidiBytes Message(Bytes, Bytes + Length);
        if (Message == FTrigger) {
            Answered.store(Output.Send(FAnswer.data(), FAnswer.size()));
            TriggerCame.store(true);
        }
        if (Message == FGate)
            GateCame.store(true);
    }

    std::atomic<bool> TriggerCame{false};
    std::atomic<bool> Answered{false};
    std::atomic<bool> GateCame{false};

private:
    const MidiBytes FTrigger;
    const MidiBytes FAnswer;
    const MidiBytes FGate;
};

// What reached the peer in the cycles after its last message was sent (Sent), once a reply in the
// next cycle, or one a thread of ours put out a cycle later still, has had the time to come. (The
// frame time the clock gives may still be short of the start of the cycle that sent.)
std::vector<TJackMidiClient::TArrival> ArrivalsAfter(TJackMidiClient& Peer, jack_nframes_t Sent)
{
    EXPECT_TRUE(WaitUntil([&] { return qint32(Peer.CycleNow() - Sent) > qint32(3 * Peer.Period()); }, 10000));
    return Peer.TakeArrivals();
}

// A private server, named in $JACK_DEFAULT_SERVER while it lives, and the JACK back end chosen.
class JackMidiBackendTest : public ::testing::Test {
protected:
    // False, with the reason in Why, when jackd cannot start.
    bool StartServer(const QString& Purpose, int Period = 1024)
    {
        if (!TJackServer::Installed()) {
            Why = QStringLiteral("no JACK server here (scripts/setup installs jackd2)");
            return false;
        }
        Server.emplace(TJackServer::PrivateName(Purpose), Period);
        if (!Server->WaitReady(Why))
            return false;
        ServerName.emplace("JACK_DEFAULT_SERVER", Server->Name());
        return true;
    }

    static bool Gather(TJackMidiClient& Peer, std::vector<MidiBytes>& Arrived, std::size_t Count)
    {
        return WaitUntil([&] {
            for (MidiBytes& Each : Peer.TakeReceived())
                Arrived.push_back(std::move(Each));
            return Arrived.size() >= Count;
        }, 30000);
    }

    plat::MidiBackend& Backend() { return plat::ActiveMidiBackend(); }

    TScopedEnvironment Chosen{"QUORVEL_MIDI", QStringLiteral("jack")};
    QString Why;
    std::optional<TJackServer> Server;
    std::optional<TScopedEnvironment> ServerName;
};

TEST_F(JackMidiBackendTest, AThousandMessagesCrossWholeAndInOrderBothWays)
{
    if (!StartServer(QStringLiteral("jackburst")))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    TJackMidiClient Peer(QStringLiteral("peer"));
    ASSERT_TRUE(Peer.Ok());
    TRecordingSink Sink;
    std::unique_ptr<plat::MidiInputConnection> Input;
    std::unique_ptr<plat::MidiOutputConnection> Output;
    ASSERT_EQ(Backend().OpenInput(Peer.OutputPort(), Sink, Input), plat::MIDI_NOERROR);
    ASSERT_EQ(Backend().OpenOutput(Peer.InputPort(), Output), plat::MIDI_NOERROR);
    EXPECT_GT(Output->Latency().count(), 0);

    // Far more per cycle than a port's buffer holds: the rest waits for the next cycles. The port is
    // closed right after the last one.
    std::vector<MidiBytes> Sent;
    for (int i = 0; i < 1000; ++i) {
        Sent.push_back(i % 7 == 3 ? MidiBytes{0x90, quint8(i & 0x7F), 100} : Sysex(1 + (i * 37) % 300, quint8(i)));
        ASSERT_EQ(Output->Send(Sent.back().data(), Sent.back().size()), plat::MIDI_NOERROR) << i;
    }
    // A block longer than a whole cycle's buffer can never pass: refused, not queued.
    const MidiBytes TooLong = Sysex(100000, 1);
    EXPECT_EQ(Output->Send(TooLong.data(), TooLong.size()), plat::MIDI_ERROR);
    Output.reset();
    std::vector<MidiBytes> Arrived;
    Gather(Peer, Arrived, Sent.size());
    ExpectArrived(Arrived, Sent, Peer.Xruns(), true);

    // The other way, with blocks split across events and realtime bytes among them: each block
    // arrives whole, each realtime byte alone when it comes, and a block cut off by another status
    // is dropped.
    struct TCase {
        std::vector<MidiBytes> Events;
        std::vector<MidiBytes> Delivered;
    };
    const std::vector<TCase> Cases = {
        {{{0xF0, 1, 2}, {3, 4}, {5, 0xF7}}, {{0xF0, 1, 2, 3, 4, 5, 0xF7}}},
        {{{0xF0, 1}, {0xF8}, {2, 0xF7}}, {{0xF8}, {0xF0, 1, 2, 0xF7}}},
        {{{0xF0, 1, 0xFE, 2, 0xF7}}, {{0xFE}, {0xF0, 1, 2, 0xF7}}},
        {{{0xF0, 1, 2}, {0x90, 60, 1}, {3, 0xF7}}, {{0x90, 60, 1}}},
        {{{0xF0, 1, 2}, {0xF0, 3, 0xF7}}, {{0xF0, 3, 0xF7}}},
        {{{0xC0, 5}, {0xB0, 7, 100}}, {{0xC0, 5}, {0xB0, 7, 100}}},
    };
    std::vector<MidiBytes> Expected;
    for (int Round = 0; Round < 100; ++Round) {
        for (const TCase& Case : Cases) {
            for (const MidiBytes& Event : Case.Events)
                ASSERT_TRUE(WaitUntil([&] { return Peer.Send(Event); }));
            Expected.insert(Expected.end(), Case.Delivered.begin(), Case.Delivered.end());
        }
        const MidiBytes Block = Sysex(1 + (Round * 53) % 400, quint8(Round));
        ASSERT_TRUE(WaitUntil([&] { return Peer.Send(Block); }));
        Expected.push_back(Block);
    }
    WaitUntil([&] { return Sink.Messages().size() >= Expected.size(); }, 30000);
    Input.reset();
    ExpectArrived(Sink.Messages(), Expected, Peer.Xruns(), false);
}

TEST_F(JackMidiBackendTest, APortIsConnectedOnceItsClientStillStartingHasActivated)
{
    if (!StartServer(QStringLiteral("jacklate")))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    // Each peer lists its ports a second before it takes part in the cycles; until then the server
    // refuses to connect them. The open is made as soon as the port is listed.
    const MidiBytes Message = Sysex(30, 7);
    for (const bool Input : {false, true}) {
        SCOPED_TRACE(Input ? "input" : "output");
        TJackMidiClient Peer(QStringLiteral("late"), std::chrono::seconds(1));
        ASSERT_TRUE(Peer.Ok());
        const QString Port = Input ? Peer.OutputPort() : Peer.InputPort();
        ASSERT_TRUE(WaitUntil([&] { return (Input ? Backend().InputNames() : Backend().OutputNames()).contains(Port); }));
        TRecordingSink Sink;
        std::unique_ptr<plat::MidiInputConnection> In;
        std::unique_ptr<plat::MidiOutputConnection> Out;
        if (Input) {
            ASSERT_EQ(Backend().OpenInput(Port, Sink, In), plat::MIDI_NOERROR);
            ASSERT_TRUE(Peer.Send(Message));
            EXPECT_TRUE(WaitUntil([&] { return Sink.Messages() == std::vector<MidiBytes>{Message}; }, 10000));
        } else {
            ASSERT_EQ(Backend().OpenOutput(Port, Out), plat::MIDI_NOERROR);
            ASSERT_EQ(Out->Send(Message.data(), Message.size()), plat::MIDI_NOERROR);
            std::vector<MidiBytes> Arrived;
            Gather(Peer, Arrived, 1);
            EXPECT_EQ(Arrived, std::vector<MidiBytes>{Message});
        }
    }
}

TEST_F(JackMidiBackendTest, SendIntoAStalledServerGivesUpInBoundedTimeAndServesAgainAfter)
{
    if (!StartServer(QStringLiteral("jackstall"), 128))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    TJackMidiClient Peer(QStringLiteral("peer"));
    ASSERT_TRUE(Peer.Ok());
    std::unique_ptr<plat::MidiOutputConnection> Output;
    ASSERT_EQ(Backend().OpenOutput(Peer.InputPort(), Output), plat::MIDI_NOERROR);

    // No cycle runs: the queue fills, and then Send answers MIDI_ERROR instead of waiting for ever.
    Server->Pause();
    std::vector<MidiBytes> Sent;
    MidiResult Result = plat::MIDI_NOERROR;
    while (Result == plat::MIDI_NOERROR && Sent.size() < 10000) {
        MidiBytes Message = Sysex(200, quint8(Sent.size()));
        Result = Output->Send(Message.data(), Message.size());
        if (Result == plat::MIDI_NOERROR)
            Sent.push_back(std::move(Message));
    }
    Server->Resume();
    EXPECT_EQ(Result, plat::MIDI_ERROR);
    EXPECT_LT(Sent.size(), 10000u);

    // Once the server runs again the queue drains and the port takes messages again. (The cycles
    // the server missed meanwhile are xruns, which lose or repeat their events in JACK itself.)
    const MidiBytes Last = Sysex(10, 99);
    EXPECT_TRUE(WaitUntil([&] { return Output->Send(Last.data(), Last.size()) == plat::MIDI_NOERROR; }, 10000));
    Output.reset();
    for (const MidiBytes& Each : Peer.TakeReceived())
        EXPECT_TRUE(Whole(Each));
}

TEST_F(JackMidiBackendTest, AClientWhoseCyclesStoppedIsLeftForANewOneWithoutWaitingForTheServer)
{
    if (!StartServer(QStringLiteral("jackstopped"), 128))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    TJackMidiClient Peer(QStringLiteral("peer"));
    ASSERT_TRUE(Peer.Ok());
    std::unique_ptr<plat::MidiOutputConnection> Before;
    ASSERT_EQ(Backend().OpenOutput(Peer.InputPort(), Before), plat::MIDI_NOERROR);

    // The server stops: no cycle runs and no request is answered. Every call below returns while it
    // is stopped; should one wait for the server, the guard lets the server go on and says so.
    Server->Pause();
    std::mutex GuardMutex;
    std::condition_variable GuardWake;
    bool Finished = false;
    std::atomic<bool> StillStopped{true};
    std::thread Guard([&] {
        std::unique_lock Lock(GuardMutex);
        if (!GuardWake.wait_for(Lock, std::chrono::seconds(60), [&] { return Finished; })) {
            StillStopped.store(false);
            Server->Resume();
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return !Backend().Present(); }, 30000)) << "the stopped client was kept";
    std::unique_ptr<plat::MidiOutputConnection> During;
    EXPECT_NE(Backend().OpenOutput(Peer.InputPort(), During), plat::MIDI_NOERROR);
    const MidiBytes Message = Sysex(20, 9);
    EXPECT_EQ(Before->Send(Message.data(), Message.size()), plat::MIDI_ERROR);
    Before.reset();
    EXPECT_TRUE(StillStopped.load()) << "a call waited for the stopped server";
    {
        std::lock_guard Lock(GuardMutex);
        Finished = true;
    }
    GuardWake.notify_all();
    Guard.join();
    Server->Resume();

    // Once the server goes on, a new client serves.
    std::unique_ptr<plat::MidiOutputConnection> After;
    ASSERT_TRUE(WaitUntil([&] { return Backend().OpenOutput(Peer.InputPort(), After) == plat::MIDI_NOERROR; }, 30000));
    const int XrunsBefore = Peer.Xruns();
    ASSERT_EQ(After->Send(Message.data(), Message.size()), plat::MIDI_NOERROR);
    After.reset();
    std::vector<MidiBytes> Arrived;
    Gather(Peer, Arrived, 1);
    ExpectArrived(Arrived, {Message}, Peer.Xruns() - XrunsBefore, true);
}

TEST_F(JackMidiBackendTest, AServerThatGoesFailsOpensAndSendsAndTheNextServerServes)
{
    if (!StartServer(QStringLiteral("jackgone")))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    std::vector<MidiBytes> Arrived;
    const MidiBytes Message = Sysex(20, 3);
    {
        TRecordingSink Sink;
        std::unique_ptr<plat::MidiInputConnection> Input;
        std::unique_ptr<plat::MidiOutputConnection> Output;
        QString PeerInput;
        {
            TJackMidiClient Peer(QStringLiteral("peer"));
            ASSERT_TRUE(Peer.Ok());
            PeerInput = Peer.InputPort();
            ASSERT_EQ(Backend().OpenInput(Peer.OutputPort(), Sink, Input), plat::MIDI_NOERROR);
            ASSERT_EQ(Backend().OpenOutput(PeerInput, Output), plat::MIDI_NOERROR);
        }

        // Our ports are open and connected to nothing when the server goes.
        Server.reset();
        EXPECT_TRUE(WaitUntil([&] { return Output->Send(Message.data(), Message.size()) == plat::MIDI_ERROR; }, 10000));
        EXPECT_FALSE(Backend().Present());
        EXPECT_TRUE(Backend().OutputNames().isEmpty());
        std::unique_ptr<plat::MidiOutputConnection> Again;
        EXPECT_EQ(Backend().OpenOutput(PeerInput, Again), plat::MIDI_NODRIVER);
        // The connections of the gone server close (this scope's end) without waiting for it.
        const MidiBytes Late = Sysex(20, 4);
        EXPECT_EQ(Output->Send(Late.data(), Late.size()), plat::MIDI_ERROR);
    }

    ASSERT_TRUE(StartServer(QStringLiteral("jacknext"))) << Why.toStdString();
    TJackMidiClient Peer(QStringLiteral("peer"));
    ASSERT_TRUE(Peer.Ok());
    EXPECT_EQ(Backend().OutputNames(), QStringList{Peer.InputPort()});
    std::unique_ptr<plat::MidiOutputConnection> Output;
    ASSERT_EQ(Backend().OpenOutput(Peer.InputPort(), Output), plat::MIDI_NOERROR);
    EXPECT_EQ(Output->Send(Message.data(), Message.size()), plat::MIDI_NOERROR);
    Output.reset();
    Gather(Peer, Arrived, 1);
    EXPECT_EQ(Arrived, std::vector<MidiBytes>{Message});
}

// When a run of a client's process callback begins late, in the next cycle, the server runs the
// callback again at once in that cycle, and each run clears the port's buffer before it writes. What
// our late run wrote, queued or answered, still reaches a reader downstream that reads only after the
// run that came again.
TEST_F(JackMidiBackendTest, WhatALateRunWroteReachesTheReaderThoughTheServerRunsTheCallbackAgainInItsCycle)
{
    // Long cycles: the two runs fall in one cycle also on a busy machine.
    if (!StartServer(QStringLiteral("jackagain"), 8192))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    const MidiBytes Trigger{0x90, 60, 100};
    const MidiBytes Gate{0x90, 62, 100};
    const MidiBytes Queued = Sysex(30, 2);
    const MidiBytes Answer = Sysex(20, 1);
    // What the held runs wait for outlives the clients.
    TAnsweringSink Sink(Trigger, Answer, Gate);
    std::atomic<bool> LateRunGoes{false};
    std::atomic<bool> NextRunGoes{false};
    TJackMidiClient Source(QStringLiteral("source"));
    TJackMidiClient Reader(QStringLiteral("reader"));
    ASSERT_TRUE(Source.Ok());
    ASSERT_TRUE(Reader.Ok());
    std::unique_ptr<plat::MidiInputConnection> Input;
    std::unique_ptr<plat::MidiOutputConnection> Output;
    ASSERT_EQ(Backend().OpenInput(Source.OutputPort(), Sink, Input), plat::MIDI_NOERROR);
    ASSERT_EQ(Backend().OpenOutput(Reader.InputPort(), Output), plat::MIDI_NOERROR);
    ASSERT_TRUE(Input->AnswerThrough(Output.get()));

    // Our run waits for the source's, which is held until the server has begun the next cycle (it
    // reports the run it misses) and then sends Trigger: our late run writes Queued, sent meanwhile,
    // and answers Trigger. The source's run of that cycle, held until then, sends Gate and starts our
    // run again. The reader's run after our late one waits until that run has taken Gate. A round in
    // which the runs did not all fall in one cycle (the machine held a thread past it) tells nothing,
    // and is run again.
    for (int Round = 0; Round < 3; ++Round) {
        Sink.Rearm();
        LateRunGoes.store(false);
        NextRunGoes.store(false);
        Source.HoldNextRun(LateRunGoes);
        ASSERT_TRUE(WaitUntil([&] { return Source.Holding(); }, 10000));
        Source.HoldNextRun(NextRunGoes);
        Reader.HoldNextRun(Sink.GateCame);
        const int Xruns = Source.Xruns();
        ASSERT_EQ(Output->Send(Queued.data(), Queued.size()), plat::MIDI_NOERROR);
        ASSERT_TRUE(Source.Send(Trigger));
        ASSERT_TRUE(WaitUntil([&] { return Source.Xruns() > Xruns; }, 10000));
        LateRunGoes.store(true);
        ASSERT_TRUE(WaitUntil([&] { return Sink.TriggerCame.load(); }, 10000));
        const jack_nframes_t LateCycle = Source.LastSentCycle();
        ASSERT_TRUE(Source.Send(Gate));
        NextRunGoes.store(true);
        ASSERT_TRUE(WaitUntil([&] { return Reader.HeldCycle() != 0; }, 10000));
        const std::vector<TJackMidiClient::TArrival> Arrived = ArrivalsAfter(Reader, Reader.HeldCycle());
        EXPECT_TRUE(Sink.Answered.load());
        if (Source.LastSentCycle() != LateCycle || Reader.HeldCycle() != LateCycle)
            continue;
        // The reader runs after each of our two runs, and may get the messages twice.
        std::vector<MidiBytes> Distinct;
        for (const TJackMidiClient::TArrival& Each : Arrived) {
            if (std::find(Distinct.begin(), Distinct.end(), Each.Bytes) == Distinct.end())
                Distinct.push_back(Each.Bytes);
        }
        EXPECT_EQ(Distinct, (std::vector<MidiBytes>{Queued, Answer}));
        EXPECT_LE(Arrived.size(), 2 * Distinct.size());
        return;
    }
    FAIL() << "in no round did the runs fall in one cycle";
}

// The packet after the one sent goes out in the cycle that brings the ACK of exactly that one: the
// peer has it in its next cycle (our threads could not put it out before the cycle after). Any other
// handshake first leaves it unsent, also when the ACK follows; a message that is no handshake does
// not.
TEST_F(JackMidiBackendTest, AnArmedPacketGoesInTheCycleThatBringsItsAckAndOnNoOtherHandshake)
{
    if (!StartServer(QStringLiteral("jackarmed")))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    TJackMidiClient Peer(QStringLiteral("peer"));
    ASSERT_TRUE(Peer.Ok());
    TAnsweringPorts Ports;
    ASSERT_TRUE(Ports.Open(Peer));
    // Before any message the rule cannot tell what its arm follows: nothing takes.
    const MidiBytes Packet = DataPacket(6);
    EXPECT_FALSE(Ports.Answers.ArmPacket(0, 5, Packet.data(), Packet.size()));
    Ports.Exchange(Peer, {{0x90, 60, 100}});

    struct TCase {
        const char* What;
        std::vector<MidiBytes> FromPeer;
        bool Goes;
    };
    const std::vector<TCase> Cases = {
        {"the ACK of packet 5", {Handshake(0x7F, 5)}, true},
        {"a NAK of packet 5, then its ACK", {Handshake(0x7E, 5), Handshake(0x7F, 5)}, false},
        {"a WAIT, then the ACK", {Handshake(0x7C, 5), Handshake(0x7F, 5)}, false},
        {"a CANCEL, then the ACK", {Handshake(0x7D, 5), Handshake(0x7F, 5)}, false},
        {"an ACK of packet 4, then that of 5", {Handshake(0x7F, 4), Handshake(0x7F, 5)}, false},
        {"a note and an ACK on another channel, then the ACK", {{0x90, 61, 100}, Handshake(0x7F, 5, 3), Handshake(0x7F, 5)}, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const int XrunsBefore = Peer.Xruns();
        ASSERT_TRUE(Ports.Answers.ArmPacket(Ports.Seen(), 5, Packet.data(), Packet.size()));
        const std::vector<bool> Answered = Ports.Exchange(Peer, Case.FromPeer);
        const jack_nframes_t Sent = Peer.LastSentCycle();
        const std::vector<TJackMidiClient::TArrival> Arrived = ArrivalsAfter(Peer, Sent);
        EXPECT_EQ(Ports.Answers.Disarm(), Case.Goes);
        std::vector<bool> Expected(Case.FromPeer.size(), false);
        Expected.back() = Case.Goes;
        EXPECT_EQ(Answered, Expected);
        if (!Case.Goes) {
            EXPECT_TRUE(Arrived.empty());
            continue;
        }
        ASSERT_EQ(Arrived.size(), 1u);
        EXPECT_EQ(Arrived[0].Bytes, Packet);
        if (Peer.Xruns() == XrunsBefore) {
            EXPECT_EQ(Arrived[0].Cycle - Sent, Peer.Period()) << "cycles, in frames, from the ACK to the packet";
        }
    }
    // A packet is armed once: the same ACK again sends nothing. Once stopped, nothing arms.
    Ports.Exchange(Peer, {Handshake(0x7F, 5)});
    EXPECT_TRUE(ArrivalsAfter(Peer, Peer.LastSentCycle()).empty());
    Ports.Answers.Stop();
    EXPECT_FALSE(Ports.Answers.ArmPacket(Ports.Seen(), 5, Packet.data(), Packet.size()));
    EXPECT_FALSE(Ports.Answers.ArmAcknowledge(Ports.Seen(), 9, 1));
}

// A data packet numbered as the one expected next, whole and with its checksum right, is acknowledged
// in the cycle it arrived, and the next one is expected then, for as many as the arm said. A damaged
// packet, another number, or a handshake other than WAIT end the arm, also for the right packet
// after it.
TEST_F(JackMidiBackendTest, AWholePacketExpectedNextIsAcknowledgedInTheCycleItArrived)
{
    if (!StartServer(QStringLiteral("jackacked")))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    TJackMidiClient Peer(QStringLiteral("peer"));
    ASSERT_TRUE(Peer.Ok());
    TAnsweringPorts Ports;
    ASSERT_TRUE(Ports.Open(Peer));
    Ports.Exchange(Peer, {{0x90, 60, 100}});

    struct TCase {
        const char* What;
        quint8 Next;
        quint32 Count;
        std::vector<MidiBytes> FromPeer;
        std::vector<bool> Answered;
    };
    MidiBytes Truncated = DataPacket(9);
    Truncated.erase(Truncated.begin() + 100, Truncated.end() - 1);
    const std::vector<TCase> Cases = {
        {"packet 9", 9, 3, {DataPacket(9)}, {true}},
        {"packet 9 damaged, then whole", 9, 3, {DataPacket(9, true), DataPacket(9)}, {false, false}},
        {"packet 9 cut short, then whole", 9, 3, {Truncated, DataPacket(9)}, {false, false}},
        {"packet 10 while 9 is expected, then 9", 9, 3, {DataPacket(10), DataPacket(9)}, {false, false}},
        {"a NAK, then packet 9", 9, 3, {Handshake(0x7E, 8), DataPacket(9)}, {false, false}},
        {"a WAIT and a note, then packets 127, 0 and 1 past the count of 2", 127, 2,
         {Handshake(0x7C, 0), {0x90, 61, 100}, DataPacket(127), DataPacket(0), DataPacket(1)},
         {false, false, true, true, false}},
        {"none to acknowledge", 9, 0, {DataPacket(9)}, {false}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const int XrunsBefore = Peer.Xruns();
        ASSERT_TRUE(Ports.Answers.ArmAcknowledge(Ports.Seen(), Case.Next, Case.Count));
        EXPECT_EQ(Ports.Exchange(Peer, Case.FromPeer), Case.Answered);
        const jack_nframes_t Sent = Peer.LastSentCycle();
        std::vector<MidiBytes> Expected;
        for (std::size_t i = 0; i < Case.FromPeer.size(); ++i) {
            if (Case.Answered[i])
                Expected.push_back(Handshake(0x7F, Case.FromPeer[i][4]));
        }
        std::vector<MidiBytes> Acks;
        for (const TJackMidiClient::TArrival& Each : ArrivalsAfter(Peer, Sent)) {
            Acks.push_back(Each.Bytes);
            if (Peer.Xruns() == XrunsBefore) {
                EXPECT_LE(Each.Cycle - Sent, Peer.Period()) << "cycles, in frames, from the last packet to an ACK";
            }
        }
        EXPECT_EQ(Acks, Expected);
    }
}

}  // namespace
