// A Sample Dump receive through the driver on a real JACK server (dummy driver, private server
// name), the test's own JACK client playing the sampler message by message: the receive arms the
// input's process cycle after each message it took, so every packet is acknowledged in the cycle it
// arrived, not a cycle later by the receiver thread.

#include "tests/peers/midi/JackMidiClient.h"
#include "tests/sampler/SampleDumpRig.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<quint8>;

// The private server and the back end chosen; they outlive the driver and its ports.
struct TDumpServerSide {
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TScopedEnvironment> ServerName;
    TScopedEnvironment Backend{"QUORVEL_MIDI", QStringLiteral("jack")};
};

class SampleDumpReceiveOnJackTest : public ::testing::Test, protected TDumpServerSide, protected TSampleDumpRig {
protected:
    void SetUp() override
    {
        if (!TJackServer::Installed())
            GTEST_SKIP() << "no JACK server here (scripts/setup installs jackd2)";
        Server = std::make_unique<TJackServer>(TJackServer::PrivateName(QStringLiteral("sdsrecv")));
        QString Why;
        if (!Server->WaitReady(Why))
            GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
        ServerName = std::make_unique<TScopedEnvironment>("JACK_DEFAULT_SERVER", Server->Name());
        Driver.SettleTime = 20ms;
    }

    // Waits until Message reaches the peer after what was found before; its arrival, or none.
    std::optional<TJackMidiClient::TArrival> AwaitHeard(TJackMidiClient& Peer, const Bytes& Message)
    {
        std::optional<TJackMidiClient::TArrival> Found;
        WaitUntil([&] {
            for (TJackMidiClient::TArrival& Each : Peer.TakeArrivals())
                Heard.push_back(std::move(Each));
            const auto At = std::find_if(Heard.begin() + Searched, Heard.end(),
                                         [&](const TJackMidiClient::TArrival& Each) { return Each.Bytes == Message; });
            if (At == Heard.end())
                return false;
            Found = *At;
            Searched = std::size_t(At - Heard.begin()) + 1;
            return true;
        }, 10000);
        return Found;
    }

    std::vector<TJackMidiClient::TArrival> Heard;
    std::size_t Searched = 0;
};

TEST_F(SampleDumpReceiveOnJackTest, EveryPacketIsAcknowledgedInTheCycleItArrived)
{
    TJackMidiClient Peer(QStringLiteral("sds-dump"));
    ASSERT_TRUE(Peer.Ok());
    TSamplerProfile Profile;
    Profile.MidiChannel = 1;
    Profile.MidiInputDevice = quint8(std::max<qsizetype>(0, TMidiInput::DeviceNames().indexOf(Peer.OutputPort())));
    Profile.MidiOutputDevice = quint8(TMidiOutput::DeviceNames().indexOf(Peer.InputPort()));
    Driver.SetProfile(Profile);

    constexpr int Packets = 6;
    std::vector<qint16> Samples;
    for (int i = 0; i < Packets * 40; ++i)
        Samples.push_back(qint16(i * 211 - 25000));
    Fill({});
    Driver.ClearAbort();
    qint32 Length = -1;
    Driver.ReceiveSample(42, [&](quint8, quint32, qint32 Received) { Length = Received; });

    ASSERT_TRUE(AwaitHeard(Peer, sds::BuildRequest(0, 42)));
    ASSERT_TRUE(Peer.Send(sds::BuildHeader(0, 42, 44100, quint32(Samples.size()))));
    ASSERT_TRUE(AwaitHeard(Peer, sds::BuildHandshake(sds::Ack, 0, 0)));
    for (int Index = 0; Index < Packets; ++Index) {
        SCOPED_TRACE("packet " + std::to_string(Index));
        const int XrunsBefore = Peer.Xruns();
        ASSERT_TRUE(Peer.Send(sds::BuildPacket(0, quint8(Index), Samples.data() + 40 * Index, 40)));
        ASSERT_TRUE(WaitUntil([&] { return Peer.AllSent(); }, 10000));
        const jack_nframes_t Sent = Peer.LastSentCycle();
        const auto Ack = AwaitHeard(Peer, sds::BuildHandshake(sds::Ack, 0, quint8(Index)));
        ASSERT_TRUE(Ack);
        if (Peer.Xruns() == XrunsBefore) {
            EXPECT_EQ(Ack->Cycle - Sent, Peer.Period()) << "cycles, in frames, from the packet to its ACK";
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return Length >= 0; }, 30000));
    EXPECT_EQ(Length, 2 * Packets * 40);
    EXPECT_EQ(StoredSamples(), Samples);
    // Each packet was acknowledged once: the thread did not answer again what the cycle answered.
    ASSERT_TRUE(WaitUntil([&] { return jack_nframes_t(Peer.CycleNow() - Peer.LastSentCycle()) > 3 * Peer.Period(); }, 10000));
    for (TJackMidiClient::TArrival& Each : Peer.TakeArrivals())
        Heard.push_back(std::move(Each));
    const auto Acks = std::count_if(Heard.begin(), Heard.end(),
                                    [](const TJackMidiClient::TArrival& Each) { return Each.Bytes.size() > 3 && Each.Bytes[3] == sds::Ack; });
    EXPECT_EQ(Acks, 1 + Packets);
}

}  // namespace
