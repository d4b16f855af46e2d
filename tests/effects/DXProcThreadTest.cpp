// DirectX processing runs: the sound that comes back from real LADSPA effects and from the test
// filters, channel-changing effects and their question, and runs that fail or are refused.

#include "effects/DXPreviewThread.h"
#include "effects/PlugInRun.h"
#include "platform/registry/Registry.h"
#include "tests/effects/DXProcessingFixture.h"
#include "tests/peers/dshow/TestFilters.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QProcess>

#include <chrono>
#include <thread>

namespace {

// The exact text of the warning that a channel-changing effect shows before it processes; the
// tests script it, and their expected box does not match unless the text is identical, CRLF pairs
// included.
const QString WholeSampleQuestion = QStringLiteral("This plugin will process the entire sample.\r\n\r\nContinue?");

// Gives the name that a test filter kind has in the DirectX effect list, so a case can choose the
// filter by kind; Process looks that name up through IndexOf.
QString TestFilter(std::uint8_t Kind)
{
    return QString::fromUtf16(testfilters::FilterName(Kind));
}

TEST_F(DXProcessingTest, InverterChangesOnlyTheRightChannelOfAStereoSelection)
{
    const std::vector<qint16> In = Noise(2 * 6000, 1);
    LoadSamples(In, 2);
    // With a stereo document and ChannelMode 2, SetUpEffect gives the effect one channel, since
    // the mode is not 3 and ChannelCount is not 1; the checks below expect only the right channel
    // to change.
    Window->ChannelMode = 2;
    // Start and End are byte offsets. A 16-bit stereo frame takes 4 bytes, so 4*1000..4*5000
    // covers frames 1000 to 4999.
    const qint32 Start = 4 * 1000;
    const qint32 End = 4 * 5000;
    const TRun Run = Process(QStringLiteral("Inverter"), Start, End);
    EXPECT_TRUE(Run.WroteBack);
    EXPECT_FALSE(Run.PlugInError);

    ASSERT_EQ(SampleDataLength, qint32(2 * In.size()));
    const std::vector<qint16> Out = Sound();
    EXPECT_EQ(Channel(Out, 0), Channel(In, 0)) << "the left channel is byte-identical";
    for (std::size_t I = 1; I < In.size(); I += 2) {
        const bool Inside = qint32(2 * I) >= Start && qint32(2 * I) < End;
        // Negating -32768 does not fit in 16 bits, so the expected inverted value for it is
        // clamped to 32767; every other sample is simply negated.
        const qint16 Expected = !Inside ? In[I] : In[I] == -32768 ? qint16(32767) : qint16(-In[I]);
        ASSERT_EQ(Out[I], Expected) << "sample " << I;
    }
}

TEST_F(DXProcessingTest, MonoAmplifierAtHalfGainAgreesWithApplyplugin)
{
    const std::vector<qint16> In = Noise(20000, 2);
    LoadSamples(In, 1);
    ASSERT_TRUE(SetUpEffect(QStringLiteral("Mono Amplifier")));
    // Gain 0.5 in the plug-in's own state format, stored as a preset: "LDSP", id 1048, one entry,
    // port 0, 0.5f.
    plat::TRegistry Registry(plat::HKEY_CURRENT_USER);
    // The preset goes under a key named after the library's CLSID, so LoadPersistData("Half")
    // below finds it by that name.
    ASSERT_TRUE(Registry.OpenKey(QStringLiteral("\\Software\\DirectShow\\Presets\\") + QString::fromLatin1(Library->GetCLSID()), true));
    Registry.WriteBinaryData(QStringLiteral("Half"), QByteArray::fromHex("4c445350180400000100000000000000" "0000003f"));
    ASSERT_EQ(Library->LoadPersistData("Half"), 0);
    // Process without a name runs the effect set up above, so the loaded preset is still in force.
    EXPECT_TRUE(Process(0, SampleDataLength).WroteBack);

    const QString InFile = TestDir() + QStringLiteral("/in.wav");
    const QString OutFile = TestDir() + QStringLiteral("/out.wav");
    ASSERT_TRUE(WriteFileBytes(InFile, WaveFile(SamplesToBytes(In), 1, 44100)));
    QProcess Apply;
    // The reference runs the same LADSPA amplifier at gain 0.5 through the external applyplugin
    // tool, on a mono 44100 Hz WAV copy of the input.
    Apply.start(QStringLiteral("applyplugin"), {InFile, OutFile, QStringLiteral("/usr/lib/ladspa/amp.so"), QStringLiteral("amp_mono"), QStringLiteral("0.5")});
    ASSERT_TRUE(Apply.waitForFinished(30000));
    ASSERT_EQ(Apply.exitCode(), 0) << Apply.readAllStandardError().constData();
    const std::vector<qint16> Reference = BytesToSamples(WaveData(ReadFileBytes(OutFile)));
    const std::vector<qint16> Ours = Sound();
    ASSERT_EQ(Ours.size(), Reference.size());
    // Each sample may differ from the reference by at most 1; the first sample that differs by
    // more stops the test.
    for (std::size_t I = 0; I < Ours.size(); ++I)
        ASSERT_LE(std::abs(Ours[I] - Reference[I]), 1) << "sample " << I;
}

TEST_F(DXProcessingTest, MonoToStereoSplitterAsksAndConvertsTheWholeSound)
{
    const std::vector<qint16> In = Noise(9000, 3);
    LoadSamples(In, 1);
    ScriptedMessages Boxes;
    // The whole-sample question is expected even though only bytes 2000..6000 are selected; the
    // checks below expect all of the sound to be converted.
    Boxes.Expect(WholeSampleQuestion, plat::mtWarning, plat::mbOKCancel, plat::mrOk);
    const TRun Run = Process(QStringLiteral("Mono to Stereo splitter"), 2000, 6000);
    Boxes.VerifyAllShown();
    EXPECT_TRUE(Run.WroteBack);
    EXPECT_FALSE(Run.PlugInError);
    EXPECT_EQ(ChannelCount, 2);
    // The conversion doubles the byte length: 9000 mono samples are 18000 bytes before and 36000
    // bytes after.
    ASSERT_EQ(SampleDataLength, qint32(4 * In.size()));
    EXPECT_EQ(Store->GetSize(), SampleDataLength);
    const std::vector<qint16> Out = Sound();
    EXPECT_EQ(Channel(Out, 0), In);
    EXPECT_EQ(Channel(Out, 1), In);
}

// Runs that end before the write-back leave the sound, its length and its format as they were,
// whatever the channel counts of the run.
TEST_F(DXProcessingTest, RunsThatEndEarlyLeaveTheSoundAsItWas)
{
    struct TCase {
        const char* Name;
        QString Effect;
        int Channels;
        bool Question;  // the whole-sample question comes and is cancelled
        bool Cancel;    // the run asks the completion to undo it
    };
    // In the first two cases the cancelled question ends the run. The last two start from stereo
    // without any question, and only the failing-delivery case is expected to end with
    // CancelRequested still false.
    const TCase Cases[] = {
        {"splitter, question cancelled", QStringLiteral("Mono to Stereo splitter"), 1, true, true},
        {"test mono to stereo, question cancelled", TestFilter(testfilters::MonoToStereo), 1, true, true},
        {"no connection (8-bit output)", TestFilter(testfilters::EightBit), 2, false, true},
        {"failing delivery", TestFilter(testfilters::FailingDelivery), 2, false, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::vector<qint16> In = Noise(2 * 7000, 4);
        LoadSamples(In, Case.Channels);
        // ChannelMode 3 makes SetUpEffect give the effect every channel of the document.
        Window->ChannelMode = 3;
        ScriptedMessages Boxes;
        if (Case.Question)
            Boxes.Expect(WholeSampleQuestion, plat::mrCancel);
        // Bytes 4000..20000 lie inside the 28000-byte sound, both as mono and as stereo, so any
        // write-back would show in the comparison with In.
        const TRun Run = Process(Case.Effect, 4000, 20000);
        Boxes.VerifyAllShown();
        EXPECT_FALSE(Run.WroteBack);
        EXPECT_TRUE(Run.PlugInError);
        EXPECT_EQ(Run.CancelRequested, Case.Cancel);
        EXPECT_EQ(ChannelCount, Case.Channels);
        EXPECT_EQ(SampleRate, 44100u);
        EXPECT_EQ(SampleDataLength, qint32(2 * In.size()));
        EXPECT_EQ(Store->GetSize(), SampleDataLength);
        EXPECT_EQ(Sound(), In);
    }
}

TEST_F(DXProcessingTest, AnEffectWithItsOwnThreadIsDrainedBeforeTheWriteBack)
{
    const std::vector<qint16> In = Noise(2 * 30000, 5);
    LoadSamples(In, 2);
    // 60000 stereo samples make 120000 bytes, and the range covers frames 1000 to 24999; the run
    // is long enough for the filter's own thread to be handing back blocks while the run ends.
    const TRun Run = Process(TestFilter(testfilters::Async), 4 * 1000, 4 * 25000);
    EXPECT_TRUE(Run.WroteBack);
    EXPECT_FALSE(Run.PlugInError);
    EXPECT_EQ(SampleDataLength, qint32(2 * In.size()));
    // Equality over the whole sound shows two things: the processed range was written back
    // unchanged, and the bytes outside it were not touched.
    EXPECT_EQ(Sound(), In) << "the asynchronous filter at gain 1 gives back what it got";
}

TEST_F(DXProcessingTest, APreviewLeavesTheChannelCountOfALaterRun)
{
    const std::vector<qint16> In = Noise(6000, 6);
    LoadSamples(In, 1);
    ASSERT_TRUE(SetUpEffect(QStringLiteral("Mono to Stereo splitter")));
    // The preview gets the loop length as its remaining bytes. LoadSamples set the loop to the
    // whole sound, so this is 12000 bytes.
    PlugInRun.PlugInRemaining = qint32(LoopEnd - LoopStart);
    PlugInRun.BeginRun(TPlugInHost::DirectX);
    auto* Preview = new TPreviewThread;
    Preview->Start();
    // The preview is stopped only after more than three blocks have passed through the splitter.
    ASSERT_TRUE(WaitUntil([] { return PlugInRun.BlockCounter > 3; }));
    // The thread is terminated and waited for before it is deleted, and EndRun, StopGraph and
    // Disconnect come only after the thread has ended.
    Preview->Terminate();
    Preview->WaitFor();
    delete Preview;
    PlugInRun.EndRun();
    Library->StopGraph();
    Library->Disconnect();
    // After the preview, PlugInChannels is still the 1 that SetUpEffect set for the mono document.
    EXPECT_EQ(PlugInRun.PlugInChannels, 1);
    EXPECT_FALSE(Window->PlugInError);

    ScriptedMessages Boxes;
    Boxes.Expect(WholeSampleQuestion, plat::mrOk);
    // This run reuses the splitter set up before the preview; it must still ask the question and
    // turn the sound into two channels.
    EXPECT_TRUE(Process(0, SampleDataLength).WroteBack);
    Boxes.VerifyAllShown();
    EXPECT_EQ(ChannelCount, 2);
    const std::vector<qint16> Out = Sound();
    EXPECT_EQ(Channel(Out, 0), In);
    EXPECT_EQ(Channel(Out, 1), In);
}

}  // namespace
