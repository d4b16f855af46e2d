// libQuillet.so against the test effects of tests/peers/vst: its exports, the calls it makes to an
// effect and their order, the checks on what a plug-in hands back, the editor rectangle, parameters,
// and the conversion of blocks to and from floats.

#include "tests/hostlibs/QuilletLibrary.h"
#include "tests/support/HangControl.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <thread>
#include <vector>

namespace {

class QuilletTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Lib.Loaded()) << Lib.Error.toStdString();
        LogPath = TestDir() + QStringLiteral("/calls.log");
    }

    static QByteArray PluginPath(const char* Entry = "main")
    {
        return QByteArray(TEST_VST_FOLDER "/testvst_") + Entry + ".so";
    }

    // Sizes the buffers (4096 frames, 44.1 kHz) and opens the test effect configured by Settings.
    int32_t Open(const QString& Settings, const char* Entry = "main", void* Parent = nullptr)
    {
        qputenv("TEST_VST", (Settings + QStringLiteral(";log=") + LogPath).toUtf8());
        Lib.SetSampleParams(4096, 44100.0f);
        return Lib.OpenPlugin(Parent, PluginPath(Entry).constData(), &Rect);
    }

    // The effect's log without the host callback's answers.
    QStringList Calls() const
    {
        QStringList Lines;
        QFile Log(LogPath);
        if (Log.open(QIODevice::ReadOnly))
            Lines = QString::fromUtf8(Log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList Result;
        for (const QString& Line : Lines)
            if (!Line.startsWith(QStringLiteral("host-")))
                Result << Line;
        return Result;
    }

    QStringList HostAnswers() const
    {
        QFile Log(LogPath);
        if (!Log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(Log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("host-"));
    }

    TQuilletLibrary Lib;
    QString LogPath;
    EditorRect* Rect = nullptr;
};

QStringList Expected(std::initializer_list<const char*> Lines)
{
    QStringList Result;
    for (const char* Line : Lines)
        Result << QString::fromLatin1(Line);
    return Result;
}

void* const FakeParent = reinterpret_cast<void*>(uintptr_t(0x1234));

TEST(QuilletExports, TheLibraryExportsExactlyItsEightFunctions)
{
    QProcess Nm;
    Nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(QUILLET_LIBRARY)});
    ASSERT_TRUE(Nm.waitForFinished(10000));
    ASSERT_EQ(Nm.exitCode(), 0) << Nm.readAllStandardError().toStdString();
    QSet<QString> Names;
    for (const QString& Line : QString::fromUtf8(Nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Names << Line.split(QLatin1Char(' '), Qt::SkipEmptyParts).last();
    const QSet<QString> Eight = {QStringLiteral("OpenPlugin"),       QStringLiteral("RemovePlugin"),
                                 QStringLiteral("SetSampleParams"),  QStringLiteral("GetSetInfo"),
                                 QStringLiteral("ProcessPlugInToo"), QStringLiteral("ReturnPointer"),
                                 QStringLiteral("checkFlag"),        QStringLiteral("AbandonOpen")};
    EXPECT_EQ(Names, Eight);
}

TEST_F(QuilletTest, AnEffectIsStartedToldRateAndBlockSizeAndClosedLastWithNothingAfterClose)
{
    ASSERT_EQ(Open(QStringLiteral("flags=17"), "main", FakeParent), 0);
    EXPECT_EQ(Lib.GetSetInfo(19, 0, 0, 0, nullptr), 0);
    std::vector<int16_t> In(8, 100), Left(4), Right(4);
    EXPECT_EQ(Lib.ProcessPlugInToo(In.data(), Left.data(), Right.data(), 4, 2, 0), 1);
    EXPECT_EQ(Lib.RemovePlugin(), 1);
    // Nothing of the removed effect is reached any more.
    EXPECT_EQ(Lib.GetSetInfo(128, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(Lib.ProcessPlugInToo(In.data(), Left.data(), Right.data(), 4, 2, 0), 1);
    EXPECT_EQ(Lib.RemovePlugin(), 1);

    EXPECT_EQ(Calls(), Expected({"identify", "open", "program 0", "rate 44100", "block 4096", "mains 1", "editopen 4660",
                                 "getrect", "idle", "replacing 4", "mains 0", "editclose", "close"}));
    EXPECT_EQ(HostAnswers(), Expected({"host-version 2", "host-id 54455354", "host-pin 1", "host-other 0"}));
}

// An open whose caller gave it up while the effect hung in its own open goes no further once the
// effect returns: the effect is closed, never switched on, and no editor opens. Nothing the caller
// does afterwards (the idle of its dialog, the removal) reaches the closed effect. An abandon while no
// open runs changes nothing for the next one.
TEST_F(QuilletTest, AnAbandonedOpenClosesItsEffectAfterTheCallItWasIn)
{
    Lib.AbandonOpen();
    {
        THangControl Hang(PluginPath().constData(), "test_vst");
        int32_t Opened = -1;
        std::thread Opener([&] { Opened = Open(QStringLiteral("flags=17;hang=open"), "main", FakeParent); });
        EXPECT_TRUE(WaitUntil([&] { return Hang.Entered() > 0; }, 10000));
        Lib.AbandonOpen();
        Hang.Release();
        Opener.join();
        EXPECT_EQ(Opened, 1);
    }
    EXPECT_EQ(Lib.GetSetInfo(19, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(Lib.RemovePlugin(), 1);
    EXPECT_EQ(Calls(), Expected({"identify", "open", "hang open", "returned open", "close"}));

    ASSERT_EQ(Open(QStringLiteral("flags=17"), "main", FakeParent), 0);
    EXPECT_TRUE(Calls().contains(QStringLiteral("mains 1")));
    EXPECT_EQ(Lib.RemovePlugin(), 1);
}

TEST_F(QuilletTest, EntryPointIsFoundUnderEachOfItsNames)
{
    for (const char* Entry : {"main", "Main", "VSTPluginMain"}) {
        SCOPED_TRACE(Entry);
        EXPECT_EQ(Open(QString(), Entry), 0);
        EXPECT_EQ(Lib.GetSetInfo(0x4000, 0, 0, 0, nullptr), 3);
        Lib.RemovePlugin();
    }
    EXPECT_EQ(Open(QString(), "NoEntry"), 1);
    EXPECT_EQ(Lib.OpenPlugin(nullptr, QByteArray(TEST_VST_FOLDER "/absent.so").constData(), &Rect), 1);
    EXPECT_EQ(Lib.OpenPlugin(nullptr, nullptr, &Rect), 1);
}

TEST_F(QuilletTest, WhatTheEntryPointHandsBackIsCheckedBeforeItIsUsed)
{
    struct TCase {
        const char* Settings;
        int32_t Result;
        QStringList CallsAfterRemoval;
    } const Cases[] = {
        // Not an effect: no field of it is used, its dispatcher least of all.
        {"magic=0x12345678", 1, {}},
        {"null=1", 1, {}},
        // An effect that names itself otherwise is closed at once and never opened.
        {"identify=0x41424344", 1, Expected({"identify", "close"})},
        // Plug-ins that dropped the identify call answer 0 and are taken.
        {"identify=0", 0,
         Expected({"identify", "open", "program 0", "rate 44100", "block 4096", "mains 1", "mains 0", "close"})},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Settings);
        QFile::remove(LogPath);
        EXPECT_EQ(Open(QString::fromLatin1(Case.Settings)), Case.Result);
        EXPECT_EQ(Lib.checkFlag(16), Case.Result == 0 ? 1 : 0);
        Lib.RemovePlugin();
        EXPECT_EQ(Calls(), Case.CallsAfterRemoval);
    }
}

TEST_F(QuilletTest, EditorRectangleIsTheEffectsOrTheDefault)
{
    struct TCase {
        const char* Settings;
        void* Parent;
        EditorRect Rect;
        bool OpenSent;  // effEditOpen sent
        bool Opened;    // and answered: closed on removal
    } const Cases[] = {
        {"flags=17;rect=10,20,300,500", FakeParent, {10, 20, 300, 500}, true, true},
        {"flags=16", FakeParent, {0, 0, 400, 400}, false, false},
        // An effect that does not say where its rectangle is.
        {"flags=17;rect=null", FakeParent, {0, 0, 400, 400}, true, true},
        {"flags=17;editor=0", FakeParent, {0, 0, 400, 400}, true, false},
        // No window to open it in (no X11).
        {"flags=17", nullptr, {0, 0, 400, 400}, false, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Settings);
        QFile::remove(LogPath);
        Rect = nullptr;
        ASSERT_EQ(Open(QString::fromLatin1(Case.Settings), "main", Case.Parent), 0);
        ASSERT_NE(Rect, nullptr);
        EXPECT_EQ(std::vector<int>({Rect->Top, Rect->Left, Rect->Bottom, Rect->Right}),
                  std::vector<int>({Case.Rect.Top, Case.Rect.Left, Case.Rect.Bottom, Case.Rect.Right}));
        Lib.RemovePlugin();
        EXPECT_EQ(Calls().contains(QStringLiteral("editopen 4660")), Case.OpenSent);
        EXPECT_EQ(Calls().contains(QStringLiteral("editclose")), Case.Opened);
    }
}

TEST_F(QuilletTest, ParametersAreReadAndSetAsIntegersUpTo256)
{
    EXPECT_EQ(Lib.GetSetInfo(0x4000, 0, 0, 0, nullptr), 0);  // no effect yet
    ASSERT_EQ(Open(QStringLiteral("flags=17;params=5;programs=7;text=40")), 0);
    EXPECT_EQ(Lib.GetSetInfo(0x2000, 0, 0, 0, nullptr), 7);
    EXPECT_EQ(Lib.GetSetInfo(0x4000, 0, 0, 0, nullptr), 5);
    EXPECT_EQ(Lib.checkFlag(1), 1);
    EXPECT_EQ(Lib.checkFlag(8), 0);
    EXPECT_EQ(Lib.checkFlag(256 | 16), 1);

    // Parameter i starts at (i mod 5) / 4.
    EXPECT_EQ(Lib.GetSetInfo(128, 4, 0, 0, nullptr), 256);
    EXPECT_EQ(Lib.GetSetInfo(128, 2, 0, 0, nullptr), 128);
    EXPECT_EQ(Lib.GetSetInfo(128, 1, 0, 0, nullptr), 64);
    EXPECT_EQ(Lib.GetSetInfo(64, 1, 255, 0, nullptr), 0);
    EXPECT_EQ(Lib.GetSetInfo(128, 1, 0, 0, nullptr), 255);
    EXPECT_TRUE(Calls().contains(QStringLiteral("set 1 0.996094")));

    char Text[256];
    const struct {
        int32_t Selector;
        const char* Stem;
    } Texts[] = {{8, "name3"}, {7, "value3"}, {6, "unit3"}};
    for (const auto& T : Texts) {
        std::memset(Text, 0, sizeof Text);
        EXPECT_EQ(Lib.GetSetInfo(T.Selector, 3, 0, 0, Text), 0);
        EXPECT_EQ(std::strlen(Text), 40u);
        EXPECT_EQ(std::strncmp(Text, T.Stem, std::strlen(T.Stem)), 0) << Text;
    }

    // Indexes outside the effect's parameters never reach it.
    const qsizetype Before = Calls().size();
    std::memset(Text, 0, sizeof Text);
    EXPECT_EQ(Lib.GetSetInfo(128, 5, 0, 0, nullptr), 0);
    EXPECT_EQ(Lib.GetSetInfo(8, 5, 0, 0, Text), 0);
    EXPECT_EQ(Lib.GetSetInfo(64, -1, 10, 0, nullptr), 0);
    EXPECT_EQ(Text[0], 0);
    EXPECT_EQ(Calls().size(), Before);

    // Any other selector is passed on as an opcode.
    EXPECT_EQ(Lib.GetSetInfo(16, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(Calls().last(), QStringLiteral("op 16"));
}

TEST_F(QuilletTest, WithoutAnEffectBlocksAreCopied)
{
    const std::vector<int16_t> Stereo = {1, -2, 3, -4, 32767, -32768};
    std::vector<int16_t> Left(3), Right(3);
    EXPECT_EQ(Lib.ProcessPlugInToo(Stereo.data(), Left.data(), Right.data(), 3, 2, 0), 1);
    EXPECT_EQ(Left, std::vector<int16_t>({1, 3, 32767}));
    EXPECT_EQ(Right, std::vector<int16_t>({-2, -4, -32768}));
    EXPECT_EQ(Lib.ProcessPlugInToo(Stereo.data(), Left.data(), Right.data(), 3, 1, 0), 1);
    EXPECT_EQ(Left, std::vector<int16_t>({1, -2, 3}));
    EXPECT_EQ(Right, Left);
}

TEST_F(QuilletTest, EffectOutputIsConvertedAndLimitedTo16Bits)
{
    ASSERT_EQ(Open(QStringLiteral("mode=emit")), 0);
    const std::vector<int16_t> In(22, 0);
    std::vector<int16_t> Left(11), Right(11);
    ASSERT_EQ(Lib.ProcessPlugInToo(In.data(), Left.data(), Right.data(), 11, 2, 0), 1);
    // The effect emits 0.5, -0.5, -0.00001, 0.99999, 1, 1.5, -1, -2, 0, NaN, +inf left and their
    // negatives right.
    EXPECT_EQ(Left, std::vector<int16_t>({16384, -16384, -1, 32767, 32767, 32767, -32768, -32768, 0, 0, 32767}));
    EXPECT_EQ(Right, std::vector<int16_t>({-16384, 16384, 0, -32768, -32768, -32768, 32767, 32767, 0, 0, -32768}));
}

TEST_F(QuilletTest, InputReachesTheEffectAsFloatsOnEveryChannelItDeclares)
{
    struct TCase {
        const char* Settings;
        int16_t Channels;
        std::vector<int16_t> In;
        std::vector<int16_t> Left, Right;
        const char* Call;
    } const Cases[] = {
        // -1 / 32767 comes back as -2: x 32768 rounded down.
        {"flags=16", 2, {1000, 3000, -1, 0, 32767, -32768}, {1000, -2, 32767}, {3000, 0, -32768}, "replacing 3"},
        {"flags=0", 2, {1000, 3000, -1, 0, 32767, -32768}, {1000, -2, 32767}, {3000, 0, -32768}, "process 3"},
        {"in=2;out=2", 1, {1000, 2000, 3000}, {1000, 2000, 3000}, {1000, 2000, 3000}, "replacing 3"},
        // One output is both sides.
        {"in=1;out=1", 2, {1000, 3000, 2000, 4000, 5, 6}, {1000, 2000, 5}, {1000, 2000, 5}, "replacing 3"},
        // Four of each: the extra inputs arrive silent and the extra outputs are there to write.
        {"in=4;out=4", 2, {1000, 3000, 2000, 4000, 5, 6}, {1000, 2000, 5}, {3000, 4000, 6}, "replacing 3"},
    };
    // The effect writes into its inputs after each block, as in-place effects do: every block must
    // still reach it with the caller's sound and silent extra inputs.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Settings);
        QFile::remove(LogPath);
        ASSERT_EQ(Open(QString::fromLatin1(Case.Settings) + QStringLiteral(";dirty=1")), 0);
        for (int Block = 0; Block < 2; ++Block) {
            std::vector<int16_t> Left(3, 7), Right(3, 7);
            ASSERT_EQ(Lib.ProcessPlugInToo(Case.In.data(), Left.data(), Right.data(), 3, Case.Channels, 0), 1);
            EXPECT_EQ(Left, Case.Left);
            EXPECT_EQ(Right, Case.Right);
        }
        EXPECT_EQ(Calls().filter(QStringLiteral("dirty-input")), QStringList());
        EXPECT_EQ(Calls().last(), QString::fromLatin1(Case.Call));
        Lib.RemovePlugin();
    }
}

TEST_F(QuilletTest, BlocksLargerThanTheBlockSizeAreRefused)
{
    ASSERT_EQ(Open(QString()), 0);
    EXPECT_EQ(Lib.SetSampleParams(16, 48000.0f), 1);
    EXPECT_EQ(Calls().mid(Calls().size() - 2), Expected({"rate 48000", "block 16"}));

    std::vector<int16_t> In(2 * 17, 1000), Left(17, 7), Right(17, 7);
    EXPECT_EQ(Lib.ProcessPlugInToo(In.data(), Left.data(), Right.data(), 17, 2, 0), 0);
    EXPECT_EQ(Left, std::vector<int16_t>(17, 7));
    EXPECT_EQ(Right, std::vector<int16_t>(17, 7));
    EXPECT_EQ(Lib.ProcessPlugInToo(In.data(), Left.data(), Right.data(), 16, 3, 0), 0);
    EXPECT_FALSE(Calls().last().startsWith(QStringLiteral("replacing")));
    EXPECT_EQ(Lib.ProcessPlugInToo(In.data(), Left.data(), Right.data(), 16, 2, 0), 1);
    EXPECT_EQ(Left[15], 1000);
    EXPECT_EQ(Left[16], 7);

    Lib.RemovePlugin();
    EXPECT_EQ(Lib.SetSampleParams(16, 48000.0f), 0);
}

TEST_F(QuilletTest, PlugInsRunWithFloatingPointExceptionsMasked)
{
    // The effect divides by zero when opened and in every block; the caller has that exception
    // enabled, which would end the process unless the library masks it around the effect.
    feenableexcept(FE_DIVBYZERO);
    const int32_t Opened = Open(QStringLiteral("fpe=1"));
    std::vector<int16_t> In(8, 1000), Left(4), Right(4);
    const int32_t Processed = Lib.ProcessPlugInToo(In.data(), Left.data(), Right.data(), 4, 2, 0);
    const int StillEnabled = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(Opened, 0);
    EXPECT_EQ(Processed, 1);
    EXPECT_EQ(StillEnabled & FE_DIVBYZERO, FE_DIVBYZERO);
}

}  // namespace
