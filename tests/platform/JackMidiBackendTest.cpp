// The JACK back end on private JACK servers (dummy driver, short cycles) against a client written on
// libjack: many messages in a burst, blocks split across events, a server that stalls, a server that
// goes and another that comes. Skipped only when jackd cannot start.

#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiEvent.h"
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
// its events in JACK itself, so where the peer saw one, what arrived need only be whole messages in
// the order sent (Exact: a subsequence of Expected; else each one whole).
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
        Next = std::find(Next, Expected.end(), Each);
        ASSERT_NE(Next, Expected.end()) << "a message arrived damaged, twice or out of order";
        ++Next;
    }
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

}  // namespace
