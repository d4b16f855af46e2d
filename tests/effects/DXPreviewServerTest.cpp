// The DirectX preview against a real sound server: PortAudio on a JACK server with its dummy driver
// plays the processed loop at the server's pace, the CPU display moves, and the preview stops when
// asked. The parent test starts the server and runs the preview in a child process of this program
// (the sound back end is chosen once per process).

#include "effects/DXPreviewThread.h"
#include "effects/PlugInRun.h"
#include "engine/AudioDriver.h"
#include "tests/effects/DXProcessingFixture.h"
#include "tests/support/JackServerChild.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>

namespace {

using DXPreviewServerChild = DXProcessingTest;

TEST_F(DXPreviewServerChild, DISABLED_PlaysTheLoopThroughTheServer)
{
    if (!qEnvironmentVariableIsSet("OSTREL_PREVIEW_SERVER_CHILD"))
        GTEST_SKIP() << "run only as the child of DXPreviewServer.PlaysAndStops";
    const int Device = JackWaveOutputDevice();
    ASSERT_GE(Device, 0) << "PortAudio does not list the JACK server's device";

    LoadSamples(Noise(44100, 9), 1);
    ASSERT_TRUE(SetUpEffect(QStringLiteral("Inverter")));
    TAudioDriver Output;
    ASSERT_EQ(Output.Open(Device, 2, 8192, 16, 44100), 0);
    PlugInRun.PreviewOutput = &Output;
    QStringList Shown;
    PlugInRun.ShowCpuText = [&](const QString& Text) { Shown << Text; };
    PlugInRun.PlugInRemaining = qint32(LoopEnd - LoopStart);

    QElapsedTimer Clock;
    Clock.start();
    PlugInRun.BeginRun(TPlugInHost::DirectX);
    TPreviewThread Preview;
    Preview.Start();
    // The CPU display comes every 10th block: three displays are 30 mono blocks of 4096 frames, 2.8 s of
    // sound, of which six output blocks of 2048 frames run ahead.
    const bool Played = WaitUntil([&] { return Shown.size() >= 3; }, 30000);
    const qint64 PlayedMs = Clock.elapsed();
    QElapsedTimer Stopping;
    Stopping.start();
    Preview.Terminate();
    Preview.WaitFor();
    PlugInRun.EndRun();
    EXPECT_LT(Stopping.elapsed(), 3000) << "the preview stops at once";
    ASSERT_TRUE(Played);
    EXPECT_GE(PlayedMs, 1500) << "the blocks were played at the server's pace";
    EXPECT_FALSE(PlugInRun.PreviewRunning);
    Library->Disconnect();
    Output.Close();
    PlugInRun.PreviewOutput = nullptr;
    PlugInRun.ShowCpuText = nullptr;
    EXPECT_FALSE(Window->PlugInError);
    for (const QString& Text : Shown)
        EXPECT_TRUE(Text.startsWith(QStringLiteral("CPU: ")) && Text.endsWith(QLatin1Char('%'))) << Text.toStdString();
}

TEST(DXPreviewServer, PlaysAndStops)
{
    RunChildOnJackServer(QStringLiteral("preview"), "OSTREL_PREVIEW_SERVER_CHILD",
                         QStringLiteral("DXPreviewServerChild.DISABLED_PlaysTheLoopThroughTheServer"));
}

}  // namespace
