// libMarnex.so's exports and its list of effects: what is listed, in which order, and what is not.

#include "tests/hostlibs/MarnexFixture.h"

#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/FilterMapper.h"
#include "platform/dshow/Guid.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

#include <QProcess>

using namespace plat;
using namespace testfilters;

namespace {

// Runs nm on the library's dynamic table and keeps the last space-separated field of each line,
// the symbol name; the comparison is with the whole list in order, so any extra defined symbol, a
// missing one or a different ordering fails.
TEST(MarnexExports, ExactlyTheThirtyFourNamesAreExported)
{
    QProcess Nm;
    Nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(MARNEX_LIBRARY)});
    ASSERT_TRUE(Nm.waitForFinished(30000));
    QStringList Names;
    for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Names << Line.section(QLatin1Char(' '), -1);
    EXPECT_EQ(Names, QString::fromLatin1("Connect Deliver Disconnect GetBlockAlign GetBufferSize GetCLSID GetDevBuf GetHelpFile "
                                         "GetInternalPresetName GetNextPlugInName GetNumInternalPresets GetNumOutChans GetNumPages "
                                         "GetNumPlugs GetOutRate GetSheetSizeX GetSheetSizeY GetTabName InitPlugins KillFilter KillPage "
                                         "LoadPersistData ReConnectSink Repaint SavePersistData SetCallback SetInternalPreset SetOrig "
                                         "SetPath SetSampleParams SetupFilter ShowPage StartGraph StopGraph")
                         .split(QLatin1Char(' ')));
}

TEST_F(MarnexTest, ListsEffectsSortedWithoutCaseAndEmptyTextsPastTheEnd)
{
    // Called before InitPlugins, so the list must still be empty.
    EXPECT_EQ(Mx.GetNumPlugs(), 0) << "before InitPlugins";
    RegisterEffect({0x5EC0A001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}, QStringLiteral("Echo"));
    RegisterEffect({0x5EC0A001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}}, QStringLiteral("chorus"));
    RegisterEffect({0x5EC0A001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}}, QStringLiteral("Amp"));
    const QStringList Names = ListEffects();
    // Three more than the LastKind entries the other tests expect from the standing registrations.
    EXPECT_EQ(Names.size(), LastKind + 3);
    EXPECT_LT(Names.indexOf(QStringLiteral("Amp")), Names.indexOf(QStringLiteral("chorus")));
    EXPECT_LT(Names.indexOf(QStringLiteral("chorus")), Names.indexOf(QStringLiteral("Echo")));
    QStringList Sorted = Names;
    // A stable sort on lower-cased names that leaves the list unchanged proves case-insensitive
    // order; plain code-unit order would put "Echo" before "chorus".
    std::stable_sort(Sorted.begin(), Sorted.end(), [](const QString& A, const QString& B) { return A.toLower() < B.toLower(); });
    EXPECT_EQ(Names, Sorted);
    // Indexes at the count and at the largest uint16 both give an empty text rather than failing.
    EXPECT_EQ(NameAt(Mx.GetNumPlugs()), QString());
    EXPECT_EQ(NameAt(65535), QString());
}

TEST_F(MarnexTest, KeepsDuplicatesCutsLongNamesAndLeavesOutExcludedAndLowMeritFilters)
{
    // Re-registered under one name: the rate halver's key comes first in the registry, so the stereo
    // filter is met later and stands first.
    RegisterEffect(FilterClass(RateHalver), QStringLiteral("Twin"));
    // Both registrations reuse the name "Twin", and both must stay in the list.
    RegisterEffect(FilterClass(StereoOnly), QStringLiteral("Twin"));
    // "L" followed by 99 'o' makes a 100-character name; only its first 79 characters are expected
    // in the list.
    const QString Long = QStringLiteral("L%1").arg(QString(99, QLatin1Char('o')));
    RegisterEffect(FilterClass(MonoToStereo), Long);
    RegisterEffect({0x4A2286E0, 0x7BEF, 0x11CE, {0x9B, 0xD9, 0x00, 0x00, 0xE2, 0x02, 0x59, 0x9C}}, QStringLiteral("Excluded"));
    // With merit 0x1FFFFF the effect is left out, while 0x200000 in the next line is listed, so
    // the cut lies between these two values.
    RegisterEffect({0x5EC0A002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}, QStringLiteral("Low merit"), 0x1FFFFF);
    RegisterEffect({0x5EC0A002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}}, QStringLiteral("Least merit"), 0x200000);

    const QStringList Names = ListEffects();
    EXPECT_EQ(Names.count(QStringLiteral("Twin")), 2);
    EXPECT_TRUE(Names.contains(Long.left(79)));
    EXPECT_FALSE(Names.contains(QStringLiteral("Excluded")));
    EXPECT_FALSE(Names.contains(QStringLiteral("Low merit")));
    EXPECT_TRUE(Names.contains(QStringLiteral("Least merit")));

    // IndexOf takes the first "Twin", so the class reported after setup shows which of the two
    // filters stands first.
    ASSERT_EQ(SetUpEffect(QStringLiteral("Twin"), 2), 0);
    EXPECT_EQ(QString::fromLatin1(Mx.GetCLSID()), ClassText(StereoOnly));
}

TEST_F(MarnexTest, ARegistrationThatRaisesIsLeftOutAndAnsweredWithFive)
{
    TRegistry Registry(HKEY_LOCAL_MACHINE);
    // The friendly name is rewritten as binary data instead of text; InitPlugins then answers 5
    // and lists one entry fewer than LastKind.
    ASSERT_TRUE(Registry.OpenKey(QLatin1Char('\\') + FilterInstanceKey(CLSID_LegacyAmFilterCategory, ClassText(Gain)), false));
    Registry.WriteBinaryData(QStringLiteral("FriendlyName"), QByteArray("damaged"));
    EXPECT_EQ(Mx.InitPlugins(), 5);
    EXPECT_EQ(Mx.GetNumPlugs(), LastKind - 1);
}

TEST_F(MarnexTest, NothingToListIsNoFailure)
{
    TRegistry Registry(HKEY_LOCAL_MACHINE);
    // Deleting the key that FilterInstanceKey names for an empty class text leaves nothing to
    // list, and InitPlugins must still answer 0.
    ASSERT_TRUE(Registry.DeleteKey(QLatin1Char('\\') + FilterInstanceKey(CLSID_LegacyAmFilterCategory, QString())));
    EXPECT_EQ(Mx.InitPlugins(), 0);
    EXPECT_EQ(Mx.GetNumPlugs(), 0);
}

TEST_F(MarnexTest, ListsTheLadspaPlugInsOnTheSearchPath)
{
    ASSERT_TRUE(UseLadspaLibraries({QStringLiteral("inv_1429.so"), QStringLiteral("split_1406.so"), QStringLiteral("noise.so"),
                                    QStringLiteral("sine.so"), QStringLiteral("cmt.so")}));
    const QStringList Names = ListEffects();
    EXPECT_TRUE(Names.contains(QStringLiteral("Inverter")));
    EXPECT_TRUE(Names.contains(QStringLiteral("Mono to Stereo splitter")));
    // The search path is restricted to the five named libraries.
    EXPECT_FALSE(Names.contains(QStringLiteral("White Noise Source"))) << "no audio input";
    // The SDK's sine.so and cmt.so each ship a plug-in of this name, under different unique ids.
    EXPECT_EQ(Names.count(QStringLiteral("Sine Oscillator (Freq:audio, Amp:control)")), 2);
}

TEST_F(MarnexTest, WithoutAFilterGraphNothingIsListedOrBuilt)
{
    // Lists while the graph can still be created, before the class is pointed at a library that
    // does not exist.
    ASSERT_EQ(Mx.InitPlugins(), 0);
    ASSERT_TRUE(RegisterInprocServer(CLSID_FilterGraph, TestDir() + QStringLiteral("/missing.so"), QStringLiteral("Filter graph")));
    const std::int32_t Result = SetUpEffect(QString::fromUtf16(FilterName(Gain)), 2);
    EXPECT_EQ(Result, -808);
    // -808 in 32 bits has the low half 65536 - 808 = 64728.
    EXPECT_EQ(Result & 0xFFFF, 64728);
    // After the failed setup, no pages, an empty class text and a KillFilter that answers 0 show
    // that nothing was left built.
    EXPECT_EQ(Mx.GetNumPages(), 0);
    EXPECT_STREQ(Mx.GetCLSID(), "");
    EXPECT_EQ(Mx.KillFilter(), 0);
    // InitPlugins now fails, yet the entries found by the earlier call remain.
    EXPECT_NE(Mx.InitPlugins(), 0);
    EXPECT_EQ(Mx.GetNumPlugs(), LastKind) << "the list stays as it was";
}

}  // namespace
