// The wave view's render, checked pixel by pixel on WaveImage offscreen: frame and work space without a
// document, background and selection lanes, a spike's column and height from the samples and from the
// peak cache, the trace colour of a selection, slice-point lines and icons, the cursor line, the stereo
// divider; the segment-list build, the point sort, the column-restricted render, the busy guard, the
// full-array warning and the paint-surface control.

#include "tests/shell/WaveViewFixture.h"

#include "shell/PointIcons.h"

#include <QCoreApplication>

#include <cmath>
#include <numeric>

namespace {

std::vector<int> Range(int First, int Last)
{
    std::vector<int> Rows(Last - First + 1);
    std::iota(Rows.begin(), Rows.end(), First);
    return Rows;
}

void ProcessEvents()
{
    for (int N = 0; N < 5; ++N)
        QCoreApplication::processEvents();
}

TSlicePoint Point(qint32 Position, qint32 Level, quint8 Enabled, quint8 Locked, quint8 Channel = 1)
{
    TSlicePoint P;
    P.Position = Position;
    P.Level = Level;
    P.Enabled = Enabled;
    P.Locked = Locked;
    P.Channel = Channel;
    return P;
}

void SetPoints(const std::vector<TSlicePoint>& Points)
{
    SlicePointCount = static_cast<qint32>(Points.size());
    for (size_t K = 0; K < Points.size(); ++K)
        SlicePoints[K + 1] = Points[K];
    SlicePoints[Points.size() + 1] = Point(SampleDataLength, 0, 0, 0);
}

// Columns 1..W-2 of one image row range as a copy, for comparing renders.
QImage Columns(int First, int Last)
{
    return MainForm->WaveImage.copy(First, 1, Last - First + 1, MainForm->WaveView->height() - 2);
}

}  // namespace

TEST_F(WaveViewTest, WithoutDocumentShowsWorkSpaceInBlackFrameAndSizesImagesPastMultiplesOfFour)
{
    SetViewSize(203, 101);
    FileLoaded = false;
    Render();

    EXPECT_EQ(MainForm->WaveImage.size(), QSize(204, 104));
    EXPECT_EQ(MainForm->CleanWaveImage.size(), QSize(203, 101));
    const QRgb WorkSpace = plat::ToQColor(plat::clAppWorkSpace).rgb() & 0xFFFFFF;
    for (QPoint Inside : {QPoint(1, 1), QPoint(201, 99), QPoint(100, 50)})
        EXPECT_EQ(Pixel(Inside.x(), Inside.y()), WorkSpace);
    for (QPoint Edge : {QPoint(0, 0), QPoint(202, 100), QPoint(0, 50), QPoint(100, 0), QPoint(202, 50)})
        EXPECT_EQ(Pixel(Edge.x(), Edge.y()), 0u);
    // The screen holds exactly what was drawn, without any paint event.
    EXPECT_EQ(MainForm->WaveView->Canvas(), MainForm->WaveImage.copy(0, 0, 203, 101));

    SetViewSize(680, 40);
    Render();
    EXPECT_EQ(MainForm->WaveImage.size(), QSize(684, 44));
}

struct LaneCase {
    int Channels;
    quint8 Mode;
    bool UpperShaded;
    bool LowerShaded;
};

class WaveLaneTest : public WaveViewTest, public ::testing::WithParamInterface<LaneCase> {};

TEST_P(WaveLaneTest, SelectionShadesTheEditedLanes)
{
    const LaneCase Case = GetParam();
    LoadSound(Silence(4000), Case.Channels);
    SetViewSize(300, 120);
    MainForm->ChannelMode = Case.Mode;
    Select(2000, 6000);
    Render();

    const int Inside = ExpectedColumn(4000);
    const int Outside = 20;
    EXPECT_EQ(Pixel(Inside, 5), Colour(Case.UpperShaded ? SelectedBG : BG));
    EXPECT_EQ(Pixel(Inside, 114), Colour(Case.LowerShaded ? SelectedBG : BG));
    EXPECT_EQ(Pixel(Outside, 5), Colour(BG));
    EXPECT_EQ(Pixel(Outside, 114), Colour(BG));
    // The shading starts at the selection's column and stops before the end's column.
    EXPECT_EQ(Pixel(ExpectedColumn(2000) - 1, 5), Colour(BG));
    EXPECT_EQ(Pixel(ExpectedColumn(6000), 114), Colour(BG));
    // Centre lines: one for mono, one per lane for stereo (the lower one at 3 x LaneY + 1).
    const std::vector<int> Zero = Case.Channels == 1 ? std::vector<int>{60} : std::vector<int>{30, 91};
    for (int Z : Zero)
        EXPECT_EQ(Pixel(Outside, Z), Colour(Wave)) << Z;
    EXPECT_EQ(Pixel(Outside, 45), Colour(BG));
}

INSTANTIATE_TEST_SUITE_P(Lanes, WaveLaneTest,
                         ::testing::Values(LaneCase{1, 3, true, true}, LaneCase{1, 1, true, true},
                                           LaneCase{2, 3, true, true}, LaneCase{2, 1, true, false},
                                           LaneCase{2, 2, false, true}));

TEST_F(WaveViewTest, SelectionPlacedAgainstTheViewShadesTheRightColumns)
{
    LoadSound(Silence(4000), 1);
    SetViewSize(300, 120);
    struct Row {
        qint32 SelStart, SelEnd;
        bool Left, Middle, Right;  // shaded at columns 2, that of byte 3300, 297
    };
    const Row Rows[] = {
        {3000, 3600, false, true, false},  // inside
        {0, 8000, true, true, true},       // covers the view
        {0, 3600, true, true, false},      // starts before the view
        {3000, 8000, false, true, true},   // ends after it
        {6000, 7000, false, false, false}, // outside
        {4000, 4000, false, false, false}, // nothing selected
    };
    ViewStart = 2000;
    ViewEnd = 6000;
    ViewLength = 4000;
    const int Middle = ExpectedColumn(3300);
    for (const Row& R : Rows) {
        Select(R.SelStart, R.SelEnd);
        Render();
        EXPECT_EQ(Pixel(2, 5), Colour(R.Left ? SelectedBG : BG)) << R.SelStart << ".." << R.SelEnd;
        EXPECT_EQ(Pixel(Middle, 5), Colour(R.Middle ? SelectedBG : BG)) << R.SelStart << ".." << R.SelEnd;
        EXPECT_EQ(Pixel(297, 5), Colour(R.Right ? SelectedBG : BG)) << R.SelStart << ".." << R.SelEnd;
    }

    // The smaller edition never shades; the selection shows in the trace colour only.
    SetEdition(CorvaneEdition);
    Select(3000, 3600);
    Render();
    EXPECT_EQ(Pixel(Middle, 5), Colour(BG));
    EXPECT_EQ(Pixel(Middle, 60), Colour(SelectedWave));
    EXPECT_EQ(Pixel(20, 60), Colour(Wave));
}

TEST_F(WaveViewTest, SelectionOfOneStereoChannelColoursOnlyThatChannelsTrace)
{
    LoadSound(Silence(4000), 2);
    SetViewSize(300, 120);
    MainForm->ChannelMode = 2;
    Select(2000, 6000);
    Render();
    const int Inside = ExpectedColumn(4000);
    EXPECT_EQ(Pixel(Inside, 30), Colour(Wave));
    EXPECT_EQ(Pixel(Inside, 91), Colour(SelectedWave));
    EXPECT_EQ(Pixel(20, 91), Colour(Wave));
    EXPECT_EQ(Pixel(Inside, 5), Colour(BG));
}

// Render column of byte P for the samples: column 1 + u holds the bytes between the frame-rounded
// edges of u - 1 and u, u steps of ViewLength / (W - 2) (single precision) each.
static int RawColumnOf(qint64 P, int FrameBytes)
{
    const float Step = float(double(ViewLength) / (MainForm->WaveView->width() - 2));
    auto Edge = [&](int U) { return FrameBytes * (qint64(std::nearbyint(U * double(Step) + ViewStart)) / FrameBytes); };
    int U = 1;
    while (Edge(U) <= P)
        ++U;
    return 1 + U;
}

TEST_F(WaveViewTest, SpikeFromTheSamplesStandsInItsColumnAtItsHeight)
{
    std::vector<qint16> Samples = Silence(4000);
    Samples[1234] = 20000;
    Samples[3000] = -16000;
    LoadSound(Samples, 1);
    SetViewSize(300, 120);
    Render();
    ASSERT_LE(ViewLength / (128 * 2), 1000);  // drawn from the samples

    const double Scale = 118.0 / 65535;
    const int Top = 60 - int(std::nearbyint(20000 * Scale));
    const int Bottom = 60 - int(std::nearbyint(-16000 * Scale));
    const int Up = RawColumnOf(2 * 1234, 2);
    const int Down = RawColumnOf(2 * 3000, 2);
    EXPECT_EQ(RowsOf(Up, Colour(Wave)), Range(Top, 60));
    EXPECT_EQ(RowsOf(Down, Colour(Wave)), Range(60, Bottom));
    for (int X = 2; X < 298; ++X) {
        if (X != Up) {
            EXPECT_GT(RowsOf(X, Colour(Wave)).front(), Top) << X;
        }
    }
    EXPECT_EQ(RowsOf(Up - 5, Colour(Wave)), std::vector<int>{60});
}

TEST_F(WaveViewTest, StereoSpikeOfTheLeftChannelStandsInTheUpperLane)
{
    std::vector<qint16> Samples = Silence(2 * 2000);
    const int Frame = 700;
    Samples[2 * Frame] = 20000;
    LoadSound(Samples, 2);
    SetViewSize(300, 120);
    Render();

    const double Scale = 118.0 / (2 * 65535);
    const int Top = 30 - int(std::nearbyint(20000 * Scale));
    int Column = -1;
    for (int X = 2; X < 298; ++X) {
        const std::vector<int> Rows = RowsOf(X, Colour(Wave));
        if (!Rows.empty() && Rows.front() == Top)
            Column = X;
        // The right channel is silent: its lane keeps the flat trace.
        EXPECT_EQ(Pixel(X, 80), Colour(BG)) << X;
    }
    EXPECT_NEAR(Column, ExpectedColumn(4 * Frame), 1);
    std::vector<int> Upper = RowsOf(Column, Colour(Wave));
    Upper.pop_back();  // the lower lane's zero line
    EXPECT_EQ(Upper, Range(Top, 30));
}

TEST_F(WaveViewTest, SpikeFromThePeakCacheDecodesTheMaximumUnderANegativeMinimum)
{
    // A maximum whose height rounds down to a whole row only when decoded as (entry - min) / 65,536:
    // the entry's high half alone is one less under a negative minimum, a row lower.
    const double Scale = 118.0 / 65535;
    const auto Max = qint16(std::ceil(50 / Scale));
    ASSERT_EQ(int(Max * Scale), 50);
    ASSERT_EQ(int((Max - 1) * Scale), 49);
    std::vector<qint16> Samples = Silence(200000);
    Samples[100000] = Max;    // first sample of a pair: feeds the block's maximum
    Samples[100001] = -12000; // second: feeds its minimum
    LoadSound(Samples, 1);
    SetViewSize(300, 120);
    Render();
    ASSERT_GT(ViewLength / (128 * 2), 1000);  // drawn from the peak cache

    const int Top = 60 - 50;
    const int Bottom = 60 - int(-12000 * Scale);  // the line stops before it
    std::vector<int> Spikes;
    for (int X = 2; X < 298; ++X) {
        const std::vector<int> Rows = RowsOf(X, Colour(Wave));
        ASSERT_FALSE(Rows.empty()) << X;
        EXPECT_GE(Rows.front(), Top) << X;
        if (Rows.front() == Top) {
            EXPECT_EQ(Rows, Range(Top, Bottom - 1)) << X;
            Spikes.push_back(X);
        } else {
            EXPECT_EQ(Rows, std::vector<int>{60}) << X;  // silence: one pixel on the zero line
        }
    }
    ASSERT_FALSE(Spikes.empty());
    for (int X : Spikes)
        EXPECT_NEAR(X, ExpectedColumn(2 * 100000), 2);
}

TEST_F(WaveViewTest, MarkersLinesAndIconsStandAtTheirColumns)
{
    LoadSound(Silence(4000), 1);
    SetViewSize(300, 120);
    SensitivityThreshold = 1000;
    SetPoints({Point(2000, 5000, 1, 0), Point(4000, 500, 1, 1), Point(6000, 5000, 0, 0), Point(7000, 1000, 1, 0)});
    SetCursor(3000);
    Render();

    auto Marker = [](qint32 P) { return int(std::nearbyint(double(float(300.0 / 8000)) * P)); };
    const int IconTop = 120 - 16 + 1;
    const int Boundary = Marker(2000), Locked = Marker(4000), DisabledX = Marker(6000), Weak = Marker(7000);
    EXPECT_EQ(RowsOf(Boundary, Colour(Div)), Range(1, 118));
    EXPECT_EQ(RowsOf(Locked, Colour(Div)), Range(1, 118));
    EXPECT_TRUE(RowsOf(DisabledX, Colour(Div)).empty());
    EXPECT_TRUE(RowsOf(Weak, Colour(Div)).empty());
    EXPECT_EQ(MainForm->WaveImage.pixel(Boundary + 3, IconTop + 9), SegmentBoundaryIcon().pixel(3, 9));
    EXPECT_EQ(MainForm->WaveImage.pixel(Locked + 5, IconTop + 10), LockedPointIcon().pixel(5, 10));
    EXPECT_EQ(MainForm->WaveImage.pixel(DisabledX + 4, IconTop + 5), DisabledPointIcon().pixel(4, 5));
    EXPECT_EQ(Pixel(Weak + 4, IconTop + 5), Colour(BG));
    // The cursor line in the selected-background colour, full height.
    EXPECT_EQ(RowsOf(ExpectedColumn(3000), Colour(SelectedBG)), Range(1, 118));

    // Icons switched off leave the lines; boundaries on the view's edges get none.
    ShowPointIcons = ShowLockIcons = ShowEnableIcons = false;
    ViewStart = 2000;
    ViewEnd = 4000;
    ViewLength = 2000;
    Render();
    for (int X = 1; X < 299; ++X)
        EXPECT_TRUE(RowsOf(X, Colour(Div)).empty()) << X;
}

TEST_F(WaveViewTest, StereoMarkersKeepToTheirLanesAboveAndBelowTheDivider)
{
    LoadSound(Silence(2 * 2000), 2);
    SetViewSize(300, 120);
    SensitivityThreshold = 1000;
    SetPoints({Point(2000, 5000, 1, 0, 2), Point(4002, 5000, 1, 0, 1)});
    MainForm->ChannelMode = 1;
    SetCursor(6000);
    Render();

    auto Marker = [](qint32 P) { return int(std::nearbyint(double(float(300.0 / 8000)) * P)); };
    EXPECT_EQ(RowsOf(Marker(2000), Colour(Div)), Range(1, 59));
    EXPECT_EQ(RowsOf(Marker(4002), Colour(Div)), Range(61, 118));
    EXPECT_EQ(MainForm->WaveImage.pixel(Marker(2000) + 3, 60 - 16 + 1 + 9), SegmentBoundaryIcon().pixel(3, 9));
    for (int X = 1; X < 299; ++X)
        EXPECT_EQ(Pixel(X, 60), 0u) << X;  // the divider
    EXPECT_EQ(Pixel(299, 60), 0u);         // the frame
    EXPECT_EQ(RowsOf(ExpectedColumn(6000), Colour(SelectedBG)), Range(1, 59));
}

TEST_F(WaveViewTest, SegmentListTakesPointsAboveTheThresholdAndLockedOnes)
{
    LoadSound(Silence(4000), 1);
    SetViewSize(300, 120);
    SensitivityThreshold = 1000;
    struct Row {
        qint32 Level;
        quint8 Enabled, Locked;
        bool Boundary;
    };
    const Row Rows[] = {
        {1001, 1, 0, true},   // above the threshold, enabled
        {1000, 1, 0, false},  // at the threshold
        {1001, 0, 0, false},  // disabled
        {1001, 2, 0, false},  // enabled byte not 1
        {0, 0, 1, true},      // locked, whatever its level
        {1001, 0, 1, true},   // locked and disabled
        {5, 1, 0, false},     // weak
    };
    std::vector<TSlicePoint> Points;
    for (size_t K = 0; K < std::size(Rows); ++K)
        Points.push_back(Point(qint32(400 * (K + 1)), Rows[K].Level, Rows[K].Enabled, Rows[K].Locked, 0));
    SetPoints(Points);
    Render();

    std::vector<qint32> Expected;
    for (size_t K = 0; K < std::size(Rows); ++K) {
        if (Rows[K].Boundary)
            Expected.push_back(qint32(400 * (K + 1)));
        EXPECT_EQ(SlicePoints[K + 1].Channel, 1) << K;  // a channel byte of 0 becomes 1
    }
    ASSERT_EQ(SegmentListCount, Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
        EXPECT_EQ(SegmentList[I + 1].Position, Expected[I]);
        EXPECT_EQ(SegmentList[I + 1].Channel, 1);
    }
    EXPECT_EQ(SegmentList[0].Position, 0);
    EXPECT_EQ(SegmentList[Expected.size() + 1].Position, SampleDataLength);
    EXPECT_EQ(SegmentList[Expected.size() + 1].Channel, 1);
    EXPECT_FALSE(PointsChanged);
}

// A selection sort from the top: of equal greatest positions the highest index goes up first.
TEST(SortPointsTest, OrdersByUnsignedPosition)
{
    const std::vector<std::pair<qint32, qint32>> Before = {{30, 1}, {10, 2}, {0, 3}, {-1, 4}, {10, 5}, {20, 6}};
    SlicePointCount = qint32(Before.size());
    for (size_t K = 0; K < Before.size(); ++K)
        SlicePoints[K + 1] = Point(Before[K].first, Before[K].second, 1, 0);
    SortPoints();
    const std::vector<std::pair<qint32, qint32>> After = {{0, 3}, {10, 5}, {10, 2}, {20, 6}, {30, 1}, {-1, 4}};
    for (size_t K = 0; K < After.size(); ++K) {
        EXPECT_EQ(SlicePoints[K + 1].Position, After[K].first) << K;
        EXPECT_EQ(SlicePoints[K + 1].Level, After[K].second) << K;
    }
    ResetDocumentState();
}

class ColumnRenderTest : public WaveViewTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ColumnRenderTest, DragRendersOnlyItsColumnsAsTheFullRenderDrawsThem)
{
    std::vector<qint16> Samples(GetParam());
    for (size_t I = 0; I < Samples.size(); ++I)
        Samples[I] = qint16((I * 37) % 30000 - 15000 + ((I / 500) % 2) * 8000);
    LoadSound(Samples, 1);
    SetViewSize(300, 120);
    const qint32 Length = SampleDataLength;
    Select(Length / 10, Length / 5);
    Render();
    const QImage Before = MainForm->WaveImage.copy();
    const QImage CleanBefore = MainForm->CleanWaveImage.copy();

    // A drag moves the selection's end: only columns X1..X2 are drawn again.
    const int X1 = 100, X2 = 180;
    MainForm->DragMode = 1;
    Select(Length / 10, Length / 2);
    WaveNeedsRedraw = true;
    MainForm->PaintWaveColumns(X1, X2);
    const QImage Dragged = MainForm->WaveImage.copy();
    EXPECT_EQ(MainForm->CleanWaveImage, CleanBefore);  // kept for the drag code
    EXPECT_EQ(Dragged.copy(2, 1, X1 - 4, 118), Before.copy(2, 1, X1 - 4, 118));
    EXPECT_EQ(Dragged.copy(X2 + 2, 1, 290 - X2, 118), Before.copy(X2 + 2, 1, 290 - X2, 118));

    MainForm->DragMode = 0;
    Render();
    EXPECT_EQ(Dragged.copy(X1 + 1, 1, X2 - X1 - 2, 118), Columns(X1 + 1, X2 - 2));
    EXPECT_NE(Dragged, Before);
}

INSTANTIATE_TEST_SUITE_P(Sources, ColumnRenderTest, ::testing::Values(size_t(4000), size_t(200000)));

TEST_F(WaveViewTest, WhileBusyTheViewKeepsItsImageAndLeavesThePointsAlone)
{
    LoadSound(Silence(4000), 1);
    SetViewSize(300, 120);
    SensitivityThreshold = 1000;
    SetPoints({Point(2000, 5000, 1, 0)});
    Render();
    // Inside the frame, which every paint draws again.
    const QImage Shown = Columns(1, 298);
    ASSERT_EQ(SegmentListCount, 1u);

    MainForm->Busy = true;
    std::vector<qint16> Loud(4000, 20000);
    SampleStore->Seek(0, plat::soFromBeginning);
    SampleStore->Write(Loud.data(), 8000);
    SetPoints({Point(1000, 5000, 1, 0), Point(3000, 5000, 1, 0)});
    Render();
    EXPECT_EQ(Columns(1, 298), Shown);
    EXPECT_EQ(SegmentListCount, 1u);
    EXPECT_TRUE(WaveNeedsRedraw);

    MainForm->Busy = false;
    ScanRunning = true;
    MainForm->WaveViewPaint();
    EXPECT_EQ(Columns(1, 298), Shown);
    ScanRunning = false;
    MainForm->WaveViewPaint();
    EXPECT_EQ(SegmentListCount, 2u);
    EXPECT_NE(Columns(1, 298), Shown);
}

TEST_F(WaveViewTest, FullPointArrayIsReportedOnceAfterThePaint)
{
    LoadSound(Silence(20000), 1);
    SetViewSize(300, 120);
    std::vector<TSlicePoint> Points;
    for (qint32 K = 1; K <= MaxSlicePoints; ++K)
        Points.push_back(Point(4 * K, 0, 1, 0));
    SetPoints(Points);

    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("Found points may exceed 8192;\r\nTry cutting the file into smaller pieces!"),
                 plat::mtWarning, plat::mbOK, plat::mrOk);
    Render();
    EXPECT_TRUE(Boxes.Shown().isEmpty());  // not from inside the paint
    ProcessEvents();
    Render();
    ProcessEvents();
    EXPECT_EQ(Boxes.Shown().size(), 1);

    // One point fewer gives none; filling the array again warns again.
    SlicePointCount = MaxSlicePoints - 1;
    Render();
    ProcessEvents();
    EXPECT_EQ(Boxes.Shown().size(), 1);
    SlicePointCount = MaxSlicePoints;
    Boxes.Expect(QStringLiteral("Found points may exceed 8192;\r\nTry cutting the file into smaller pieces!"),
                 plat::mrOk);
    Render();
    ProcessEvents();
    EXPECT_EQ(Boxes.Shown().size(), 2);
}

TEST(WaveBoxTest, RepaintsOnceThroughItsHandlerAndNeverNests)
{
    TWaveBox Box;
    Box.resize(40, 30);
    ProcessEvents();
    int Paints = 0;
    Box.OnPaint = [&] {
        ++Paints;
        Box.PaintGuarded();  // a nested paint returns at once
        Box.Canvas().fill(Qt::red);
    };
    Box.RequestRepaint();
    Box.RequestRepaint();
    EXPECT_TRUE(Box.RepaintPending());
    ProcessEvents();
    EXPECT_EQ(Paints, 1);
    EXPECT_FALSE(Box.RepaintPending());
    EXPECT_EQ(Box.grab().toImage().pixel(5, 5) & 0xFFFFFF, 0xFF0000u);

    Box.OnPaint = [] { throw std::runtime_error("paint failed"); };
    EXPECT_THROW(Box.PaintGuarded(), std::runtime_error);
    EXPECT_FALSE(Box.Painting);
}

TEST_F(WaveViewTest, ShownWindowLaysOutTheViewAndDrawsTheSoundOnItsOwn)
{
    MainForm->show();
    ASSERT_TRUE(WaitUntil([] { return MainForm->isVisible(); }));
    std::vector<qint16> Samples(2 * 22050);
    for (size_t F = 0; F < Samples.size() / 2; ++F)
        Samples[2 * F] = qint16(20000 * std::sin(F * 0.05));  // left only
    LoadSound(Samples, 2);
    MainForm->RequestRepaint();
    ASSERT_TRUE(WaitUntil([] { return !WaveNeedsRedraw; }));

    // The view fills the image panel but for its margins, and the screen shows what was rendered.
    EXPECT_EQ(ViewW(), MainForm->epImagePanel1->width() - 4);
    ASSERT_GT(ViewH(), 40);
    const QImage Screen = MainForm->WaveView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Screen, MainForm->WaveImage.copy(0, 0, ViewW(), ViewH()));
    int Upper = 0, Lower = 0;
    for (int X = 2; X < ViewW() - 2; ++X) {
        Upper += int(RowsOf(X, Colour(Wave)).size());
        Lower += Pixel(X, ViewH() * 3 / 4 - 8) == Colour(Wave) ? 1 : 0;
    }
    EXPECT_GT(Upper, 4 * ViewW());  // the left channel's trace fills its lane
    EXPECT_EQ(Lower, 0);            // the silent right channel keeps to its zero line
}
