// The wave view's mouse tools driven through their handlers: tool choice, selection drags with
// snapping and auto-scroll, point edits with their undo, hover tests and readouts.

#include "tests/shell/MouseToolFixture.h"

#include "shell/PointFiles.h"

using namespace edittest;
using namespace mousetest;

namespace {

// Reads back what the last paint left in the wave view's canvas. The alpha byte is masked off so
// the result compares directly with Colour().
QRgb ScreenPixel(int X, int Y)
{
    return MainForm->WaveView->Canvas().pixel(X, Y) & 0xFFFFFF;
}

// Indices into DisplayColours, turned into pixel values by Colour() before they are compared.
constexpr int DividerColour = 4;
constexpr int BackgroundColour = 1;
constexpr int SelectedBackgroundColour = 11;
// The exact message-box text that loading a full point list raises, CR LF included.
// ScriptedMessages matches it verbatim, so any change to the wording must be made here too.
constexpr const char* FullArrayWarning = "Found points may exceed 8192;\r\nTry cutting the file into smaller pieces!";

}  // namespace

TEST_F(MouseToolTest, DigitKeysChooseTheToolsWithTheirCursorsAndHints)
{
    struct TCase {
        char Key;
        TMouseTool Tool;
        const char* Button;
        int Cursor;
        Qt::CursorShape Shape;
        const char* Tip;
        const char* Long;
    };
    // Runs in key order and ends on '1', so the select tool is down again afterwards. The bitmap
    // tools carry cursor ids 1 to 7 in ToolCursor, and all of them show Qt::BitmapCursor on the
    // view.
    const TCase Cases[] = {
        {'2', TMouseTool::SelectRegion, "SelectRegionButton", crIBeam, Qt::IBeamCursor, "Select region",
         "Select audio region process tool"},
        {'3', TMouseTool::AddPoint, "AddPointToolButton", 1, Qt::BitmapCursor, "Add", "Add slice point tool"},
        {'4', TMouseTool::EnablePoint, "EnablePointToolButton", 2, Qt::BitmapCursor, "Enable/disable",
         "Enable/disable slice point tool"},
        {'5', TMouseTool::LockPoint, "spdis", 3, Qt::BitmapCursor, "Lock/unlock", "Lock/unlock slice point tool"},
        {'6', TMouseTool::Zoom, "bzoom", 4, Qt::BitmapCursor, "Zoom", "Zoom tool (LMB zoom in, RMB zoom out)"},
        {'8', TMouseTool::SilenceReverse, "breverse", 5, Qt::BitmapCursor, "Silence/reverse",
         "Silence/reverse segment tool (LMB silence segment, RMB reverse segment, Space auditions)"},
        {'9', TMouseTool::CopyPaste, "bcopy", 6, Qt::BitmapCursor, "Copy/paste",
         "Copy/paste segment tool (LMB copy segment, RMB paste segment; spc auditions)"},
        {'0', TMouseTool::SaveSegment, "bsseg", 7, Qt::BitmapCursor, "Save segment",
         "Save segment tool (LMB audition, RMB save)"},
        {'1', TMouseTool::Select, "SelectToolButton", crArrow, Qt::ArrowCursor, "Select", "Select tool"},
    };
    Document();
    // The document is loaded first, so the key presses act on a loaded file.
    EXPECT_EQ(ChosenTool(*MainForm), TMouseTool::Select) << "the select tool is down at start";
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Button);
        MainForm->FormKeyPress(QLatin1Char(Case.Key));
        // Each button is found by its object name, which is the string in the case.
        QAbstractButton* Button = MainForm->findChild<QAbstractButton*>(QString::fromLatin1(Case.Button));
        ASSERT_NE(Button, nullptr);
        EXPECT_TRUE(Button->isChecked());
        EXPECT_EQ(ChosenTool(*MainForm), Case.Tool);
        EXPECT_EQ(ToolCursor, Case.Cursor);
        EXPECT_EQ(MainForm->WaveView->cursor().shape(), Case.Shape);
        EXPECT_EQ(Button->toolTip(), QString::fromLatin1(Case.Tip));
        EXPECT_EQ(Button->statusTip(), QString::fromLatin1(Case.Long));
    }
}

TEST_F(MouseToolTest, SelectionDragCrossesItsAnchorAndEndsOnFrames)
{
    Document();
    Choose(TMouseTool::SelectRegion);
    // Column 80 is byte 80 x 125 = 10000. A press puts two boundaries at that byte between the
    // sound's start and end boundaries, and marks the first one Selected.
    Press(80, 100);  // 10000
    EXPECT_EQ(MainForm->DragMode, 1);
    EXPECT_EQ(Selection(), (std::vector<std::pair<quint32, int>>{{0, 0}, {10000, 1}, {10000, 0}, {40000, 0}}));

    // 121 x 125 = 15125 bytes, and the expected values show it rounded down to 15124. Panel 3
    // shows that end.
    Move(121, 100);  // 15125, on the frame 15124
    EXPECT_EQ(Selection(), (std::vector<std::pair<quint32, int>>{{0, 0}, {10000, 1}, {15124, 0}, {40000, 0}}));
    EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(10000, 15124));
    EXPECT_EQ(Panel(3), "15124");

    // Passing the anchor swaps the boundaries: the dragged end becomes index 1 and the anchor
    // index 2.
    Move(41, 100);  // 5125: the dragged end passes the anchor and becomes the start
    EXPECT_EQ(Selection(), (std::vector<std::pair<quint32, int>>{{0, 0}, {5124, 1}, {10000, 0}, {40000, 0}}));
    EXPECT_EQ(MainForm->DragBoundaryIndex, 1);
    EXPECT_EQ(MainForm->AnchorBoundaryIndex, 2);

    Release(41, 100);
    EXPECT_EQ(MainForm->DragMode, 0);
    EXPECT_EQ(Selection(), (std::vector<std::pair<quint32, int>>{{0, 0}, {5124, 1}, {10000, 0}, {40000, 0}}));
    EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(5124, 10000));
    // The non-empty selection enables Cut.
    EXPECT_TRUE(EditItem(&TCoolEditOstrelPopup::Cut1)->isEnabled());
    // The clean image that later point paints start from shows the new selection.
    EXPECT_EQ(MainForm->CleanWaveImage.pixel(ViewColumn(7000, ViewW), 2) & 0xFFFFFF, Colour(SelectedBackgroundColour));
    EXPECT_EQ(MainForm->CleanWaveImage.pixel(ViewColumn(20000, ViewW), 2) & 0xFFFFFF, Colour(BackgroundColour));

    // A click without a drag leaves three boundaries. The middle one is marked OneColumn, SelStart
    // equals SelEnd, and Cut is disabled again.
    Click(81, 100);  // a click without a drag: the cursor, on a frame
    ASSERT_EQ(MainForm->SelectionList.size(), 3u);
    EXPECT_EQ(MainForm->SelectionList[1].Position, 10124u);
    EXPECT_EQ(MainForm->SelectionList[1].Selected, 1);
    EXPECT_EQ(MainForm->SelectionList[1].OneColumn, 1);
    EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(10124, 10124));
    EXPECT_FALSE(EditItem(&TCoolEditOstrelPopup::Cut1)->isEnabled());
}

TEST_F(MouseToolTest, SnapToTakesEnabledBoundariesOfTheClickedChannel)
{
    Document(1, false, {10000, 20000, 30000, 35000});
    SlicePoints[3].Enabled = 0;  // locked, so a boundary, but not one to snap to
    Render();
    ASSERT_EQ(SegmentListCount, 4u);
    // Snapping is switched on through its checked menu item before the drag starts.
    EditItem(&TCoolEditOstrelPopup::SnapItem)->setChecked(true);
    Choose(TMouseTool::SelectRegion);

    // 120 x 125 = 15000, which lies in the segment between SegmentList entries 1 and 2.
    Press(120, 100);  // 15000, inside the segment 10000..20000
    EXPECT_EQ(MainForm->SnapStartIndex, 1);
    EXPECT_EQ(MainForm->SnapEndIndex, 2);
    EXPECT_EQ(MainForm->SelStart, 10004);

    // 200 x 125 = 25000. The boundary at 30000 is disabled, so the end skips past it to 35000.
    Move(200, 100);  // 25000: the end goes to the first enabled boundary after it
    EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(15000, 35000));

    // 40 x 125 = 5000 lies before the anchor. The anchor snaps to the segment's end at 20000, and
    // the start snaps to 0.
    Move(40, 100);  // 5000: past the anchor, which goes to the segment's end; the start to entry 0
    EXPECT_EQ(Selection(), (std::vector<std::pair<quint32, int>>{{0, 0}, {0, 1}, {20000, 0}, {40000, 0}}));
    Release(40, 100);
    EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(0, 20000));
}

TEST_F(MouseToolTest, DragAtAnEdgeOfAZoomedViewScrollsOnEveryTick)
{
    Document();
    ViewStart = 0;
    ViewEnd = 10000;
    ViewLength = 10000;
    ZoomFactor = 4;
    Render();
    Choose(TMouseTool::SelectRegion);
    // Zoomed in, the view holds 10000 bytes over 320 columns, so a column is 31.25 bytes. Column
    // 100 is 3125, which lands on 3124.
    Press(100, 100);  // 3125, on the frame 3124
    // The last column starts the select timer, scrolling right.
    Move(319, 100);
    ASSERT_TRUE(MainForm->SelectTimer->Enabled());
    EXPECT_TRUE(MainForm->ScrollRight);

    // A step is 100 columns: 3125 bytes, the view's end then kept on a frame.
    MainForm->SelectTimerTimer();
    EXPECT_EQ(std::make_tuple(ViewStart, ViewEnd, MainForm->SelStart, MainForm->SelEnd),
              std::make_tuple(3124, 13124u, 3124, 13124));
    // The loop is capped at 20 ticks, so a timer that never stops fails the test instead of
    // hanging. The view keeps its 10000-byte length until it reaches the sound's end.
    for (int Tick = 0; Tick < 20 && MainForm->SelectTimer->Enabled(); ++Tick)
        MainForm->SelectTimerTimer();
    EXPECT_FALSE(MainForm->SelectTimer->Enabled()) << "the timer stops at the end of the sound";
    EXPECT_EQ(std::make_tuple(ViewStart, ViewEnd, MainForm->SelEnd), std::make_tuple(30000, 40000u, 40000));

    // Column 1 lies at the left edge, so the timer now scrolls left.
    Move(1, 100);
    ASSERT_TRUE(MainForm->SelectTimer->Enabled());
    EXPECT_FALSE(MainForm->ScrollRight);
    MainForm->SelectTimerTimer();
    // 30000 - 3125 = 26875, rounded down to 26872. The dragged end follows the view's start.
    EXPECT_EQ(std::make_tuple(ViewStart, ViewEnd, MainForm->SelEnd), std::make_tuple(26872, 36872u, 26872));

    Release(1, 100);
    EXPECT_FALSE(MainForm->SelectTimer->Enabled());
    MainForm->SelectTimerTimer();
    EXPECT_EQ(ViewStart, 26872) << "a tick after the release does nothing";
    // The anchor from the press at 3124 holds through all the scrolling.
    EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(3124, 26872));
}

TEST_F(MouseToolTest, AddedPointsAreLockedBoundariesAndUndoTakesThemOut)
{
    Document();
    Choose(TMouseTool::AddPoint);
    // In the icon row the add tool draws a divider-coloured guide line at the mouse column and
    // shows its byte, 10000, in panel 2.
    Move(80, IconRow);
    EXPECT_EQ(ScreenPixel(80, 50), Colour(DividerColour)) << "the guide line under the mouse";
    EXPECT_EQ(Panel(2), "10000");
    Move(100, IconRow);
    EXPECT_NE(ScreenPixel(80, 50), Colour(DividerColour)) << "the old line is erased";
    EXPECT_EQ(ScreenPixel(100, 50), Colour(DividerColour));

    // The added point is enabled and locked on channel 1, and records an undo of kind 5 that
    // starts at 10000.
    Click(80, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}}));
    EXPECT_EQ(SlicePoints[1].Level, 32640);
    EXPECT_EQ(SlicePoints[1].Channel, 1);
    EXPECT_EQ(std::make_tuple(int(UndoKind), UndoPointCount, UndoRangeStart), std::make_tuple(5, 1, 10000u));
    EXPECT_TRUE(MainForm->PopUpZts->isEnabled());

    // 40 x 125 = 5000 is inserted ahead of 10000, so the list stays in position order.
    Click(40, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{5000, 1, 1}, {10000, 1, 1}}));
    Undo();
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}}));
    // The second undo takes back the first one, bringing 5000 back.
    Undo();
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{5000, 1, 1}, {10000, 1, 1}}));

    // With this item checked, the next point (160 x 125 = 20000) takes the level
    // SensitivityThreshold + 10, which is 510 with the fixture's threshold of 500.
    MainForm->PopUpAddCurClick();
    Click(160, IconRow);
    EXPECT_EQ(SlicePoints[3].Level, SensitivityThreshold + 10) << "\"Add At Current Length\" checked";
}

TEST_F(MouseToolTest, AddedPointLiesOnTheFrameOfItsLane)
{
    struct TCase {
        int Channels;
        bool Linked;
        int Y;
        qint32 Position;
        int Channel;
    };
    // Column 81 is byte 10125; the whole sample there is 10124.
    const TCase Cases[] = {
        {1, false, IconRow, 10124, 1},
        {2, false, IconRow, 10126, 1},  // lower lane: the right channel, 2 bytes into the frame
        {2, false, 20, 10124, 2},       // upper lane: the left channel
        {2, true, 20, 10124, 1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Channels << " channels, linked " << Case.Linked << ", row " << Case.Y);
        // Each case starts from a fresh document with its own channel count and linking.
        Document(Case.Channels, Case.Linked);
        Choose(TMouseTool::AddPoint);
        Click(81, Case.Y);
        ASSERT_EQ(SlicePointCount, 1);
        EXPECT_EQ(SlicePoints[1].Position, Case.Position);
        EXPECT_EQ(SlicePoints[1].Channel, Case.Channel);
    }
}

TEST_F(MouseToolTest, AddingToAFullArrayIsRefused)
{
    // MaxSlicePoints points at 4, 8, 12 and so on, which fills the array.
    std::vector<qint32> Full;
    for (qint32 i = 1; i <= MaxSlicePoints; ++i)
        Full.push_back(4 * i);
    // The load raises the warning box. It is answered Ok, and the test waits until the box has
    // been consumed.
    ScriptedMessages Boxes;
    Boxes.Expect(QString::fromLatin1(FullArrayWarning), plat::mrOk);
    Document(1, false, Full);
    ASSERT_TRUE(WaitUntil([&Boxes] { return Boxes.Remaining() == 0; }));

    // UndoKind is cleared, so any undo record made by the click would show.
    UndoKind = 0;
    Choose(TMouseTool::AddPoint);
    // Column 300 is byte 37500. The add is refused: the count stays the same, the entry after the
    // last point still holds the sound's length, and UndoKind stays 0.
    Click(300, IconRow);
    EXPECT_EQ(SlicePointCount, MaxSlicePoints);
    EXPECT_EQ(SlicePoints[size_t(MaxSlicePoints + 1)].Position, SoundBytes);
    EXPECT_EQ(UndoKind, 0);
}

TEST_F(MouseToolTest, PointMoveTakesItsUndoOnlyWhenThePointMoves)
{
    Document(1, false, {10000, 20000});
    // The edit before: its undo must survive a press that moves nothing.
    UndoKind = 14;
    UndoPoints = SlicePoints;
    UndoPointCount = SlicePointCount;

    // Column 165 lies in the icon of the point at column 160. Hovering it shows crHSplit and sets
    // the point as the drag target.
    Move(165, IconRow);
    EXPECT_EQ(ViewCursor, crHSplit);
    EXPECT_EQ(DragPointIndex, 2);
    // A press and release without a move, then a drag that ends where the point already lies, must
    // both leave the earlier undo of kind 14 intact.
    Press(165, IconRow);
    Release(165, IconRow);
    Press(165, IconRow);
    Move(160, IconRow);  // 20000, where it lies
    Release(160, IconRow);
    EXPECT_EQ(UndoKind, 14);
    EXPECT_EQ(UndoPointCount, 2);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 1, 0}}));

    // Dragging to 200 x 125 = 25000 shows the point's position in panel 2 and "---" in panel 3.
    // The undo of kind 3 records the old position, 20000.
    Move(165, IconRow);
    Press(165, IconRow);
    Move(200, IconRow);
    EXPECT_EQ(Panel(2), "p: 25000");
    EXPECT_EQ(Panel(3), "---");
    Release(200, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {25000, 1, 0}}));
    EXPECT_EQ(std::make_tuple(int(UndoKind), UndoPointCount, UndoRangeStart), std::make_tuple(3, 2, 20000u));
    Undo();
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 1, 0}}));

    // Past its neighbour the point takes the neighbour's index.
    Move(165, IconRow);
    Press(165, IconRow);
    // 5000 lies before 10000, so the list is re-sorted and the moved point comes first.
    // UndoPointCount is 1.
    Move(40, IconRow);
    Release(40, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{5000, 1, 0}, {10000, 1, 1}}));
    EXPECT_EQ(UndoPointCount, 1);
    Undo();
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 1, 0}}));
}

// Two points at one position make a point file that no load accepts: a second add there is ignored,
// and a point moved onto another merges with it (undo brings both back).
TEST_F(MouseToolTest, NoTwoPointsEverShareAPosition)
{
    // Writes the current points to point-file bytes and reads them back. The result is true when
    // ReadPointFile accepts them.
    const auto SavedPointsLoadBack = [] {
        TPointFileContent Read;
        return ReadPointFile(PointFileBytes(SlicePointCount, SlicePoints), TPointSound{SoundBytes}, Read);
    };
    Document(1, false, {20000});
    Choose(TMouseTool::AddPoint);
    Click(80, IconRow);
    // UndoKind is reset between the two clicks, so the second add at 10000 would show if it made
    // an undo record.
    UndoKind = 0;
    Click(80, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 1, 1}}));
    EXPECT_EQ(UndoKind, 0) << "an add that adds nothing leaves the undo as it was";
    EXPECT_TRUE(SavedPointsLoadBack());

    Document(1, false, {10000, 20000});
    // The select tool also drags points.
    Choose(TMouseTool::Select);
    Move(165, IconRow);
    Press(165, IconRow);
    // Dropped on 10000, the moved point merges into the point already there. One point remains,
    // enabled and locked.
    Move(80, IconRow);  // 10000, where the other point lies
    Release(80, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}}));
    EXPECT_TRUE(SavedPointsLoadBack());
    Undo();
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 1, 0}}));
}

TEST_F(MouseToolTest, HoverBandOfABoundaryIcon)
{
    struct TCase {
        int Channel;
        int X;
        int Y;
        bool Hover;
    };
    // The marker of 20000 is column 160; its icon covers the columns after it, in its lane's band.
    const TCase Cases[] = {
        {1, 175, IconRow, true},  {1, 160, IconRow, true}, {1, 159, IconRow, false},
        {1, 176, IconRow, false}, {1, 170, 100, false},    {2, 170, 95, true},
        {2, 170, IconRow, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "channel " << Case.Channel << " at " << Case.X << ", " << Case.Y);
        // The channel number doubles as the channel count, so the point on channel 2 sits in a
        // two-channel sound. There its icon band is row 95, not the bottom rows.
        LoadSound(Case.Channel, false, SoundBytes);
        SetPoints({20000}, quint8(Case.Channel));
        Render();
        Move(Case.X, Case.Y);
        EXPECT_EQ(PointHover, Case.Hover);
        // When the icon is not hovered, the view cursor falls back to the tool's own cursor.
        EXPECT_EQ(ViewCursor, Case.Hover ? crHSplit : ToolCursor);
        EXPECT_EQ(DragPointIndex, Case.Hover ? 1 : 0);
    }
}

TEST_F(MouseToolTest, LockAndEnableToolsActOnTheHoveredPointWithUndo)
{
    Document(1, false, {10000, 20000});  // the first locked, the second not
    Choose(TMouseTool::LockPoint);
    // Column 85 lies in the icon of the point at 10000. The lock tool marks the hover and shows
    // its cursor, 8.
    Move(85, IconRow);
    EXPECT_TRUE(LockHover);
    EXPECT_EQ(ViewCursor, 8);
    // Unlocking the first point records an undo of kind 4 for one point.
    Click(85, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 0}, {20000, 1, 0}}));
    EXPECT_EQ(std::make_pair(int(UndoKind), UndoPointCount), std::make_pair(4, 1));
    Undo();
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 1, 0}}));

    // A click in empty space after hovering a point changes nothing.
    Move(165, IconRow);
    const quint8 KindBefore = UndoKind;
    Click(250, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 1, 0}}));
    EXPECT_EQ(UndoKind, KindBefore);

    // Locking the second point records an undo of kind 8 with a count of 2.
    Click(165, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 1, 1}}));
    EXPECT_EQ(std::make_pair(int(UndoKind), UndoPointCount), std::make_pair(8, 2));

    Choose(TMouseTool::EnablePoint);
    // Disabling the point also clears its lock, and records an undo of kind 7.
    Click(165, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 0, 0}}));
    EXPECT_EQ(UndoKind, 7);
    Click(250, IconRow);
    EXPECT_EQ(UndoKind, 7) << "no point under an empty click";
    // The disabled point's icon sets EnableHover and shows cursor 9. Enabling it again leaves it
    // unlocked and records kind 6.
    Move(165, IconRow);
    EXPECT_TRUE(EnableHover) << "the disabled point's icon";
    EXPECT_EQ(ViewCursor, 9);
    Click(165, IconRow);
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 1, 0}}));
    EXPECT_EQ(UndoKind, 6);
    Undo();
    EXPECT_EQ(Points(), (std::vector<std::tuple<qint32, int, int>>{{10000, 1, 1}, {20000, 0, 0}}));
}

TEST_F(MouseToolTest, ReadoutsFollowTheToolAndTheHover)
{
    struct TCase {
        TMouseTool Tool;
        int X;
        int Y;
        const char* Start;
        const char* End;
    };
    // Away from icons the select tool shows the selection's start and end. Over an icon it shows
    // the point's position. The add tool shows the byte under the mouse (100 x 125 = 12500) and an
    // empty end panel.
    const TCase Cases[] = {
        {TMouseTool::Select, 100, 100, "4000", "6000"},  // the selection
        {TMouseTool::Select, 165, IconRow, "p: 20000", "---"},
        {TMouseTool::AddPoint, 100, 100, "12500", ""},
        {TMouseTool::LockPoint, 165, IconRow, "p: 20000", "---"},
    };
    Document(1, false, {20000});
    // Sets the selection to 4000..6000 for the select tool's readout.
    MainForm->SetupSelections(4000, 6000);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << int(Case.Tool) << " at " << Case.X);
        Choose(Case.Tool);
        Move(Case.X, Case.Y);
        EXPECT_EQ(Panel(2), Case.Start);
        EXPECT_EQ(Panel(3), Case.End);
    }
}

TEST_F(MouseToolTest, PressesPickTheSegmentAndZoom)
{
    Document(1, false, {10000, 20000});
    // Byte 15000 lies in the second segment, 10000..20000. A select-tool click both selects that
    // segment and makes it current.
    Click(120, 100);
    EXPECT_EQ(std::make_pair(SelectedSegmentIndex, CurrentSegmentIndex), std::make_pair(2, 2));
    EXPECT_EQ(std::make_tuple(SegmentSelected, SegmentStart, SegmentEnd), std::make_tuple(true, 10000, 20000));

    Choose(TMouseTool::Zoom);
    // The zoom tool's click at 25000 selects segment 3 and doubles the zoom, but leaves the
    // current segment at 2. The right button then halves the zoom back to 1.
    Click(200, 100);
    EXPECT_EQ(SelectedSegmentIndex, 3);
    EXPECT_EQ(CurrentSegmentIndex, 2) << "only the select and save tools audition";
    EXPECT_EQ(ZoomFactor, 2.0);
    Click(200, 100, Qt::RightButton);
    EXPECT_EQ(ZoomFactor, 1.0);

    Choose(TMouseTool::Select);
    // With Shift held, the press at column 160 zooms in. The release clears ShiftZoomClick, and
    // the current segment stays 2.
    Press(160, 100, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(ZoomFactor, 2.0) << "Shift-click zooms with any tool";
    Release(160, 100);
    EXPECT_FALSE(ShiftZoomClick);
    EXPECT_EQ(CurrentSegmentIndex, 2);
}

TEST_F(MouseToolTest, NothingStartsWhileTheWindowIsBusy)
{
    Document();
    // While Busy is set, neither an add nor a region press starts anything. It is cleared again
    // before the test ends.
    MainForm->Busy = true;
    Choose(TMouseTool::AddPoint);
    Click(80, IconRow);
    EXPECT_EQ(SlicePointCount, 0);
    Choose(TMouseTool::SelectRegion);
    Press(80, 100);
    EXPECT_EQ(MainForm->DragMode, 0);
    MainForm->Busy = false;
}

using CutEditionToolTest = ShellTest;

TEST_F(CutEditionToolTest, HasNoRegionTool)
{
    // The edition started here builds no region tool button.
    ASSERT_TRUE(Start(CorvaneEdition));
    // FileLoaded is set for the key presses and cleared at the end.
    FileLoaded = true;
    EXPECT_EQ(ToolButton(*MainForm, TMouseTool::SelectRegion), nullptr);
    // Key '2' leaves the select tool down, while '6' still chooses zoom.
    MainForm->FormKeyPress(QLatin1Char('2'));
    EXPECT_EQ(ChosenTool(*MainForm), TMouseTool::Select);
    MainForm->FormKeyPress(QLatin1Char('6'));
    EXPECT_EQ(ChosenTool(*MainForm), TMouseTool::Zoom);
    FileLoaded = false;
}
