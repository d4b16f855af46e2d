// Previews and runs given up while their effect holds a block: once the give-up has returned, nothing
// of theirs reaches the store or a preview output, also when their effect returns while the next
// preview plays.

#include "effects/DXPreviewThread.h"
#include "effects/DXProcThread.h"
#include "effects/DXRunEnd.h"
#include "effects/PlugInGiveUp.h"
#include "effects/PlugInRun.h"
#include "effects/VSTLibrary.h"
#include "effects/VSTPreviewThread.h"
#include "engine/AudioDriver.h"
#include "tests/effects/DXProcessingFixture.h"
#include "tests/support/HangControl.h"
#include "tests/support/TestSupport.h"

#include <QtEndian>

#include <functional>
#include <mutex>
#include <utility>

namespace {

// A preview output that keeps what it is given. It may start a preset change (as the dialog's preset
// box does) once it has been given a block.
class TRecordingOutput : public TAudioDriver {
public:
    void Write(const void* Data, qint32 Count) override
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FPlayed.append(static_cast<const char*>(Data), Count);
        if (std::exchange(FPresetAfterWrite, false))
            PlugInRun.PresetChanging = true;
    }
    QByteArray Played()
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FPlayed;
    }
    void ChangePresetAfterNextWrite()
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FPresetAfterWrite = true;
    }

private:
    std::mutex FLock;
    QByteArray FPlayed;
    bool FPresetAfterWrite = false;
};

class PreviewGiveUpTest : public DXProcessingTest {
protected:
    void SetUp() override
    {
        DXProcessingTest::SetUp();
        TVSTLib::SetLibraryPath(QStringLiteral(QUILLET_LIBRARY));
        PlugInRun.VSTLibrary = &VSTLibrary;
        PlugInRun.PreviewOutput = &Output;
    }
    void TearDown() override
    {
        PlugInRun.PreviewOutput = nullptr;
        PlugInRun.Bypass = false;
        if (VSTLibrary.Loaded())
            VSTLibrary.RemovePlugin();
        VSTLibrary.Unload();
        PlugInRun.VSTLibrary = nullptr;
        TVSTLib::SetLibraryPath(QString());
        qunsetenv("TEST_VST");
        ResetGivenUpVSTPlugIns();
        DXProcessingTest::TearDown();
    }

    TVSTLib VSTLibrary;
    TRecordingOutput Output;
};

// A mono sound whose sample i is i + 1.
std::vector<qint16> Staircase(int Count)
{
    std::vector<qint16> Samples(std::size_t(Count), 0);
    for (int I = 0; I < Count; ++I)
        Samples[std::size_t(I)] = qint16(I + 1);
    return Samples;
}

// What a VST preview with Bypass ticked plays of Samples (mono) over the loop region: passes of
// whole 2048-frame blocks, each sample doubled into a stereo frame, silence after the loop end; Bytes
// of it.
QByteArray BypassPasses(const std::vector<qint16>& Samples, qsizetype Bytes)
{
    const qint32 First = qint32(LoopStart / 4 * 2);
    const qint32 Count = PreviewLoopBytes() / 2;
    QByteArray Pass;
    for (qint32 I = 0; I < (Count + 2047) / 2048 * 2048; ++I) {
        char Frame[4];
        const qint16 Value = I < Count ? Samples[std::size_t(First + I)] : qint16(0);
        qToLittleEndian<qint16>(Value, Frame);
        qToLittleEndian<qint16>(Value, Frame + 2);
        Pass.append(Frame, 4);
    }
    QByteArray Passes;
    while (Passes.size() < Bytes)
        Passes += Pass;
    return Passes.left(Bytes);
}

// A DirectX preview or processing run given up while its effect holds a block; the effect returns
// while a VST preview (Bypass ticked) over another loop region waits, after its first block, for a
// preset being applied. The VST preview plays its own passes whole and in order, and nothing of the
// given-up one: no block of its effect and no change to where the VST preview is in its pass.
TEST_F(PreviewGiveUpTest, ADirectXRunGivenUpInsideItsEffectPlaysNothingIntoTheNextPreview)
{
    struct TCase {
        const char* Name;
        // Starts the run (its thread freed when it ends) and gives it up as the window does.
        std::function<plat::TThread*()> Start;
        std::function<void(plat::TThread&)> GiveUp;
    };
    const TCase Cases[] = {
        {"a preview",
         [] {
             PlugInRun.PlugInRemaining = PreviewLoopBytes();
             PlugInRun.BeginRun(TPlugInHost::DirectX);
             return new TPreviewThread;
         },
         [](plat::TThread& Preview) { AbandonPreview(TPlugInHost::DirectX, static_cast<TPlugInThread&>(Preview)); }},
        {"a processing run",
         [this] {
             BeginProcess(0, SampleDataLength);
             return new TDXProcThread;
         },
         [](plat::TThread& Worker) {
             PlugInRun.AskStop();
             Worker.Terminate();
             ASSERT_TRUE(PlugInRun.GiveUpRun());
             AbandonPlugInThread(TPlugInHost::DirectX, static_cast<TPlugInThread&>(Worker),
                                 [Output = std::exchange(PluginOutputStream, nullptr)]() mutable { FreeRunStore(Output); });
             FreeRunStore(EditScratchStream);
         }},
    };
    const std::vector<qint16> In = Staircase(3 * 2048 + 900);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        LoadSamples(In, 1);
        THangControl Hang(LADSPA_HOSTILE_PLUGINS, "peer");
        ASSERT_TRUE(SetUpEffect(QStringLiteral("Peer Hanging Run")));
        plat::TThread* Run = Case.Start();
        Run->FreeOnTerminate = true;
        Run->Start();
        ASSERT_TRUE(WaitUntil([&] { return Hang.Entered() > 0; }, 30000));
        Case.GiveUp(*Run);
        const qsizetype GivenUpAt = Output.Played().size();

        // Three blocks of 2048 frames a pass, the last one partly silence.
        LoopStart = 2 * 300;
        LoopEnd = 2 * (300 + 2 * 2048 + 1000);
        PlugInRun.Bypass = true;
        PlugInRun.PlugInRemaining = PreviewLoopBytes();
        PlugInRun.BeginRun(TPlugInHost::VST);
        Output.ChangePresetAfterNextWrite();
        TVSTPreviewThread Next;
        Next.Start();
        const qsizetype BlockBytes = 2048 * 4;
        ASSERT_TRUE(WaitUntil([&] { return Output.Played().size() >= GivenUpAt + BlockBytes; }, 30000));
        Hang.Release();
        ASSERT_TRUE(WaitUntil([] { return GivenUpPlugInCalls() == 0; }, 30000));
        PlugInRun.PresetChanging = false;
        const qsizetype Returned = Output.Played().size();
        ASSERT_TRUE(WaitUntil([&] { return Output.Played().size() >= Returned + 6 * BlockBytes; }, 30000));
        Next.Terminate();
        Next.WaitFor();
        PlugInRun.EndRun();
        PlugInRun.Bypass = false;

        const QByteArray Played = Output.Played().mid(GivenUpAt);
        EXPECT_EQ(Played.size() % BlockBytes, 0);
        EXPECT_TRUE(Played == BypassPasses(In, Played.size())) << "the VST preview played its passes alone";
        Library->KillFilter();
        Library->Disabled = false;
    }
}

// A VST preview given up while its effect holds a block reads and plays nothing once its effect
// returns.
TEST_F(PreviewGiveUpTest, AVSTPreviewGivenUpInsideItsEffectReadsAndPlaysNothingMore)
{
    LoadSamples(Staircase(3 * 2048), 1);
    THangControl Hang(TEST_VST_FOLDER "/testvst_main.so", "test_vst");
    qputenv("TEST_VST", "mode=emit;hang=process");
    EditorRect Rect{};
    OpenVSTEffect(VSTLibrary, QStringLiteral(TEST_VST_FOLDER "/testvst_main.so"), nullptr, Rect);
    PlugInRun.PlugInRemaining = PreviewLoopBytes();
    PlugInRun.BeginRun(TPlugInHost::VST);
    auto* Preview = new TVSTPreviewThread;
    Preview->FreeOnTerminate = true;
    Preview->Start();
    ASSERT_TRUE(WaitUntil([&] { return Hang.Entered() > 0; }, 30000));
    AbandonPreview(TPlugInHost::VST, *Preview);
    const qsizetype Played = Output.Played().size();
    const qint32 Position = SampleDataLength + 7;
    SampleStore->SetPosition(Position);

    Hang.Release();
    ASSERT_TRUE(WaitUntil([] { return GivenUpPlugInCalls() == 0; }, 30000));
    EXPECT_EQ(Output.Played().size(), Played) << "nothing played after the give-up";
    EXPECT_EQ(SampleStore->GetPosition(), Position) << "nothing read after the give-up";
}

}  // namespace
