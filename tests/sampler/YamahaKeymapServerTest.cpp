// The Yamaha keymap writers on a real JACK server (dummy driver, private server name), with
// jack_midi_dump and a client written on libjack as the sampler's MIDI in. Skipped only when jackd
// cannot start.

#include "platform/midi/MidiOutput.h"
#include "sampler/StatusPanel.h"
#include "sampler/YamahaKeymapWriter.h"
#include "tests/peers/midi/JackMidiClient.h"
#include "tests/peers/midi/JackMidiDump.h"
#include "tests/sampler/YamahaGoldenBytes.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

// The events jack_midi_dump printed ("<time>: f0 ... f7", one a line), in order.
QList<QByteArray> PrintedEvents(const QString& Printed)
{
    QList<QByteArray> Events;
    for (const QString& Line : Printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype Colon = Line.indexOf(QStringLiteral(": "));
        if (Colon >= 0)
            Events << QByteArray::fromHex(Line.mid(Colon + 2).toLatin1());
    }
    return Events;
}

std::vector<quint8> MessageBytes(const QByteArray& Message)
{
    return std::vector<quint8>(Message.begin(), Message.end());
}

TYamahaMapJob ThreeSampleA4000Map(int Port)
{
    TYamahaMapJob Job;
    Job.SamplerType = 6;
    Job.DeviceId = 1;
    Job.OutputDevice = Port;
    Job.Map.MapName = QStringLiteral("Ostrel");
    Job.Map.SampleBaseName = QStringLiteral("loop");
    Job.Map.BaseNote = 60;
    Job.Map.Count = 3;
    Job.CollectedNames = {QStringLiteral("loop001"), QStringLiteral("loop002"), QStringLiteral("loop003")};
    return Job;
}

TYamahaMapJob ExMap(int Port, int Count, int BaseNote, int FirstNumber)
{
    TYamahaMapJob Job;
    Job.SamplerType = 3;
    Job.OutputDevice = Port;
    Job.Map.MapName = QStringLiteral("Ostrel");
    Job.Map.BaseNote = quint8(BaseNote);
    Job.Map.Count = quint16(Count);
    Job.Map.FirstNumber = FirstNumber;
    return Job;
}

QByteArray Sha256(const QByteArray& Bytes)
{
    return QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex();
}

TEST(YamahaKeymapServer, MapsCrossAJackServerWholeAsTheGoldenBytes)
{
    if (!TJackServer::Installed() || !TJackMidiDump::Installed())
        GTEST_SKIP() << "no JACK server or jack_midi_dump here (scripts/setup installs jackd2)";
    // A cycle long enough for a port buffer to hold the 100-sample EX map (about 15 kB) in one event.
    TJackServer Server(TJackServer::PrivateName(QStringLiteral("keymap")), 4096);
    QString Why;
    if (!Server.WaitReady(Why))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    TScopedEnvironment ServerName("JACK_DEFAULT_SERVER", Server.Name());
    TScopedEnvironment Backend("QUORVEL_MIDI", QStringLiteral("jack"));

    TJackMidiDump Dump(Server.Name());
    const QString DumpPort = Dump.Port();
    TJackMidiClient Client(QStringLiteral("sampler"));
    ASSERT_TRUE(Client.Ok());
    ASSERT_TRUE(WaitUntil([&] { return TMidiOutput::DeviceNames().contains(DumpPort); }, 10000));
    const QStringList Ports = TMidiOutput::DeviceNames();

    TMidiOutput Output;
    TStatusPanel Panel;
    TYamahaMapLinks Links;
    Links.Output = &Output;
    Links.Panel = &Panel;
    Links.Event = std::make_shared<TCompletionEvent>();
    QStringList Failures;
    Links.Fail = [&](const QString& Text) { Failures << Text; };

    // jack_midi_dump takes events of up to 4 kB: the A4000 map and a one-sample EX map.
    const int DumpDevice = int(Ports.indexOf(DumpPort));
    ASSERT_TRUE(WriteYamahaKeymap(ThreeSampleA4000Map(DumpDevice), Links));
    ASSERT_TRUE(WriteYamahaKeymap(ExMap(DumpDevice, 1, 48, 5), Links));
    QList<QByteArray> Expected;
    for (const char* M : GoldenParameterChanges)
        Expected << QByteArray::fromHex(M);
    Expected << QByteArray::fromHex(GoldenA4000Map) << QByteArray::fromHex(GoldenExMapOfOne);
    EXPECT_TRUE(Dump.WaitForEvent(MessageBytes(Expected.last()), 20000));
    EXPECT_EQ(PrintedEvents(Dump.Printed()), Expected);

    // The libjack client takes the 100-sample EX map whole.
    const int ClientPort = int(Ports.indexOf(Client.InputPort()));
    ASSERT_TRUE(WriteYamahaKeymap(ExMap(ClientPort, 100, 20, 10), Links));
    std::vector<std::vector<quint8>> Arrived;
    WaitUntil([&] {
        for (std::vector<quint8>& Each : Client.TakeReceived())
            Arrived.push_back(std::move(Each));
        return !Arrived.empty();
    }, 20000);
    ASSERT_EQ(Arrived.size(), 1u);
    const QByteArray Big(reinterpret_cast<const char*>(Arrived[0].data()), qsizetype(Arrived[0].size()));
    EXPECT_EQ(Big.size(), GoldenExMapOf100Size);
    EXPECT_EQ(Sha256(Big), QByteArray(GoldenExMapOf100Sha256));
    EXPECT_TRUE(Failures.isEmpty()) << Failures.join('\n').toStdString();
}

}  // namespace
