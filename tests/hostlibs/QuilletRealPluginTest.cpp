// libQuillet.so against Debian's VST 2 plug-ins, the check on our declaration of the interface:
// LSP (its own wrapper, entry "VSTPluginMain"), Dragonfly and ZynAddSubFX (a framework that exports
// "main" and answers the identify call with 0). Each test skips when its package is not installed.

#include "tests/hostlibs/QuilletLibrary.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const char* const LspLimiterMono = "/usr/lib/vst/lsp-plugins/limiter-mono.so";
const char* const LspCrossoverStereo = "/usr/lib/vst/lsp-plugins/crossover-stereo.so";
const char* const ZynAddSubFX = "/usr/lib/vst/ZynAddSubFX.so";
const char* const ZynEcho = "/usr/lib/vst/ZynEcho.so";
const char* const DragonflyHall = "/usr/lib/lxvst/DragonflyHallReverb-vst.so";

constexpr int32_t BlockFrames = 4096;

#define FAIL_UNLESS_INSTALLED(Path, Package)                                                                           \
    if (!QFileInfo::exists(QString::fromLatin1(Path)))                                                                 \
    GTEST_FAIL() << Path << " is missing: scripts/setup installs the Debian package " << Package

class QuilletRealPluginTest : public testing::Test {
protected:
    // What the plug-ins allocate and keep (some for the life of the process, some in libraries they
    // load and unload again) is theirs, not ours to report: the leak check ignores this thread's
    // allocations while a test of a foreign plug-in runs. Our own are checked with the test effects.
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        ASSERT_TRUE(Lib.Loaded()) << Lib.Error.toStdString();
    }

    void TearDown() override
    {
        Lib.RemovePlugin();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }

    int32_t Open(const char* Path, void* Parent = nullptr)
    {
        Lib.SetSampleParams(BlockFrames, 44100.0f);
        return Lib.OpenPlugin(Parent, Path, &Rect);
    }

    // Runs Blocks blocks of a 440 Hz sine at half scale on every channel; returns the largest output
    // magnitude of the last block on either side.
    int RunSine(int Blocks, int16_t Channels)
    {
        std::vector<int16_t> In(size_t(BlockFrames) * size_t(Channels)), Left(BlockFrames), Right(BlockFrames);
        int64_t Frame = 0;
        int Peak = 0;
        for (int B = 0; B < Blocks; ++B) {
            for (int32_t I = 0; I < BlockFrames; ++I, ++Frame)
                for (int C = 0; C < Channels; ++C)
                    In[size_t(I * Channels + C)] = int16_t(16384.0 * std::sin(2.0 * M_PI * 440.0 * double(Frame) / 44100.0));
            EXPECT_EQ(Lib.ProcessPlugInToo(In.data(), Left.data(), Right.data(), BlockFrames, Channels, 0), 1);
            Peak = 0;
            for (int32_t I = 0; I < BlockFrames; ++I)
                Peak = std::max({Peak, std::abs(int(Left[size_t(I)])), std::abs(int(Right[size_t(I)]))});
        }
        return Peak;
    }

    TQuilletLibrary Lib;
    EditorRect* Rect = nullptr;
};

TEST_F(QuilletRealPluginTest, LspLimiterReturnsSound)
{
    FAIL_UNLESS_INSTALLED(LspLimiterMono, "lsp-plugins-vst");
    ASSERT_EQ(Open(LspLimiterMono), 0);
    EXPECT_EQ(Lib.checkFlag(256), 0);
    // A limiter with its default settings passes a half-scale sine on, a little delayed.
    const int Peak = RunSine(8, 1);
    EXPECT_GT(Peak, 4000);
    EXPECT_LT(Peak, 32767);
}

TEST_F(QuilletRealPluginTest, LspCrossoverRunsStereoBlocks)
{
    FAIL_UNLESS_INSTALLED(LspCrossoverStereo, "lsp-plugins-vst");
    ASSERT_EQ(Open(LspCrossoverStereo), 0);
    EXPECT_GT(Lib.GetSetInfo(0x4000, 0, 0, 0, nullptr), 0);
    EXPECT_GT(RunSine(8, 2), 0);
}

TEST_F(QuilletRealPluginTest, ZynAddSubFXCallsItselfAnInstrument)
{
    FAIL_UNLESS_INSTALLED(ZynAddSubFX, "zynaddsubfx-vst");
    ASSERT_EQ(Open(ZynAddSubFX), 0);
    EXPECT_EQ(Lib.checkFlag(256), 1);
}

TEST_F(QuilletRealPluginTest, ZynEchoNamesItsParametersAndEchoes)
{
    FAIL_UNLESS_INSTALLED(ZynEcho, "zynaddsubfx-vst");
    ASSERT_EQ(Open(ZynEcho), 0);
    EXPECT_EQ(Lib.checkFlag(256), 0);
    const int32_t Count = Lib.GetSetInfo(0x4000, 0, 0, 0, nullptr);
    ASSERT_GT(Count, 0);
    char Name[256] = {};
    Lib.GetSetInfo(8, 0, 0, 0, Name);
    EXPECT_GT(std::strlen(Name), 0u);
    const int Value = Lib.GetSetInfo(128, 0, 0, 0, nullptr);
    EXPECT_GE(Value, 0);
    EXPECT_LE(Value, 256);
    EXPECT_GT(RunSine(4, 2), 1000);
}

// The X server's view of one window: does it exist, and how many children does it have.
struct TWindowState {
    bool Exists = false;
    int Children = 0;
};

TWindowState QueryWindow(xcb_connection_t* Connection, xcb_window_t Window)
{
    TWindowState State;
    xcb_query_tree_reply_t* Tree = xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Window), nullptr);
    if (Tree) {
        State.Exists = true;
        State.Children = xcb_query_tree_children_length(Tree);
        std::free(Tree);
    }
    return State;
}

TEST_F(QuilletRealPluginTest, DragonflyHallEditorOpensInsideTheCallersX11Window)
{
    FAIL_UNLESS_INSTALLED(DragonflyHall, "dragonfly-reverb-vst");
    if (!TPrivateXServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    TPrivateXServer Server;
    ASSERT_TRUE(Server.Start());
    const TScopedEnvironment Display("DISPLAY", Server.Display);
    // The editor draws with Mesa's software renderer; one thread of it is plenty here.
    const TScopedEnvironment RenderThreads("LP_NUM_THREADS", QStringLiteral("1"));

    xcb_connection_t* Connection = xcb_connect(Server.Display.toLatin1().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(Connection), 0);
    xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    const xcb_window_t Parent = xcb_generate_id(Connection);
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Parent, Screen->root, 0, 0, 1000, 700, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, 0, nullptr);
    xcb_map_window(Connection, Parent);
    xcb_flush(Connection);

    ASSERT_EQ(Open(DragonflyHall, reinterpret_cast<void*>(uintptr_t(Parent))), 0);
    ASSERT_EQ(Lib.checkFlag(1), 1);
    ASSERT_NE(Rect, nullptr);
    EXPECT_GT(Rect->Bottom - Rect->Top, 0);
    EXPECT_GT(Rect->Right - Rect->Left, 0);
    EXPECT_GE(QueryWindow(Connection, Parent).Children, 1) << "the editor is not inside the window";

    // Idle as the dialog does, every 30 ms for a second, with a block going through meanwhile.
    QElapsedTimer Timer;
    Timer.start();
    while (Timer.elapsed() < 1000) {
        Lib.GetSetInfo(19, 0, 0, 0, nullptr);
        QThread::msleep(30);
    }
    EXPECT_GT(RunSine(2, 2), 0);

    Lib.RemovePlugin();
    const TWindowState After = QueryWindow(Connection, Parent);
    EXPECT_TRUE(After.Exists);
    EXPECT_EQ(After.Children, 0);
    EXPECT_EQ(xcb_connection_has_error(Connection), 0);
    xcb_destroy_window(Connection, Parent);
    xcb_disconnect(Connection);
}

}  // namespace
