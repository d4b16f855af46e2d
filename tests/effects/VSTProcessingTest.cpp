// VST processing runs and the VST preview: the library loaded per run, the set-up's refusals, the
// sound that comes back from the test effects and from Debian's VST plug-ins (each test of a real
// plug-in skips when its package is missing).

#include "effects/PlugInRun.h"
#include "effects/VSTLibrary.h"
#include "effects/VSTPreviewThread.h"
#include "effects/VSTThread.h"
#include "engine/AudioDriver.h"
#include "platform/wavedev/NullWaveDevice.h"
#include "tests/effects/PlugInDocument.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

#include <cmath>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The test effect built alongside the tests. Each test chooses its behaviour through the TEST_VST
// environment variable, which TearDown clears.
const QString TestEffect = QStringLiteral(TEST_VST_FOLDER "/testvst_main.so");
const char* const LspLimiterMono = "/usr/lib/vst/lsp-plugins/limiter-mono.so";
const char* const LspCrossoverStereo = "/usr/lib/vst/lsp-plugins/crossover-stereo.so";
const char* const ZynAddSubFX = "/usr/lib/vst/ZynAddSubFX.so";
const char* const ZynEcho = "/usr/lib/vst/ZynEcho.so";

// When the plug-in file is missing, this ends the test with a failure that names the package to
// install. It expands to an unbraced if, so it must stand alone as a statement.
#define FAIL_UNLESS_INSTALLED(Path, Package)                                                                           \
    if (!QFileInfo::exists(QString::fromLatin1(Path)))                                                                 \
    GTEST_FAIL() << Path << " is missing: scripts/setup installs the Debian package " << Package

// Root mean square of the samples. For {3, -4} the squares sum to 25, and the square root of 25 /
// 2 is about 3.54. An empty vector divides zero by zero.
double Rms(const std::vector<qint16>& Samples)
{
    double Sum = 0;
    for (qint16 S : Samples)
        Sum += double(S) * S;
    return std::sqrt(Sum / double(Samples.size()));
}

// Counts sign changes between neighbouring samples, with zero counted as positive, so {1, -1, 0,
// 2} gives 2. A 440 Hz tone over half a second at 44100 crosses about 440 times.
int ZeroCrossings(const std::vector<qint16>& Samples)
{
    int Count = 0;
    for (std::size_t I = 1; I < Samples.size(); ++I)
        Count += (Samples[I - 1] < 0) != (Samples[I] < 0);
    return Count;
}

class VSTProcessingTest : public PlugInDocumentTest {
protected:
    // The library path is set before any effect is opened, because opening loads the library from
    // that path. Each test starts with no preview output and without bypass.
    void SetUp() override
    {
        PlugInDocumentTest::SetUp();
        TVSTLib::SetLibraryPath(QStringLiteral(QUILLET_LIBRARY));
        PlugInRun.VSTLibrary = &Library;
        PlugInRun.PreviewOutput = nullptr;
        PlugInRun.Bypass = false;
        Window->EnableUndo = false;
        Window->ChannelMode = 3;
    }
    void TearDown() override
    {
        // The plug-in is removed only while the library is still loaded, because some tests unload
        // it themselves. Removal comes before unloading in every path.
        if (Library.Loaded())
            Library.RemovePlugin();
        Library.Unload();
        PlugInRun.VSTLibrary = nullptr;
        TVSTLib::SetLibraryPath(QString());
        qunsetenv("TEST_VST");
        PlugInDocumentTest::TearDown();
    }

    // Opens the effect at Path as the set-up does (no editor).
    void Open(const QString& Path)
    {
        // No parent window is given, so no editor opens.
        EditorRect Rect{};
        OpenVSTEffect(Library, Path, nullptr, Rect);
    }

    // Runs Start..End (bytes) through the open effect with NewChannels from the channel mode.
    void Process(qint32 Start, qint32 End)
    {
        // A mono document always runs one channel, whatever the channel mode says.
        Window->NewChannels = ChannelCount == 1 ? 1 : Window->ChannelMode;
        PlugInRun.PlugInReadPos = Start;
        // Remaining and total both start at the full length of Start..End in bytes.
        PlugInRun.PlugInRemaining = End - Start;
        PlugInRun.PlugInTotal = End - Start;
        // BeginRun comes before the worker starts and EndRun after it has ended. WaitFor blocks
        // until the thread is done with the whole span.
        PlugInRun.BeginRun(TPlugInHost::VST);
        TVSTThread Worker;
        Worker.Start();
        Worker.WaitFor();
        PlugInRun.EndRun();
        EXPECT_FALSE(Window->PlugInError);
    }

    // The log of the test effect, one line per call.
    QStringList Log() const
    {
        // SkipEmptyParts drops the empty piece after the last newline, so each entry is one logged
        // call.
        return QString::fromLatin1(ReadFileBytes(LogPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString LogPath() const { return TestDir() + QStringLiteral("/vst.log"); }

    TVSTLib Library;
};

// Foreign plug-ins keep allocations of their own for the life of the process: the leak check ignores
// this thread's allocations while one runs.
class RealVSTProcessingTest : public VSTProcessingTest {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        // Leak checking is off before the base set-up loads the plug-in. It comes back on only
        // after the base tear-down has unloaded it.
        __lsan_disable();
#endif
        VSTProcessingTest::SetUp();
    }
    void TearDown() override
    {
        VSTProcessingTest::TearDown();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
};

TEST_F(VSTProcessingTest, TheSetUpRefusesWhatItCannotUse)
{
    struct TCase {
        const char* Name;
        QString LibraryPath;
        QString Effect;
        QString Message;
    };
    const TCase Cases[] = {
        {"no library", TestDir() + QStringLiteral("/libQuillet.so"), TestEffect, QString::fromLatin1(VSTLibraryMissingText)},
        {"a library without the exports", QStringLiteral(INCOMPLETE_MARNEX), TestEffect,
         QStringLiteral("An error occured while loading the Quillet.dll library.\r\n\r\nThe exported function OpenPlugin could not be found.")},
        {"no effect at the path", QStringLiteral(QUILLET_LIBRARY), TestDir() + QStringLiteral("/none.so"), QString::fromLatin1(VSTOpenFailedText)},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case sets its own library path. The library is removed and unloaded after each
        // case, so the next case loads from its own path and does not reuse what the last one
        // left.
        TVSTLib::SetLibraryPath(Case.LibraryPath);
        try {
            Open(Case.Effect);
            ADD_FAILURE() << "no refusal";
        } catch (const EDllInitError& Error) {
            EXPECT_EQ(Error.Message(), Case.Message);
        }
        if (Library.Loaded())
            Library.RemovePlugin();
        Library.Unload();
    }
}

TEST_F(VSTProcessingTest, OneChannelOfAStereoSoundFeedsBothInputsAndKeepsTheOther)
{
    // The effect is told to emit its own signal, to take a single input and to log each call into
    // the test's folder.
    qputenv("TEST_VST", ("mode=emit;inputs=1;log=" + LogPath()).toLocal8Bit());
    const std::vector<qint16> In = Noise(2 * 10000, 7);
    LoadSamples(In, 2, 48000);
    // Channel mode 1 on this stereo document makes Process set NewChannels to 1.
    Window->ChannelMode = 1;
    Open(TestEffect);
    Process(0, SampleDataLength);

    const QStringList Lines = Log();
    EXPECT_TRUE(Lines.contains(QStringLiteral("rate 48000"))) << "the effect is told the document's rate";
    EXPECT_EQ(Lines.filter(QStringLiteral("inputs equal")).size(), 3) << "10,000 frames are three blocks";
    EXPECT_TRUE(Lines.filter(QStringLiteral("inputs differ")).isEmpty());
    const std::vector<qint16> Out = Sound();
    EXPECT_EQ(Channel(Out, 1), Channel(In, 1)) << "the right channel is byte-identical";
    // The left channel takes the effect's right output: the negatives of the values it emits.
    const std::vector<qint16> Left = Channel(Out, 0);
    EXPECT_EQ(Left[0], -16384);
    EXPECT_EQ(Left[1], 16384);
}

TEST_F(VSTProcessingTest, AMonoSoundThroughAOneOutputEffectKeepsItsLevel)
{
    // The effect gets one input and one output, matching the mono document.
    qputenv("TEST_VST", "in=1;out=1");
    const std::vector<qint16> In = Noise(5000, 8);
    LoadSamples(In, 1);
    Open(TestEffect);
    Process(0, SampleDataLength);
    // The library's conversion to floating point and back may move a sample by one step.
    const std::vector<qint16> Out = Sound();
    ASSERT_EQ(Out.size(), In.size());
    for (std::size_t I = 0; I < In.size(); ++I)
        ASSERT_LE(std::abs(Out[I] - In[I]), 1) << "sample " << I;
}

TEST_F(VSTProcessingTest, APreviewPlaysEachPassWithSilenceAfterTheLoopEnd)
{
    // The null wave device keeps what is played instead of sounding it. Clear empties that record
    // so only this preview is counted.
    qputenv("QUORVEL_WAVEDEV", "null");
    plat::NullWaveDevice::Clear();
    const std::vector<qint16> In(3000, 1000);
    LoadSamples(In, 1);
    Open(TestEffect);
    TAudioDriver Output;
    ASSERT_EQ(Output.Open(-1, 2, 8192, 16, SampleRate), 0);
    PlugInRun.PreviewOutput = &Output;
    QStringList Shown;
    PlugInRun.ShowCpuText = [&](const QString& Text) { Shown << Text; };
    // The preview must clear this flag; the check after the run confirms it.
    Window->PlugInError = true;  // left over from another run
    // A preview runs over the loop, so Remaining starts at the loop's length rather than the
    // document's.
    PlugInRun.PlugInRemaining = qint32(LoopEnd - LoopStart);

    PlugInRun.BeginRun(TPlugInHost::VST);
    TVSTPreviewThread Preview;
    Preview.Start();
    // Two passes of two blocks, 2048 stereo frames each.
    const qsizetype PassBytes = 2 * 2048 * 4;
    ASSERT_TRUE(WaitUntil([&] { return plat::NullWaveDevice::Played().size() >= 2 * PassBytes; }, 20000));
    // Terminate asks the thread to stop and WaitFor waits for it. Only then may the run end and
    // the output close.
    Preview.Terminate();
    Preview.WaitFor();
    PlugInRun.EndRun();
    Output.Close();
    PlugInRun.PreviewOutput = nullptr;
    PlugInRun.ShowCpuText = nullptr;
    EXPECT_FALSE(Window->PlugInError);

    const std::vector<qint16> Played = BytesToSamples(plat::NullWaveDevice::Played().left(2 * PassBytes));
    for (std::size_t Frame = 0; Frame < Played.size() / 2; ++Frame) {
        // Each pass spans 4096 frames. Frames 0..2999 carry the loop's 3000 samples of 1000 on
        // both channels, and frames 3000..4095 are silence.
        const std::size_t InPass = Frame % 4096;
        const qint16 Expected = InPass < 3000 ? 1000 : 0;
        ASSERT_EQ(Played[2 * Frame], Expected) << "frame " << Frame;
        ASSERT_EQ(Played[2 * Frame + 1], Expected) << "frame " << Frame;
    }
}

TEST_F(RealVSTProcessingTest, ZynEchoGivesItsFirstEchoAtTheSameTimeAtEveryRate)
{
    FAIL_UNLESS_INSTALLED(ZynEcho, "zynaddsubfx-vst");
    double EchoMs[2] = {};
    const quint32 Rates[2] = {44100, 48000};
    for (int R = 0; R < 2; ++R) {
        // Rate × 2 frames × 2 channels: 176400 samples at 44100. The impulse of 30000 sits on
        // frame 0 of both channels.
        std::vector<qint16> In(std::size_t(2 * Rates[R] * 2), 0);  // two seconds of stereo
        In[0] = In[1] = 30000;
        LoadSamples(In, 2, Rates[R]);
        Open(QString::fromLatin1(ZynEcho));
        Process(0, SampleDataLength);
        // Removing and unloading between rates makes the next open set the effect up afresh at the
        // new rate.
        Library.RemovePlugin();
        Library.Unload();
        const std::vector<qint16> Left = Channel(Sound(), 0);
        // The first echo: the loudest sample after the first 5 ms.
        std::size_t Peak = std::size_t(Rates[R] / 200);
        for (std::size_t I = Peak; I < Left.size(); ++I)
            if (std::abs(Left[I]) > std::abs(Left[Peak]))
                Peak = I;
        ASSERT_GT(std::abs(Left[Peak]), 100) << "no echo at " << Rates[R];
        // A peak at frame 22050 at 44100 is 500 ms; the same delay at 48000 lands on frame 24000.
        EchoMs[R] = 1000.0 * double(Peak) / Rates[R];
    }
    EXPECT_NEAR(EchoMs[0], EchoMs[1], 1.0);
}

TEST_F(RealVSTProcessingTest, LspEffectsProcessSound)
{
    FAIL_UNLESS_INSTALLED(LspLimiterMono, "lsp-plugins-vst");
    std::vector<qint16> Sine(44100);
    for (std::size_t I = 0; I < Sine.size(); ++I)
        Sine[I] = qint16(std::lround(16000 * std::sin(2 * M_PI * 440 * double(I) / 44100)));
    LoadSamples(Sine, 1);
    Open(QString::fromLatin1(LspLimiterMono));
    Process(0, SampleDataLength);
    const std::vector<qint16> Out = Sound();
    // Only samples from 22050 on, the second half of the sound, are checked.
    EXPECT_GT(*std::max_element(Out.begin() + 22050, Out.end()), 1000) << "the limiter's output is not silent";
    Library.RemovePlugin();
    Library.Unload();

    std::vector<qint16> Stereo(2 * Sine.size());
    for (std::size_t I = 0; I < Sine.size(); ++I)
        Stereo[2 * I] = Stereo[2 * I + 1] = Sine[I];
    LoadSamples(Stereo, 2);
    Open(QString::fromLatin1(LspCrossoverStereo));
    Process(0, SampleDataLength);
    // SampleDataLength counts bytes: 44100 stereo frames are 88200 samples of two bytes each.
    ASSERT_EQ(SampleDataLength, qint32(2 * Stereo.size()));
    // The crossover's bands sum back to its input: the tone comes back on both channels at its level
    // and pitch (counted over the second half second, after the filters have settled).
    const std::vector<qint16> Crossed = Sound();
    const std::vector<qint16> InHalf(Sine.begin() + 22050, Sine.end());
    for (int C = 0; C < 2; ++C) {
        SCOPED_TRACE(C == 0 ? "left" : "right");
        const std::vector<qint16> Out = Channel(Crossed, C);
        const std::vector<qint16> OutHalf(Out.begin() + 22050, Out.end());
        // The output level is within 10% of the input's, and the count of about 440 zero crossings
        // is within 4 of the input's.
        EXPECT_NEAR(Rms(OutHalf) / Rms(InHalf), 1.0, 0.1);
        EXPECT_NEAR(ZeroCrossings(OutHalf), ZeroCrossings(InHalf), 4);
    }
}

TEST_F(RealVSTProcessingTest, AnInstrumentIsRefused)
{
    FAIL_UNLESS_INSTALLED(ZynAddSubFX, "zynaddsubfx-vst");
    // A short silent document is loaded, so the refusal comes from opening the effect itself.
    LoadSamples(std::vector<qint16>(100, 0), 1);
    try {
        Open(QString::fromLatin1(ZynAddSubFX));
        ADD_FAILURE() << "ZynAddSubFX was not refused";
    } catch (const EDllInitError& Error) {
        EXPECT_EQ(Error.Message(), QString::fromLatin1(VSTInstrumentText));
    }
}

}  // namespace
