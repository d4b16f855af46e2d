// The MIDI components on a real JACK server (dummy driver, private server name), against a client
// written on libjack and against jack_midi_dump. Skipped only when jackd cannot start.

#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "platform/threads/MainThread.h"
#include "tests/peers/midi/JackMidiClient.h"
#include "tests/peers/midi/JackMidiDump.h"
#include "tests/platform/MidiBytes.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool SortedByName(const QStringList& Names)
{
    return std::is_sorted(Names.begin(), Names.end(), [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
}

TEST(MidiServer, MessagesCrossAJackServerWholeAndInOrder)
{
    if (!TJackServer::Installed())
        GTEST_SKIP() << "no JACK server here (scripts/setup installs jackd2)";
    TJackServer Server(TJackServer::PrivateName(QStringLiteral("midi")));
    QString Why;
    if (!Server.WaitReady(Why))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    TScopedEnvironment ServerName("JACK_DEFAULT_SERVER", Server.Name());
    // Unset: the layer takes JACK because a server runs.
    TScopedEnvironment Backend("QUORVEL_MIDI", QString());

    TJackMidiClient Peer(QStringLiteral("peer"));
    ASSERT_TRUE(Peer.Ok());
    // The layer opens its client on the server on a thread of its own (leaving first the one it had on
    // an earlier test's server), and a call finds no server until that is done, which on a busy
    // machine takes longer than one call waits: the lists are read once the peer's ports show.
    QStringList Inputs;
    QStringList Outputs;
    EXPECT_TRUE(WaitUntil([&] {
        Inputs = TMidiInput::DeviceNames();
        Outputs = TMidiOutput::DeviceNames();
        return Inputs.contains(Peer.OutputPort()) && Outputs.contains(Peer.InputPort());
    }, 10000)) << Inputs.join(QLatin1Char(' ')).toStdString() << " / " << Outputs.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(SortedByName(Inputs));
    EXPECT_TRUE(SortedByName(Outputs));

    TMidiInput Input;
    std::vector<TMyMidiEvent> Events;
    Input.OnMidiInput = [&](QObject*) {
        EXPECT_TRUE(plat::IsMainThread());
        while (auto Event = Input.GetMidiEvent())
            Events.push_back(std::move(*Event));
    };
    Input.SetProductName(Peer.OutputPort());
    ASSERT_TRUE(Input.Open()) << Input.Error();
    Input.Start();
    TMidiOutput Output;
    Output.SetProductName(Peer.InputPort());
    ASSERT_TRUE(Output.Open()) << Output.Error();
    // Our own ports never show in the lists.
    EXPECT_EQ(TMidiInput::DeviceNames(), Inputs);
    EXPECT_EQ(TMidiOutput::DeviceNames(), Outputs);

    const MidiBytes Block = Sysex(125, 11);
    ASSERT_TRUE(Peer.Send(Block));
    ASSERT_TRUE(Peer.Send({0x90, 60, 100}));
    ASSERT_TRUE(Peer.Send({0x90, 64, 90}));
    ASSERT_TRUE(Peer.Send({0x80, 60, 0}));
    ASSERT_TRUE(WaitUntil([&] { return Events.size() >= 4; }, 10000));
    ASSERT_EQ(Events.size(), 4u);
    EXPECT_EQ(Events[0].MidiMessage, 0xF0);
    EXPECT_EQ(Events[0].Sysex, Block);
    const quint8 Notes[3][3] = {{0x90, 60, 100}, {0x90, 64, 90}, {0x80, 60, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Events[i + 1].MidiMessage, Notes[i][0]) << i;
        EXPECT_EQ(Events[i + 1].Data1, Notes[i][1]) << i;
        EXPECT_EQ(Events[i + 1].Data2, Notes[i][2]) << i;
    }
    Input.Close();

    // Closing right after the last packet loses none of them.
    std::vector<MidiBytes> Sent;
    for (int i = 0; i < 10; ++i) {
        Sent.push_back(Sysex(125, quint8(i)));
        Output.PutLong(Sent.back().data(), quint16(Sent.back().size()));
    }
    Output.Close();
    std::vector<MidiBytes> Arrived;
    WaitUntil([&] {
        for (MidiBytes& Each : Peer.TakeReceived())
            Arrived.push_back(std::move(Each));
        return Arrived.size() >= Sent.size();
    }, 10000);
    EXPECT_EQ(Arrived, Sent);
}

TEST(MidiServer, ASysexFromOurOutputReachesJackMidiDumpWhole)
{
    if (!TJackServer::Installed() || !TJackMidiDump::Installed())
        GTEST_SKIP() << "no JACK server or jack_midi_dump here (scripts/setup installs jackd2)";
    TJackServer Server(TJackServer::PrivateName(QStringLiteral("mididump")));
    QString Why;
    if (!Server.WaitReady(Why))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    TScopedEnvironment ServerName("JACK_DEFAULT_SERVER", Server.Name());
    TScopedEnvironment Backend("QUORVEL_MIDI", QStringLiteral("jack"));

    TJackMidiDump Dump(Server.Name());
    ASSERT_TRUE(Dump.WaitUntilListening(10000)) << Dump.Printed().toStdString();
    const QString Port = Dump.Port();
    ASSERT_TRUE(WaitUntil([&] { return TMidiOutput::DeviceNames().contains(Port); }, 10000));
    TMidiOutput Output;
    Output.SetProductName(Port);
    ASSERT_TRUE(Output.Open());
    const MidiBytes Block = Sysex(40, 5);
    Output.PutLong(Block.data(), 15);  // handed over in two pieces, sent as one message
    Output.PutLong(Block.data() + 15, quint16(Block.size() - 15));
    // The port stays open until the message has been seen: a client that leaves the server takes the
    // events of the cycle it has not yet had with it.
    EXPECT_TRUE(Dump.WaitForEvent(Block, 10000)) << "jack_midi_dump printed:\n" << Dump.Printed().toStdString()
                                                 << "\nexpected a line ending in " << TJackMidiDump::Line(Block).toStdString();
    Output.Close();
}

}  // namespace
