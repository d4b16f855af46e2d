// The visible range: the zoom commands as a table (range, factor, zoom readout, play-cursor tick
// columns and timer interval), the zoom items' enabling, the wheel, the play-cursor re-map, the locator
// buttons and the image panel's layout.

#include "tests/shell/WaveViewFixture.h"

#include "shell/FileMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <QWheelEvent>

namespace {

constexpr int ViewWidthPx = 600;

QString ZoomReadout()
{
    return MainForm->StatusPanel(5)->text();
}

}  // namespace

struct ZoomRow {
    const char* Name;
    qint32 Frames;
    int Channels;
    qint64 StartViewStart, StartViewEnd;  // -1: the whole sound
    double StartFactor;
    int ClickX;   // ClickSoundX
    int PickX;    // SegmentPickX
    std::vector<qint32> Boundaries;
    void (TMainForm::*Command)();
    qint64 ViewStart, ViewEnd;
    const char* Readout;
    int TickColumns;
    int IntervalMs;
};

void PrintTo(const ZoomRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

class ZoomTableTest : public WaveViewTest, public ::testing::WithParamInterface<ZoomRow> {};

TEST_P(ZoomTableTest, CommandSetsRangeFactorReadoutAndCursorTiming)
{
    const ZoomRow& Row = GetParam();
    LoadSound(Silence(size_t(Row.Frames) * Row.Channels), Row.Channels);
    SetViewSize(ViewWidthPx, 120);
    SetBoundaries(Row.Boundaries);
    Render();  // builds the segment list
    if (Row.StartViewStart >= 0)
        SetView(Row.StartViewStart, Row.StartViewEnd);
    ZoomFactor = Row.StartFactor;
    ClickSoundX = Row.ClickX;
    SegmentPickX = Row.PickX;
    SegmentChannel = 1;

    (MainForm->*Row.Command)();

    EXPECT_EQ(ViewStart, Row.ViewStart);
    EXPECT_EQ(ViewEnd, Row.ViewEnd);
    EXPECT_EQ(ViewLength, Row.ViewEnd - Row.ViewStart);
    EXPECT_DOUBLE_EQ(ZoomFactor, double(SampleDataLength) / ViewLength);
    EXPECT_EQ(ZoomReadout(), QString::fromLatin1(Row.Readout));
    EXPECT_EQ(CursorTickColumns, Row.TickColumns);
    EXPECT_EQ(MainForm->SuperTimer1->Interval(), Row.IntervalMs);
    EXPECT_FALSE(WaveNeedsRedraw);  // the view was rendered
    if (Row.Channels == 2) {
        EXPECT_EQ(ViewStart % 4, 0);
    }
}

// A mono sound of 10 s (882,000 bytes) in a view 600 columns wide: a column of the whole sound is
// 1,470 bytes, and the play cursor's interval is the time of one column (16.7 ms) times the tick columns.
INSTANTIATE_TEST_SUITE_P(
    Commands, ZoomTableTest,
    ::testing::Values(
        ZoomRow{"OneToOne", 441000, 1, 220500, 661500, 2.0, 0, 0, {}, &TMainForm::PopUp11Click, 0, 882000, "x1.0", 1, 17},
        ZoomRow{"InAroundTheMiddle", 441000, 1, -1, -1, 1.0, 300, 0, {}, &TMainForm::PopupZinClick, 220500, 661500, "x 2.0", 2, 17},
        ZoomRow{"InNearTheStartStartsAtZero", 441000, 1, -1, -1, 1.0, 10, 0, {}, &TMainForm::PopupZinClick, 0, 441000, "x 2.0", 2, 17},
        ZoomRow{"InNearTheEndEndsAtTheEnd", 441000, 1, -1, -1, 1.0, 595, 0, {}, &TMainForm::PopupZinClick, 441000, 882000, "x 2.0", 2, 17},
        ZoomRow{"InTwiceFromFour", 441000, 1, 330750, 551250, 4.0, 300, 0, {}, &TMainForm::PopupZinClick, 385876, 496124, "x 8.0", 8, 17},
        ZoomRow{"OutFromThreeRoundsToTwo", 441000, 1, 294000, 588000, 3.0, 300, 0, {}, &TMainForm::PopUpZoutClick, 220500, 661500, "x2.0", 2, 17},
        ZoomRow{"OutFromTwoShowsAll", 441000, 1, 220500, 661500, 2.0, 100, 0, {}, &TMainForm::PopUpZoutClick, 0, 882000, "x1.0", 1, 17},
        // At the cap on a sound of 200 samples both ends round to the same sample: the view keeps
        // four frames, and the interval its floor of 1 ms.
        ZoomRow{"InAtTheCapOnAShortSoundKeepsFourFrames", 200, 1, -1, -1, 512.0, 300, 0, {}, &TMainForm::PopupZinClick, 200, 208, "x50.0", 32, 1},
        // Stereo: the start rounds down to a frame; the timing counts frames of 4 bytes.
        ZoomRow{"InOnStereoStartsOnAFrame", 100002, 2, -1, -1, 1.0, 300, 0, {}, &TMainForm::PopupZinClick, 100000, 300006, "x 2.0", 8, 15},
        ZoomRow{"ToSegmentUnderThePick", 441000, 1, -1, -1, 1.0, 0, 150, {100002, 300002}, &TMainForm::PopUpZtsClick, 100000, 300000, "x4.4", 4, 15},
        ZoomRow{"ToATinySegmentKeepsFourFrames", 441000, 1, 100000, 100600, 1470.0, 0, 3, {100002, 100004}, &TMainForm::PopUpZtsClick, 100000, 100008, "x110250.0", 32, 1}),
    [](const ::testing::TestParamInfo<ZoomRow>& Info) { return std::string(Info.param.Name); });

TEST_F(WaveViewTest, ZoomItemsFollowTheCaps)
{
    LoadSound(Silence(441000), 1);
    SetViewSize(ViewWidthPx, 120);
    for (QAction* Item : {MainForm->PopupZin, MainForm->PopUpZout})
        Item->setEnabled(true);
    ClickSoundX = 300;
    // Each step doubles the factor the last view's length gives; past 512 it stops there and Zoom In
    // is disabled.
    int Steps = 0;
    for (; Steps < 20 && MainForm->PopupZin->isEnabled(); ++Steps)
        MainForm->PopupZin->trigger();
    EXPECT_GE(Steps, 9);
    EXPECT_LE(Steps, 10);
    EXPECT_NEAR(ZoomFactor, 512.0, 1.0);

    // Zoom To Segment from a factor of 128 or more disables Zoom In; Zoom (1:1) enables it again.
    MainForm->PopUp11Click();
    EXPECT_TRUE(MainForm->PopupZin->isEnabled());
    EXPECT_TRUE(MainForm->PopUpZout->isEnabled());
    ZoomFactor = 128;
    MainForm->PopUpZtsClick();
    EXPECT_FALSE(MainForm->PopupZin->isEnabled());

    // Zoom Out down to the whole sound disables itself.
    MainForm->PopUp11Click();
    MainForm->PopupZinClick();
    MainForm->PopUpZoutClick();
    EXPECT_DOUBLE_EQ(ZoomFactor, 1.0);
    EXPECT_FALSE(MainForm->PopUpZout->isEnabled());
    EXPECT_FALSE(DragActive);
}

// Zoom To Segment after a segment was picked offers that segment to save and to play.
TEST_F(WaveViewTest, ZoomToSegmentOffersThePickedSegment)
{
    for (const qint32 PickedEnd : {0, 300000}) {
        SCOPED_TRACE(testing::Message() << "SegmentEnd " << PickedEnd);
        LoadSound(Silence(441000), 1);
        SetViewSize(ViewWidthPx, 120);
        SetBoundaries({100002, 300002});
        QAction* SaveSelected = CoolFilePopup->Item(u"SaveSelectItem");
        SaveSelected->setEnabled(false);
        MainForm->SelectedButton->setEnabled(false);
        SegmentSelected = false;
        SegmentEnd = PickedEnd;
        SegmentPickX = 150;
        MainForm->PopUpZtsClick();
        EXPECT_EQ(SaveSelected->isEnabled(), PickedEnd != 0);
        EXPECT_EQ(MainForm->SelectedButton->isEnabled(), PickedEnd != 0);
        EXPECT_EQ(SegmentSelected, PickedEnd != 0);
    }
}

TEST_F(WaveViewTest, ZoomNeedsADocumentAndAnIdleWindow)
{
    LoadSound(Silence(44100), 1);
    SetViewSize(ViewWidthPx, 120);
    ClickSoundX = 300;
    MainForm->Busy = true;
    MainForm->PopupZinClick();
    EXPECT_EQ(ViewLength, 88200);
    MainForm->Busy = false;
    FileLoaded = false;
    MainForm->ToolbarButton973Click();
    MainForm->PopupZinClick();
    EXPECT_EQ(ViewLength, 88200);
    EXPECT_DOUBLE_EQ(ZoomFactor, 1.0);
}

TEST_F(WaveViewTest, WheelMovesTheRangeByAThousandColumnsAndStopsAtTheEnds)
{
    LoadSound(Silence(441000), 1);
    SetViewSize(ViewWidthPx, 120);
    SetView(300000, 360000);  // 100 bytes a column
    ZoomFactor = 14.7;
    CursorTickColumns = 4;

    MainForm->FormMouseWheelUp();
    EXPECT_EQ(ViewStart, 400000);
    EXPECT_EQ(ViewEnd, 460000u);
    MainForm->FormMouseWheelDown();
    MainForm->FormMouseWheelDown();
    EXPECT_EQ(ViewStart, 200000);
    EXPECT_DOUBLE_EQ(ZoomFactor, 14.7);  // the wheel keeps the factor
    EXPECT_EQ(CursorTickColumns, 4);     // and the tick columns
    EXPECT_EQ(MainForm->SuperTimer1->Interval(), 5);  // 50 frames a column: 1.13 ms, x 4 tick columns
    for (int N = 0; N < 5; ++N)
        MainForm->FormMouseWheelDown();
    EXPECT_EQ(ViewStart, 0);
    EXPECT_EQ(ViewLength, 60000);
    for (int N = 0; N < 12; ++N)
        MainForm->FormMouseWheelUp();
    EXPECT_EQ(ViewEnd, 882000u);
    EXPECT_EQ(ViewLength, 60000);

    // Fewer bytes than columns: no move.
    SetView(1000, 1500);
    MainForm->FormMouseWheelUp();
    EXPECT_EQ(ViewStart, 1000);

    // The window's wheel: one notch is one step, forward for up; half notches add up.
    SetView(300000, 360000);
    QWheelEvent Up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(MainForm, &Up);
    EXPECT_EQ(ViewStart, 400000);
    QWheelEvent HalfDown(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(MainForm, &HalfDown);
    EXPECT_EQ(ViewStart, 400000);
    QCoreApplication::sendEvent(MainForm, &HalfDown);
    EXPECT_EQ(ViewStart, 300000);
}

TEST_F(WaveViewTest, StereoWheelKeepsTheStartOnAFrame)
{
    LoadSound(Silence(2 * 441000), 2);
    SetViewSize(ViewWidthPx, 120);
    SetView(1700000, 1760602);  // 101 bytes a column
    MainForm->FormMouseWheelUp();
    // Stopped at the end, the start (1,703,398) rounds down to a frame.
    EXPECT_EQ(ViewEnd, 1764000u);
    EXPECT_EQ(ViewStart, 1703396);
}

TEST_F(WaveViewTest, PlayCursorFollowsItsSoundPositionThroughAZoom)
{
    LoadSound(Silence(441000), 1);
    SetViewSize(ViewWidthPx, 120);
    PlayCursorX = 300;  // byte 441,000 of the whole sound
    ClickSoundX = 200;
    Playing = true;
    MainForm->PopupZinClick();
    ASSERT_EQ(ViewStart, 73500);
    // (441,000 - 73,500) / 441,000 x 600
    EXPECT_EQ(PlayCursorX, 500);
    EXPECT_TRUE(MainForm->SuperTimer1->Enabled());
    MainForm->SuperTimer1->SetEnabled(false);
}

TEST_F(WaveViewTest, LocatorButtonsStandAtTheirColumnsWhileInView)
{
    LoadSound(Silence(441000), 1);
    SetViewSize(ViewWidthPx, 120);
    LoopStart = 147000;  // column 100 of the whole sound
    LoopEnd = 735000;    // column 500
    MainForm->PopUp11Click();
    const int Left = MainForm->WaveView->x();
    EXPECT_FALSE(MainForm->LeftLocatorButton->isHidden());
    EXPECT_EQ(MainForm->LeftLocatorButton->x(), Left + 100);
    EXPECT_FALSE(MainForm->RightLocatorButton->isHidden());
    EXPECT_EQ(MainForm->RightLocatorButton->x(), Left + 500 - MainForm->RightLocatorButton->width());

    ClickSoundX = 300;
    MainForm->PopupZinClick();  // 220,500 .. 661,500: both outside
    EXPECT_TRUE(MainForm->LeftLocatorButton->isHidden());
    EXPECT_TRUE(MainForm->RightLocatorButton->isHidden());

    MainForm->PopUp11Click();
    EXPECT_FALSE(MainForm->LeftLocatorButton->isHidden());
    EXPECT_EQ(MainForm->LeftLocatorButton->x(), Left + 100);

    // The R locator at the very end of the view still shows; the L locator there does not.
    LoopStart = LoopEnd = 882000;
    MainForm->PlaceLocatorButtons();
    EXPECT_TRUE(MainForm->LeftLocatorButton->isHidden());
    EXPECT_FALSE(MainForm->RightLocatorButton->isHidden());
}

TEST_F(WaveViewTest, ImagePanelLayoutStacksStripViewBarAndButtons)
{
    LoadSound(Silence(44100), 2);
    MainForm->epImagePanel1->resize(500, 300);
    MainForm->epImagePanel1Resize();

    const int StripBottom = MainForm->SelectedSegmentStrip->y() + MainForm->SelectedSegmentStrip->height();
    const QRect View = MainForm->WaveView->geometry();
    EXPECT_EQ(View.top(), StripBottom + 1);  // stereo in L/R mode
    EXPECT_EQ(View.width(), 496);
    EXPECT_EQ(View.height(), 300 - MainForm->SegmentAndRegionBars->height() - 21 - View.top() - 6);
    EXPECT_EQ(MainForm->SegmentAndRegionBars->y(), View.top() + View.height() + 1);
    EXPECT_EQ(MainForm->SegmentAndRegionBars->width(), 496);
    EXPECT_EQ(MainForm->SelectedSegmentStrip->width(), 496);
    EXPECT_EQ(MainForm->LeftLocatorButton->y(), MainForm->SegmentAndRegionBars->y() + MainForm->SegmentAndRegionBars->height() + 2);
    EXPECT_EQ(MainForm->RightLocatorButton->y(), MainForm->LeftLocatorButton->y());
    EXPECT_TRUE(MainForm->LayoutChanged);
    EXPECT_TRUE(WaveNeedsRedraw);

    // A panel too low for the bars and buttons leaves the view no rows, never fewer.
    MainForm->epImagePanel1->resize(500, 30);
    MainForm->epImagePanel1Resize();
    EXPECT_EQ(MainForm->WaveView->height(), 0);
    Render();
    EXPECT_FALSE(WaveNeedsRedraw);

    // Without a document the locators sit at the view's two ends.
    FileLoaded = false;
    LinkedChannels = true;
    MainForm->epImagePanel1->resize(500, 300);
    MainForm->epImagePanel1Resize();
    EXPECT_EQ(MainForm->WaveView->y(), StripBottom);
    EXPECT_EQ(MainForm->LeftLocatorButton->x(), MainForm->WaveView->x());
    EXPECT_EQ(MainForm->RightLocatorButton->x(), MainForm->WaveView->x() + 496 - MainForm->RightLocatorButton->width());
}

TEST_F(WaveViewTest, SmallerEditionShowsTheFactorInPanelThree)
{
    SetEdition(CorvaneEdition);
    LoadSound(Silence(441000), 1);
    SetViewSize(ViewWidthPx, 120);
    ClickSoundX = 300;
    MainForm->PopupZinClick();
    EXPECT_EQ(MainForm->StatusPanel(3)->text(), QStringLiteral("x 2.0"));
}
