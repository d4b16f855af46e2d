// libMarnex.so's property pages: the list built with the graph, showing one page at a time in the
// caller's window, and their release.

#include "tests/hostlibs/MarnexFixture.h"

#include "tests/support/TestSupport.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QWidget>

using namespace testfilters;

namespace {

QString Text(const MarnexChar* Units)
{
    // Each string the library answers is turned into a QString so the tests can compare titles and
    // empty answers alike.
    return QString::fromUtf16(Units);
}

TEST_F(MarnexTest, PagesAreListedShownOneAtATimeAndReleased)
{
    ListEffects();
    QWidget Window;
    ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(Gain)), 2, 44100, &Window), 0);
    ASSERT_EQ(Mx.GetNumPages(), 2);
    EXPECT_EQ(Text(Mx.GetTabName(0)), QStringLiteral("Main"));
    // The second test page's title is 79 code units long, and it must come back whole.
    EXPECT_EQ(Text(Mx.GetTabName(1)).size(), 79);
    EXPECT_EQ(Mx.GetSheetSizeX(0), 200);
    EXPECT_EQ(Mx.GetSheetSizeY(0), 120);
    EXPECT_EQ(Mx.GetSheetSizeX(1), 320);
    EXPECT_EQ(Mx.GetSheetSizeY(1), 240);
    EXPECT_EQ(Text(Mx.GetHelpFile(0)), QString());
    // Index 2 is just past the two pages and 65535 the largest index; both get an empty title and
    // help file, zero sizes and a ShowPage result of 1.
    for (std::uint16_t Beyond : {2, 65535}) {
        EXPECT_EQ(Text(Mx.GetTabName(Beyond)), QString());
        EXPECT_EQ(Text(Mx.GetHelpFile(Beyond)), QString());
        EXPECT_EQ(Mx.GetSheetSizeX(Beyond), 0);
        EXPECT_EQ(Mx.GetSheetSizeY(Beyond), 0);
        EXPECT_EQ(Mx.ShowPage(Beyond), 1);
    }

    // SetOrig sets where pages are placed, so each page's geometry is (10, 20) plus its own sheet
    // size.
    Mx.SetOrig(10, 20);
    ASSERT_EQ(Mx.ShowPage(0), 0);
    auto* First = Window.findChild<QLabel*>(QStringLiteral("TestPage1"));
    ASSERT_TRUE(First);
    EXPECT_TRUE(First->isVisibleTo(&Window));
    EXPECT_EQ(First->geometry(), QRect(10, 20, 200, 120));
    ASSERT_EQ(Mx.ShowPage(1), 0);
    // Showing the second page removes the first page's widget from the window.
    EXPECT_FALSE(Window.findChild<QLabel*>(QStringLiteral("TestPage1"))) << "the first page was deactivated";
    auto* Second = Window.findChild<QLabel*>(QStringLiteral("TestPage2"));
    ASSERT_TRUE(Second);
    EXPECT_EQ(Second->geometry(), QRect(10, 20, 320, 240));

    // KillPage removes the shown page's widgets but keeps the page records; ShowPage then fails
    // with 1 and a second KillPage still answers 0.
    EXPECT_EQ(Mx.KillPage(), 0);
    EXPECT_FALSE(Window.findChild<QLabel*>());
    EXPECT_EQ(Mx.GetNumPages(), 2) << "the records stay until KillFilter";
    EXPECT_EQ(Mx.ShowPage(0), 1) << "no page object after KillPage";
    EXPECT_EQ(Mx.KillPage(), 0);
    EXPECT_EQ(Mx.KillFilter(), 0);
    EXPECT_EQ(Mx.GetNumPages(), 0);
}

TEST_F(MarnexTest, APageWhoseInformationFailsHasNoSizeOrTitleAndIsNotShown)
{
    ListEffects();
    QWidget Window;
    // A page whose information fails is still counted, but with no title or size, and ShowPage
    // refuses it.
    ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(FailingPage)), 2, 44100, &Window), 0);
    ASSERT_EQ(Mx.GetNumPages(), 1);
    EXPECT_EQ(Text(Mx.GetTabName(0)), QString());
    EXPECT_EQ(Mx.GetSheetSizeX(0), 0);
    EXPECT_EQ(Mx.GetSheetSizeY(0), 0);
    EXPECT_EQ(Mx.ShowPage(0), 1);
    EXPECT_EQ(Mx.KillPage(), 0);
}

TEST_F(MarnexTest, TheLadspaPageSendsItsChangesToThePlugInAtOnce)
{
    ASSERT_TRUE(UseLadspaLibraries({QStringLiteral("amp.so")}));
    ListEffects();
    QWidget Window;
    ASSERT_EQ(SetUpEffect(QStringLiteral("Mono Amplifier"), 1, 44100, &Window), 0);
    ASSERT_EQ(Mx.GetNumPages(), 1);
    EXPECT_EQ(Text(Mx.GetTabName(0)), QStringLiteral("Controls"));
    ASSERT_EQ(Mx.ShowPage(0), 0);
    auto* Gain = Window.findChild<QDoubleSpinBox*>(QStringLiteral("Value0"));
    ASSERT_TRUE(Gain);
    EXPECT_DOUBLE_EQ(Gain->value(), 1.0);
    // The change reaches the plug-in without any other call: the next block is scaled by 0.25, so
    // 4000 becomes 1000.
    Gain->setValue(0.25);
    EXPECT_EQ(Samples16(Process(Pcm16({4000, -4000}))), (std::vector<int>{1000, -1000}));
    EXPECT_EQ(Mx.KillPage(), 0);
}

}  // namespace
