// The Sample Dump driver on a real JACK server (dummy driver, private server name): a round trip
// through an SDS sampler on a libjack client, and the header as jack_midi_dump prints it. How each
// handshake is answered is tested with the send's and the receive's decisions alone, on a clock of
// the tests' own.

#include "tests/peers/midi/JackMidiClient.h"
#include "tests/peers/midi/JackMidiDump.h"
#include "tests/peers/sds/JackSdsSampler.h"
#include "tests/sampler/SampleDumpRig.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

std::vector<qint16> Noise(int Count)
{
    std::vector<qint16> Samples;
    quint32 State = 12345;
    for (int i = 0; i < Count; ++i) {
        State = State * 1103515245u + 12345u;
        Samples.push_back(qint16(State >> 16));
    }
    return Samples;
}

// The private server and the back end chosen; they outlive the driver and its ports.
struct TJackSide {
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TScopedEnvironment> ServerName;
    TScopedEnvironment Backend{"QUORVEL_MIDI", QStringLiteral("jack")};
};

class SampleDumpServerTest : public ::testing::Test, protected TJackSide, protected TSampleDumpRig {
protected:
    void SetUp() override
    {
        if (!TJackServer::Installed())
            GTEST_SKIP() << "no JACK server here (scripts/setup installs jackd2)";
        Server = std::make_unique<TJackServer>(TJackServer::PrivateName(QStringLiteral("sds")));
        QString Why;
        if (!Server->WaitReady(Why))
            GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
        ServerName = std::make_unique<TScopedEnvironment>("JACK_DEFAULT_SERVER", Server->Name());
        Driver.SettleTime = 20ms;
    }

    void UsePorts(const QString& InputPort, const QString& OutputPort, bool OpenLoop)
    {
        TSamplerProfile Profile;
        Profile.MidiChannel = 1;
        Profile.OpenLoop = OpenLoop;
        Profile.MidiInputDevice = quint8(std::max<qsizetype>(0, TMidiInput::DeviceNames().indexOf(InputPort)));
        Profile.MidiOutputDevice = quint8(TMidiOutput::DeviceNames().indexOf(OutputPort));
        Driver.SetProfile(Profile);
    }
};

TEST_F(SampleDumpServerTest, AThousandFramesGoToASamplerOnJackAndComeBackEqual)
{
    TJackSdsSampler Peer(QStringLiteral("sds-sampler"), 0);
    ASSERT_TRUE(Peer.Client.Ok());
    UsePorts(Peer.Client.OutputPort(), Peer.Client.InputPort(), false);

    const std::vector<qint16> Samples = Noise(1000);
    Fill(Samples);
    Driver.ClearAbort();
    Driver.SendSample(MonoSend(1000, 42));
    ASSERT_TRUE(WaitUntil([&] { return Event->IsSet(); }, 60000));
    QString Text;
    Driver.GetErrorText(Text);
    ASSERT_FALSE(Driver.HasFailed()) << Text.toStdString();
    const TSdsSampler::TSample Got = Peer.Sampler.Sample(42);
    EXPECT_TRUE(Got.Complete);
    EXPECT_EQ(Got.Data, Samples);

    Fill({});
    Driver.ClearAbort();
    qint32 Length = -1;
    Driver.ReceiveSample(42, [&](quint8, quint32, qint32 Bytes) { Length = Bytes; });
    ASSERT_TRUE(WaitUntil([&] { return Length >= 0; }, 60000));
    EXPECT_EQ(Length, 2000);
    EXPECT_EQ(StoredSamples(), Samples);
}

TEST_F(SampleDumpServerTest, JackMidiDumpShowsTheHeaderAsBuiltByHand)
{
    if (!TJackMidiDump::Installed())
        GTEST_SKIP() << "no jack_midi_dump here (scripts/setup installs jackd2)";
    TJackMidiDump Dump(Server->Name());
    ASSERT_TRUE(Dump.WaitUntilListening(10000)) << Dump.Printed().toStdString();
    const QString Port = Dump.Port();
    ASSERT_TRUE(WaitUntil([&] { return TMidiOutput::DeviceNames().contains(Port); }, 10000));
    UsePorts(QString(), Port, true);  // nobody answers the monitor: open loop

    Fill(Noise(50));
    Driver.ClearAbort();
    Driver.SendSample(MonoSend(50, 7));
    ASSERT_TRUE(WaitUntil([&] { return Event->IsSet(); }, 30000));
    QString Text;
    Driver.GetErrorText(Text);
    EXPECT_FALSE(Driver.HasFailed()) << Text.toStdString();
    // Sample 7, 16 bits, 22676 ns, 50 words, loop 0..50 off.
    const std::vector<quint8> Header{0xF0, 0x7E, 0x00, 0x01, 0x07, 0x00, 0x10, 0x14, 0x31, 0x01, 0x32,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x7F, 0xF7};
    EXPECT_TRUE(Dump.WaitForEvent(Header, 10000)) << Dump.Printed().toStdString();
}

}  // namespace
