// libMarnex.so's audio path: set-up, connection, delivery, the data callback, the formats that come
// back, and tear-down, with the test filters and real LADSPA plug-ins.

#include "tests/hostlibs/MarnexFixture.h"

#include "platform/dshow/ComRuntime.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <chrono>
#include <future>
#include <thread>

using namespace plat;
using namespace testfilters;

namespace {

// Converted once from the UTF-16 name FilterName gives, because SetUpEffect finds effects by the
// name ListEffects listed.
const QString GainName = QString::fromUtf16(FilterName(Gain));

// A staircase over the whole 16-bit range with both extremes.
std::vector<int> Staircase(int Count)
{
    std::vector<int> Samples(static_cast<std::size_t>(Count));
    for (int I = 0; I < Count; ++I)
        Samples[std::size_t(I)] = I == 0 ? -32768 : I == 1 ? 32767 : (I * 97) % 65536 - 32768;
    return Samples;
}

// A mono 16-bit WAV file of Pcm.
QByteArray WaveFile(const QByteArray& Pcm, std::uint32_t Rate)
{
    QByteArray Bytes;
    // Appends low byte first: 44100 (0xAC44) becomes 44, AC, 00, 00.
    auto U32 = [&](std::uint32_t V) {
        for (int I = 0; I < 4; ++I)
            Bytes += char(V >> (8 * I));
    };
    auto U16 = [&](std::uint16_t V) {
        Bytes += char(V);
        Bytes += char(V >> 8);
    };
    Bytes += "RIFF";
    // The RIFF size counts everything after its own field: the 44-byte header less 8 leaves 36,
    // plus the PCM bytes.
    U32(std::uint32_t(36 + Pcm.size()));
    Bytes += "WAVEfmt ";
    // A 16-byte fmt chunk: format tag 1 (PCM), one channel, the rate, the byte rate of Rate x 2
    // (88200 at 44.1 kHz), block align 2 and 16 bits.
    U32(16);
    U16(1);
    U16(1);
    U32(Rate);
    U32(Rate * 2);
    U16(2);
    U16(16);
    Bytes += "data";
    U32(std::uint32_t(Pcm.size()));
    return Bytes + Pcm;
}

// The "data" chunk of a WAV file, found chunk by chunk; empty when there is none.
QByteArray WaveData(const QByteArray& File)
{
    // Skips the 12-byte RIFF header ("RIFF", size, "WAVE") to reach the first chunk.
    qsizetype At = 12;
    // A chunk header is 8 bytes, so the loop stops when a full one no longer fits.
    while (At + 8 <= File.size()) {
        const auto* P = reinterpret_cast<const std::uint8_t*>(File.constData() + At + 4);
        const qsizetype Size = qsizetype(P[0] | (P[1] << 8) | (P[2] << 16) | (std::uint32_t(P[3]) << 24));
        if (File.mid(At, 4) == "data")
            return File.mid(At + 8, std::min(Size, File.size() - At - 8));
        // Chunks are padded to an even length: a 15-byte chunk occupies 8 + 15 + 1 = 24 bytes.
        At += 8 + Size + (Size & 1);
    }
    return QByteArray();
}

// Runs the plug-in through the library at gain 0.5 and compares it sample by sample with
// applyplugin processing the same input as a WAV file.
TEST_F(MarnexTest, LadspaAmplifierAgreesWithApplyplugin)
{
    ASSERT_TRUE(UseLadspaLibraries({QStringLiteral("amp.so")}));
    ListEffects();
    ASSERT_EQ(SetUpEffect(QStringLiteral("Mono Amplifier"), 1), 0);
    // Gain 0.5 through the plug-in's own state format, stored as a preset: "LDSP", id 1048, one entry,
    // port 0, 0.5f.
    TRegistry Registry(HKEY_CURRENT_USER);
    // Opening with true creates the key under the effect's class id text, the same key
    // LoadPersistData then reads.
    ASSERT_TRUE(Registry.OpenKey(QStringLiteral("\\Software\\DirectShow\\Presets\\") + QString::fromLatin1(Mx.GetCLSID()), true));
    Registry.WriteBinaryData(QStringLiteral("Half"), QByteArray::fromHex("4c445350180400000100000000000000" "0000003f"));
    ASSERT_EQ(Mx.LoadPersistData("Half"), 0);

    const QByteArray Input = Pcm16(Staircase(20000));
    const QByteArray Output = Process(Input);
    Mx.KillFilter();

    const QString In = TestDir() + QStringLiteral("/in.wav");
    const QString Out = TestDir() + QStringLiteral("/out.wav");
    ASSERT_TRUE(WriteFileBytes(In, WaveFile(Input, 44100)));
    QProcess Apply;
    // applyplugin's arguments: input WAV, output WAV, plug-in library, plug-in label, then the
    // value of its one control.
    Apply.start(QStringLiteral("applyplugin"), {In, Out, QStringLiteral("/usr/lib/ladspa/amp.so"), QStringLiteral("amp_mono"), QStringLiteral("0.5")});
    ASSERT_TRUE(Apply.waitForFinished(30000));
    ASSERT_EQ(Apply.exitCode(), 0) << Apply.readAllStandardError().constData();
    // Only the data chunk is compared, found by walking the chunks, so the layout of the tool's
    // header does not matter.
    const std::vector<int> Reference = Samples16(WaveData(ReadFileBytes(Out)));
    const std::vector<int> Ours = Samples16(Output);
    ASSERT_EQ(Ours.size(), Reference.size());
    // A difference of one allows the two hosts to round the scaled samples differently.
    for (std::size_t I = 0; I < Ours.size(); ++I)
        ASSERT_LE(std::abs(Ours[I] - Reference[I]), 1) << "sample " << I;
}

TEST_F(MarnexTest, StreamTimeRunsOnAcrossConnections)
{
    ListEffects();
    ASSERT_EQ(SetUpEffect(GainName, 2), 0);
    const QByteArray Block = Pcm16(std::vector<int>(2048, 100));
    // The first call sends 8192 bytes as two 4096-byte blocks and the second one block, so three
    // samples reach the filter and the third must start where the second ended, not at zero.
    Process(Block + Block);
    Process(Block);
    std::int64_t Starts[8], Ends[8];
    // The log holds up to 8 entries and answers how many it filled.
    ASSERT_EQ(FiltersLog(Gain, Starts, Ends, 8), 3);
    // 4096 bytes at 44.1 kHz 16-bit stereo: 4096 x 10,000,000 / 176,400 = 232,199 (truncated).
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Starts[I], 232199 * I) << I;
        EXPECT_EQ(Ends[I], 232199 * (I + 1)) << I;
    }
}

TEST_F(MarnexTest, EffectsThatChangeTheFormatAreReadBack)
{
    ListEffects();
    ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(MonoToStereo)), 1), 0);
    // MonoToStereo repeats each sample into both channels, so the output format becomes 2 channels
    // with a block align of 2 x 2 bytes = 4.
    EXPECT_EQ(Samples16(Process(Pcm16({1, -2, 3}))), (std::vector<int>{1, 1, -2, -2, 3, 3}));
    EXPECT_EQ(Mx.GetNumOutChans(), 2);
    EXPECT_EQ(Mx.GetBlockAlign(), 4u);
    Mx.KillFilter();

    ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(RateHalver)), 2, 44100), 0);
    // Three stereo frames (1,2), (3,4), (5,6): the rate halver keeps frames 0 and 2, and the rate
    // read back is 44100 / 2 = 22050.
    EXPECT_EQ(Samples16(Process(Pcm16({1, 2, 3, 4, 5, 6}))), (std::vector<int>{1, 2, 5, 6}));
    EXPECT_EQ(Mx.GetOutRate(), 22050);
    EXPECT_EQ(Mx.GetNumOutChans(), 2);
}

TEST_F(MarnexTest, ConnectionsTheEffectRefusesFailAndTheGraphStillTearsDown)
{
    ListEffects();
    ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(EightBit)), 2), 0);
    // The eight-bit effect's output cannot meet the sink, yet Disconnect and KillFilter after the
    // failed Connect still succeed.
    EXPECT_LT(Mx.Connect(), 0) << "the sink takes only the requested bit depth";
    Mx.Disconnect();
    EXPECT_EQ(Mx.KillFilter(), 0);

    // The stereo-only effect refuses the mono input at Connect.
    ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(StereoOnly)), 1), 0);
    EXPECT_LT(Mx.Connect(), 0);
    EXPECT_EQ(Mx.KillFilter(), 0);
    EXPECT_EQ(Mx.KillFilter(), 0) << "twice is harmless";
}

TEST_F(MarnexTest, ManyConnectionsInOneSetUp)
{
    ListEffects();
    ASSERT_EQ(SetUpEffect(GainName, 1), 0);
    // Thirty rounds in one set-up check that each Disconnect leaves the graph ready to connect
    // again.
    for (int I = 0; I < 30; ++I) {
        ASSERT_EQ(Mx.Connect(), 0) << "connection " << I;
        ASSERT_EQ(Mx.Disconnect(), 0);
    }
}

TEST_F(MarnexTest, FailedDeliveriesAreReported)
{
    ListEffects();
    for (std::uint8_t Kind : {FailingDelivery, ThrowingDelivery}) {
        ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(Kind)), 2), 0);
        ASSERT_EQ(Mx.Connect(), 0);
        ASSERT_EQ(Mx.StartGraph(), 0);
        // Deliver sends a buffer taken with GetDevBuf, so one must be held first.
        ASSERT_TRUE(Mx.GetDevBuf());
        // The failing effect's E_FAIL comes back as it is; the throwing effect's delivery is
        // answered with -1.
        const std::int32_t Result = Mx.Deliver(1024);
        if (Kind == FailingDelivery)
            EXPECT_EQ(Result, E_FAIL);
        else
            EXPECT_EQ(Result, -1);
        EXPECT_EQ(Mx.KillFilter(), 0);
    }
}

TEST_F(MarnexTest, WithoutABufferNothingIsDelivered)
{
    ListEffects();
    ASSERT_EQ(SetUpEffect(GainName, 2), 0);
    // Before Connect there is no pool, so the size is 0 and a delivery fails.
    EXPECT_EQ(Mx.GetBufferSize(), 0);
    EXPECT_LT(Mx.Deliver(16), 0);
    ASSERT_EQ(Mx.Connect(), 0);
    EXPECT_EQ(Mx.GetDevBuf(), nullptr) << "a stopped graph has no buffers";
    ASSERT_EQ(Mx.StartGraph(), 0);
    ASSERT_TRUE(Mx.GetDevBuf());
    // A started graph hands out 8192-byte buffers; asking to deliver 8193 bytes, one more than
    // that, is refused.
    EXPECT_EQ(Mx.GetBufferSize(), 8192);
    EXPECT_EQ(Mx.Deliver(8193), VFW_E_BUFFER_OVERFLOW);
    EXPECT_LT(Mx.Deliver(16), 0) << "the failed delivery gave its buffer back";
}

TEST_F(MarnexTest, ABufferAskedForAgainBeforeDeliveryGoesBackToThePool)
{
    ListEffects();
    // 8 kHz mono: a pool of one buffer.
    ASSERT_EQ(SetUpEffect(GainName, 1, 8000), 0);
    ASSERT_EQ(Mx.Connect(), 0);
    ASSERT_EQ(Mx.StartGraph(), 0);
    ASSERT_TRUE(Mx.GetDevBuf());
    // Asked for on another thread so a blocking call shows up as a timeout instead of hanging the
    // test; the held buffer must go back so the single-buffer pool can serve this call.
    auto Second = std::async(std::launch::async, [&] { return Mx.GetDevBuf(); });
    ASSERT_EQ(Second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto* Buffer = static_cast<char*>(Second.get());
    ASSERT_TRUE(Buffer);
    // Two 16-bit samples, 4 bytes, written into the buffer just returned and delivered through the
    // gain filter unchanged.
    std::memcpy(Buffer, Pcm16({7, 8}).constData(), 4);
    EXPECT_EQ(Mx.Deliver(4), 0);
    EXPECT_EQ(Samples16(TakeReceived()), (std::vector<int>{7, 8}));
}

TEST_F(MarnexTest, StoppingTheGraphEndsAWaitForABuffer)
{
    ListEffects();
    ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(Hoarder)), 1, 8000), 0);
    ASSERT_EQ(Mx.Connect(), 0);
    ASSERT_EQ(Mx.StartGraph(), 0);
    ASSERT_TRUE(Mx.GetDevBuf());
    ASSERT_EQ(Mx.Deliver(100), 0);  // the effect keeps the only buffer
    auto Waiter = std::async(std::launch::async, [&] { return Mx.GetDevBuf(); });
    // The hoarding effect keeps the pool's only buffer, so the second request is still waiting
    // after 200 ms.
    EXPECT_EQ(Waiter.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_GE(Mx.StopGraph(), 0);
    ASSERT_EQ(Waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // StopGraph wakes the waiting request, which then answers null.
    EXPECT_EQ(Waiter.get(), nullptr);
}

TEST_F(MarnexTest, AnAsynchronousEffectDeliversEverythingBeforeTheGraphStops)
{
    ListEffects();
    ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(Async)), 2), 0);
    // 51200 samples are 102400 bytes, 25 full blocks of 4096, and the output must match byte for
    // byte, so StopGraph in Process has to wait for all the effect's own deliveries.
    const QByteArray Input = Pcm16(Staircase(2048 * 25));
    const QByteArray Output = Process(Input);
    ASSERT_EQ(Output.size(), Input.size());
    EXPECT_TRUE(Output == Input);
}

TEST_F(MarnexTest, AFailedSetUpIsTornDownAndTheNextOneWorks)
{
    ListEffects();
    // The gain filter's second page cannot be made: the build fails after the effect, the graph and
    // the first page were made; it must leave nothing behind (the sanitizer reports leaks at exit).
    ASSERT_TRUE(UnregisterInprocServer(PageClass(LargePage)));
    // The class error from the failed page comes back, and afterwards no pages, no class id and no
    // connectable graph are left.
    EXPECT_EQ(SetUpEffect(GainName, 2), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(Mx.GetNumPages(), 0);
    EXPECT_STREQ(Mx.GetCLSID(), "");
    EXPECT_LT(Mx.Connect(), 0);

    ASSERT_TRUE(RegisterInprocServer(PageClass(LargePage), QStringLiteral(DSHOW_TEST_FILTERS), QStringLiteral("Test page")));
    // With the page class registered again the same set-up builds both pages and the gain filter
    // passes the samples unchanged.
    ASSERT_EQ(SetUpEffect(GainName, 2), 0);
    EXPECT_EQ(Mx.GetNumPages(), 2);
    EXPECT_EQ(Samples16(Process(Pcm16({5, -5}))), (std::vector<int>{5, -5}));
}

TEST_F(MarnexTest, TheCallbackOfTheSetUpStaysWithItsGraph)
{
    ListEffects();
    ASSERT_EQ(SetUpEffect(GainName, 1), 0);
    // Clearing the callback after SetUpEffect must not affect the graph already built, so the
    // sample still reaches the fixture's callback.
    Mx.SetCallback(nullptr);
    EXPECT_EQ(Samples16(Process(Pcm16({3}))), std::vector<int>{3});
    EXPECT_EQ(Mx.Repaint(), 0);
}

TEST_F(MarnexTest, ReconnectingTheSinkKeepsTheAudioFlowing)
{
    ListEffects();
    ASSERT_EQ(SetUpEffect(GainName, 2), 0);
    ASSERT_EQ(Mx.Connect(), 0);
    ASSERT_EQ(Mx.StartGraph(), 0);
    // The sink is reconnected while the graph runs; the channel count and a following delivery
    // show the audio path survived.
    EXPECT_EQ(Mx.ReConnectSink(), 0);
    EXPECT_EQ(Mx.GetNumOutChans(), 2);
    auto* Buffer = static_cast<char*>(Mx.GetDevBuf());
    ASSERT_TRUE(Buffer);
    std::memcpy(Buffer, Pcm16({9, 10}).constData(), 4);
    EXPECT_EQ(Mx.Deliver(4), 0);
    EXPECT_EQ(Samples16(TakeReceived()), (std::vector<int>{9, 10}));
}

}  // namespace
