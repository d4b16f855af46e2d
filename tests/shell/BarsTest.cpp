// The segment bar, the region bar and the selected-segment strip: layout, painting and gestures.

#include "tests/shell/MouseToolFixture.h"

using namespace edittest;
using namespace mousetest;

namespace {

// These are palette indices passed to Colour(), which the pixel checks compare against.
enum { BarColour = 6, SegColour = 7, RegBarColour = 8, RegSegColour = 9 };
// With both bars shown, the segment bar is 9 rows high and the box 17. Row 4 therefore samples the
// segment bar and row 12 the region bar below it.
constexpr int SegmentRow = 4;
constexpr int RegionRow = 12;

QRgb Pixel(TWaveBox* Box, int X, int Y)
{
    // The alpha byte is masked off, so a pixel compares equal to Colour() values and to 0 for
    // black.
    return Box->Canvas().pixel(X, Y) & 0xFFFFFF;
}

std::pair<qint32, quint32> View()
{
    return {ViewStart, ViewEnd};
}

void BarDown(Qt::MouseButton Button, int X, int Y)
{
    // A move to the press point comes first, so whatever the bars take from the pointer's position
    // is current when the press arrives.
    MainForm->SegmentAndRegionBarsMouseMove(Qt::NoModifier, X, Y);
    MainForm->SegmentAndRegionBarsMouseDown(Button, Qt::NoModifier, X, Y);
}

void BarMove(int X, int Y)
{
    MainForm->SegmentAndRegionBarsMouseMove(Qt::NoModifier, X, Y);
}

void BarUp(Qt::MouseButton Button, int X, int Y)
{
    MainForm->SegmentAndRegionBarsMouseUp(Button, Qt::NoModifier, X, Y);
}

}  // namespace

using BarTest = MouseToolTest;

TEST_F(BarTest, ViewItemsSetTheBarHeights)
{
    struct TStep {
        void (TMainForm::*Toggle)(QObject*);
        int SegmentBarHeight;
        int BoxHeight;
    };
    // Each step toggles one bar and keeps the state left by the step before. A hidden segment bar
    // is 1 row high, and the box is 9 rows high per bar shown, 0 for none and 17 for both.
    const TStep Steps[] = {
        {&TMainForm::Regionbar1Click, 9, 9},      // segment bar only
        {&TMainForm::SelectionBar1Click, 1, 0},   // neither: the box takes no clicks
        {&TMainForm::Regionbar1Click, 1, 9},      // region bar only
        {&TMainForm::SelectionBar1Click, 9, 17},  // both
    };
    for (const TStep& Step : Steps) {
        (MainForm->*Step.Toggle)(nullptr);
        // The trace prints both checked states, so a failure shows which combination broke.
        SCOPED_TRACE(testing::Message() << MainForm->SelectionBarChecked << MainForm->RegionBarChecked);
        EXPECT_EQ(MainForm->SegmentBarHeight, Step.SegmentBarHeight);
        EXPECT_EQ(MainForm->SegmentAndRegionBars->height(), Step.BoxHeight);
    }
}

TEST_F(BarTest, BarsShowTheSegmentInTheViewAndTheViewInTheSound)
{
    Document();
    SegmentSelected = true;
    SegmentStart = 10000;
    SegmentEnd = 20000;
    MainForm->PaintBars();
    TWaveBox* Bar = MainForm->SegmentAndRegionBars;
    // With the whole sound (0–40000) across 320 pixels, the segment 10000–20000 spans x 80–160.
    // Thus x 120 is inside, x 80 is its black edge and x 40 is bare bar.
    EXPECT_EQ(Pixel(Bar, 120, SegmentRow), Colour(SegColour));
    EXPECT_EQ(Pixel(Bar, 80, SegmentRow), 0u) << "outlined in black";
    EXPECT_EQ(Pixel(Bar, 40, SegmentRow), Colour(BarColour));
    EXPECT_EQ(Pixel(Bar, 40, RegionRow), Colour(RegSegColour)) << "the whole sound is in view";

    SetView(10000, 20000);
    MainForm->PaintBars();
    // Once the view is the segment, it fills the segment bar. The region bar then marks x 80–160,
    // so x 120 is inside and x 40 is outside.
    EXPECT_EQ(Pixel(Bar, 40, SegmentRow), Colour(SegColour));
    EXPECT_EQ(Pixel(Bar, 120, RegionRow), Colour(RegSegColour));
    EXPECT_EQ(Pixel(Bar, 40, RegionRow), Colour(RegBarColour));

    SetView(20000, 30000);
    MainForm->PaintBars();
    EXPECT_EQ(Pixel(Bar, 40, SegmentRow), Colour(BarColour)) << "a segment outside the view is not drawn";
}

TEST_F(BarTest, SegmentOfTheUpperLaneShowsInTheStrip)
{
    Document(2, false);
    SegmentSelected = true;
    SegmentStart = 10000;
    SegmentEnd = 20000;
    SegmentOneChannel = true;
    MainForm->PaintBars();
    EXPECT_EQ(Pixel(MainForm->SelectedSegmentStrip, 120, SegmentRow), Colour(SegColour));
    EXPECT_EQ(Pixel(MainForm->SegmentAndRegionBars, 120, SegmentRow), Colour(BarColour));

    SegmentOneChannel = false;
    MainForm->PaintBars();
    EXPECT_EQ(Pixel(MainForm->SegmentAndRegionBars, 120, SegmentRow), Colour(SegColour));
}

TEST_F(BarTest, PressOutsideTheRangePagesItAtTheRelease)
{
    struct TCase {
        qint32 Start;
        qint32 End;
        int X;
        std::pair<qint32, quint32> After;
    };
    // A press left or right of the view's marker pages by one view length. For example, 5000–15000
    // would page to -5000–5000 and is clamped to 0–10000; 25000–35000 would page to 35000–45000
    // and is clamped to 30000–40000.
    const TCase Cases[] = {
        {20000, 30000, 10, {10000, 20000}},
        {5000, 15000, 10, {0, 10000}},        // stops at the start, the length kept
        {25000, 35000, 300, {30000, 40000}},  // stops at the end
    };
    Document();
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Start);
        SetView(Case.Start, Case.End);
        BarDown(Qt::LeftButton, Case.X, RegionRow);
        EXPECT_TRUE(RegionJumped);
        // Because the press already jumped, the 30-pixel move before the release drags nothing.
        BarMove(Case.X + 30, RegionRow);
        BarUp(Qt::LeftButton, Case.X + 30, RegionRow);
        EXPECT_EQ(View(), Case.After);
        EXPECT_EQ(ViewLength, 10000);
        EXPECT_FALSE(RegionDrag || RegionJumped || RegionMoved);
    }
}

TEST_F(BarTest, LeftDragMovesTheRangeWithinTheSound)
{
    Document(1, false, {10000, 20000});
    SetView(10000, 20000);
    BarDown(Qt::LeftButton, 100, RegionRow);
    // The view's marker starts at x 80, so a press at x 100 grabs it 20 pixels in.
    EXPECT_EQ(RegionGrabOffset, 20);
    BarMove(140, RegionRow);
    // The marker's start moves to x 120, and x 120 times 125 samples per pixel gives 15000.
    EXPECT_EQ(View(), std::make_pair(15000, 25000u));
    BarMove(300, RegionRow);
    // A start at x 280 would give 35000–45000, which is past 40000, so the range is clamped to end
    // at the sound's end.
    EXPECT_EQ(View(), std::make_pair(30000, 40000u)) << "kept ending at the end of the sound";
    EXPECT_TRUE(RegionMoved);
    BarUp(Qt::LeftButton, 300, RegionRow);
    EXPECT_EQ(View(), std::make_pair(30000, 40000u));
}

TEST_F(BarTest, RightDragRedrawsTheRangeFromItsFartherEdge)
{
    Document();
    SetView(10000, 20000);
    // The marker spans x 80–160 with its middle at 120. A press at 90 keeps the end edge at 160,
    // and the move to 40 makes the start 5000.
    BarDown(Qt::RightButton, 90, RegionRow);  // left of the middle: the end stays
    EXPECT_TRUE(MainForm->RegionCaptured);
    EXPECT_EQ(MainForm->RegionEdgeX, 160);
    BarMove(40, RegionRow);
    EXPECT_EQ(View(), std::make_pair(5000, 20000u));
    EXPECT_EQ(Panel(5), "x 3.0");
    BarUp(Qt::RightButton, 40, RegionRow);
    EXPECT_FALSE(MainForm->RegionCaptured);

    SetView(10000, 20000);
    BarDown(Qt::RightButton, 150, RegionRow);  // right of the middle: the start stays
    EXPECT_EQ(MainForm->RegionEdgeX, 80);
    BarMove(80, RegionRow);
    // Dragging the free edge onto the kept start edge at x 80 collapses the range to zero length,
    // which is stored as 4 bytes.
    EXPECT_EQ(View(), std::make_pair(10000, 10004u)) << "a range collapsed to nothing is 4 bytes long";
    EXPECT_EQ(ViewLength, 4);
    BarUp(Qt::RightButton, 80, RegionRow);
}

TEST_F(BarTest, SegmentBarAndStripClicksZoom)
{
    Document(2, false, {});
    SetPoints({10000, 20000, 30000}, 2);
    Render();
    // Row 3 lies in the segment bar. The press starts no region drag, and the release selects
    // channel 1.
    BarDown(Qt::LeftButton, 120, 3);  // the segment bar acts at the release
    EXPECT_FALSE(RegionDrag);
    BarUp(Qt::LeftButton, 120, 3);
    EXPECT_EQ(SegmentChannel, 1);
    BarDown(Qt::RightButton, 120, 3);
    BarUp(Qt::RightButton, 120, 3);
    // The right-button release on the segment bar shows the whole sound, 0–40000.
    EXPECT_EQ(View(), std::make_pair(0, 40000u));

    BarMove(120, 3);
    MainForm->SelectedSegmentStripMouseUp(Qt::LeftButton, Qt::NoModifier, 120, 3);
    EXPECT_EQ(SegmentChannel, 2);
    // In the 0–40000 view, x 120 is sample 15000, which lies between points 10000 and 20000 of
    // channel 2.
    EXPECT_EQ(View(), std::make_pair(10000, 20000u)) << "the upper channel's segment under the click";

    // RegionMoved is set by hand to stand for a drag in progress; the strip's right release clears
    // it and the view stays.
    RegionMoved = true;  // the strip's release ends a region drag
    MainForm->SelectedSegmentStripMouseUp(Qt::RightButton, Qt::NoModifier, 120, 3);
    EXPECT_EQ(View(), std::make_pair(10000, 20000u));
    EXPECT_FALSE(RegionMoved);
}
