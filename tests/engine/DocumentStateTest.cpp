/*
 * Tests the document-state routines: position text, zero padding, loop-point and segment counts
 * over the global segment list, slice-point insert and remove with their end entry, and the undo
 * snapshot. Every fixture resets the shared global state before and after each test and deletes
 * the undo store, so one test's lists, counts and store never reach the next. The fake window
 * keeps each caption and undo-item call in a field that the tests read back.
 */
#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"

#include <gtest/gtest.h>

#include <QString>

#include <initializer_list>
#include <memory>

namespace {

// Stands in for the document window, storing each value it is handed instead of drawing anything.
class FakeDocumentWindow : public THeadlessDocumentWindow {
public:
    bool CaptionModified() override { return Modified; }
    void SetCaptionModified(bool Value) override { Modified = Value; }
    void EnableUndoItem(bool Enabled) override { UndoEnabled = Enabled; }
    void SetUndoItemCaption(const QString& Caption) override { UndoCaption = Caption; }

    bool Modified = false;
    bool UndoEnabled = false;
    // Starts at "&Redo" so a test can see whether SetupUndoData switched the caption to "&Undo".
    QString UndoCaption = QStringLiteral("&Redo");
};

class DocumentStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDocumentState(); }
    void TearDown() override
    {
        // Freed while the global pointer still names the store; deleting null does nothing when a
        // test made no store.
        delete UndoStore;
        ResetDocumentState();
    }
};

// ---- FormatPosition -------------------------------------------------------------------------------

struct PositionCase {
    qint64 Bytes;
    // Unit code: the table uses 1 for seconds, 2 for frames, 8 for
    // hours:minutes:seconds:milliseconds, and any other code, such as 3 or 4, for raw bytes.
    int Units;
    int Bits;
    quint32 Rate;
    int Channels;
    const char* Expected;
};

class FormatPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(FormatPositionTest, RendersTheUnits)
{
    const PositionCase& Case = GetParam();
    // Text starts non-empty, so a match proves FormatPosition replaces the text rather than
    // appending to it.
    QString Text = QStringLiteral("unchanged");
    FormatPosition(Case.Bytes, Case.Units, Case.Bits, Text, Case.Rate, Case.Channels);
    EXPECT_EQ(Text.toStdString(), Case.Expected);
}

// Frames are bytes / (Bits / 8 * Channels), and time is frames / Rate. For example, 264600 bytes
// of 16-bit stereo is 66150 frames, or 1.5 s at 44100. One mono byte is half a frame, about
// 0.0000113 s, giving "0.00001", so seconds are not cut to whole frames. 88203 bytes gives
// 22050.75 frames, shown as 22050. 19992 bytes at 10000 is 999.6 ms, which rounds up to 1000 and
// carries. 19988 is 999.4 ms and stays 999.
INSTANTIATE_TEST_SUITE_P(Table, FormatPositionTest, ::testing::Values(
    // seconds, 5 decimals
    PositionCase{88200, 1, 16, 44100, 1, "1.00000"},
    PositionCase{264600, 1, 16, 44100, 2, "1.50000"},
    PositionCase{1, 1, 16, 44100, 1, "0.00001"},
    // frames
    PositionCase{88200, 2, 16, 44100, 2, "22050"},
    PositionCase{88203, 2, 16, 44100, 2, "22050"},
    // hh:mm:ss:mmm
    PositionCase{2014, 8, 16, 1000, 1, "00:00:01:007"},
    PositionCase{32224, 8, 16, 8000, 2, "00:00:01:007"},
    PositionCase{7447000, 8, 16, 1000, 1, "01:02:03:500"},
    PositionCase{0, 8, 16, 44100, 2, "00:00:00:000"},
    // 999.6 ms rounds to a whole second, carried into the seconds, minutes and hours
    PositionCase{19992, 8, 16, 10000, 1, "00:00:01:000"},
    PositionCase{1199992, 8, 16, 10000, 1, "00:01:00:000"},
    PositionCase{143999992, 8, 16, 10000, 1, "02:00:00:000"},
    PositionCase{19988, 8, 16, 10000, 1, "00:00:00:999"},
    // bytes, and every other unit code
    PositionCase{12345, 4, 16, 44100, 2, "12345"},
    PositionCase{12345, 3, 16, 44100, 2, "12345"},
    // no rate or no frame size: zero, not a division fault
    PositionCase{5000, 1, 16, 0, 1, "0.00000"},
    PositionCase{5000, 8, 16, 0, 2, "00:00:00:000"},
    PositionCase{5000, 2, 16, 44100, 0, "0"}));

// Numbers shorter than Width get leading zeros, and longer ones stay whole: 1234 at width 2 stays
// "1234". Width 0 leaves the number as it is.
TEST(ZeroPadIntTest, PadsToWidthAndNeverCuts)
{
    struct Row {
        qint64 Number;
        int Width;
        const char* Expected;
    };
    for (const Row& Case : {Row{7, 3, "007"}, Row{0, 2, "00"}, Row{59, 2, "59"}, Row{1234, 2, "1234"}, Row{5, 0, "5"}}) {
        QString Text;
        ZeroPadInt(Case.Number, Case.Width, Text);
        EXPECT_EQ(Text.toStdString(), Case.Expected) << Case.Number << " width " << Case.Width;
    }
}

// ---- segment list counts --------------------------------------------------------------------------

// Fills SegmentList with the given (position, channel) boundaries and an end entry at EndPosition.
void SetSegments(std::initializer_list<std::pair<qint32, quint8>> Boundaries, qint32 EndPosition)
{
    // Clears the whole array so no entry from an earlier call lies beyond the new end entry.
    SegmentList = {};
    qint32 Index = 1;
    for (const auto& [Position, Channel] : Boundaries) {
        // Boundaries fill entries from 1 upward, and entry 0 stays zero as the start entry.
        SegmentList[Index].Position = Position;
        SegmentList[Index].Channel = Channel;
        ++Index;
    }
    // The count excludes the end entry, which sits at index count + 1.
    SegmentListCount = static_cast<quint32>(Boundaries.size());
    SegmentList[Index].Position = EndPosition;
}

TEST_F(DocumentStateTest, CountLoopPointsCountsEntriesStrictlyBetweenTheLocators)
{
    SetSegments({{100, 1}, {200, 1}, {300, 1}, {400, 1}}, 1000);
    struct Row {
        quint32 Start, End;
        qint32 Expected;
    };
    // Only entries strictly inside the locators count. 100..400 finds 200 and 300 but not the
    // points on the locators, 99..401 finds all four, and 200..200 finds none.
    for (const Row& Case : {Row{150, 350, 2}, Row{100, 400, 2}, Row{99, 401, 4}, Row{0, 1000, 4}, Row{120, 190, 0},
             Row{410, 1000, 0}, Row{200, 200, 0}}) {
        LoopStart = Case.Start;
        LoopEnd = Case.End;
        EXPECT_EQ(CountLoopPoints(), Case.Expected) << Case.Start << ".." << Case.End;
    }

    // Entries 1 to 4 still hold 100 to 400, inside 0..1000. With the count at zero none of them is
    // counted, so the scan goes only as far as the count.
    SegmentListCount = 0;
    LoopStart = 0;
    LoopEnd = 1000;
    EXPECT_EQ(CountLoopPoints(), 0) << "the end entry is no boundary";
}

TEST_F(DocumentStateTest, CountSegmentsOfAMonoSound)
{
    SetSegments({{100, 1}, {200, 1}, {300, 1}}, 400);
    // Three boundaries split 0..400 into four segments. Starting at 150 leaves 150..200, 200..300
    // and 300..400, which is three. Ending at 250 also leaves three.
    EXPECT_EQ(CountSegments(1, 1, 0, false, 400), 4);
    EXPECT_EQ(CountSegments(1, 1, 150, false, 400), 3);
    EXPECT_EQ(CountSegments(1, 1, 0, false, 250), 3);
    // Entry 4 is the end entry after three boundaries; counting marks it with channel 1 for a mono
    // sound.
    EXPECT_EQ(SegmentList[4].Channel, 1);

    SetSegments({}, 400);
    // With no boundaries the whole range is a single segment.
    EXPECT_EQ(CountSegments(1, 1, 0, false, 400), 1);
}

TEST_F(DocumentStateTest, CountSegmentsOfAStereoSoundLooksAtTheOtherChannelByteUnlessLinked)
{
    // Left points (channel byte 2) at frame starts, right points (1) two bytes later.
    SetSegments({{100, 2}, {202, 1}, {300, 2}, {402, 1}}, 800);
    EXPECT_EQ(CountSegments(2, 1, 0, false, 800), 3);
    // Entry 5 is the end entry after four boundaries. Unlinked, it takes the channel count 2.
    EXPECT_EQ(SegmentList[5].Channel, 2) << "end entry marked with the channel count";
    EXPECT_EQ(CountSegments(2, 2, 0, false, 800), 2);

    SetSegments({{100, 1}, {200, 1}, {300, 1}}, 800);
    EXPECT_EQ(CountSegments(2, 1, 0, true, 800), 4);
    EXPECT_EQ(SegmentList[4].Channel, 1) << "end entry marked 1 when linked";
}

// Fills every slot with a point, then sets a count far past the array, to check that both counters
// stay inside the array.
TEST_F(DocumentStateTest, CountSegmentsStaysInsideAFullListWhateverTheRange)
{
    SegmentList = {};
    for (qint32 i = 1; i <= MaxSlicePoints; ++i) {
        SegmentList[i].Position = i * 2;
        SegmentList[i].Channel = 1;
    }
    // The end entry takes the slot after the last point, index MaxSlicePoints + 1.
    SegmentList[MaxSlicePoints + 1].Position = (MaxSlicePoints + 1) * 2;
    SegmentListCount = MaxSlicePoints;
    EXPECT_EQ(CountSegments(1, 1, 0, false, 0x7FFFFFFF), MaxSlicePoints + 1);

    SegmentListCount = 100000;  // a count beyond the array is held to it
    // The loop range left by the reset holds no entry, so the clamped scan finds 0.
    EXPECT_EQ(CountLoopPoints(), 0);
    LoopEnd = 0xFFFFFFFF;
    // Every position lies between 0 and 0xFFFFFFFF, so all MaxSlicePoints entries count, and the
    // count of 100000 was held to the array.
    EXPECT_EQ(CountLoopPoints(), MaxSlicePoints);
    EXPECT_EQ(CountSegments(1, 1, 0, false, 0x7FFFFFFF), MaxSlicePoints + 1);
}

// ---- slice-point array ----------------------------------------------------------------------------

TSlicePoint Point(qint32 Position, quint8 Channel = 1)
{
    // Builds an enabled point, so the tests only need a position and a channel.
    TSlicePoint P;
    P.Position = Position;
    P.Channel = Channel;
    P.Enabled = 1;
    return P;
}

TEST_F(DocumentStateTest, InsertAndRemoveShiftTheEndEntryWithThePoints)
{
    SampleDataLength = 4000;
    // With no points, entry 0 is the start and entry 1 the end entry, at the sound length.
    SlicePoints[1].Position = SampleDataLength;  // no points: start entry and end entry only

    ASSERT_TRUE(InsertSlicePoint(SlicePoints, SlicePointCount, 1, Point(1000)));
    ASSERT_TRUE(InsertSlicePoint(SlicePoints, SlicePointCount, 2, Point(3000)));
    // Inserting at index 2 moves 3000 and the end entry up one slot, giving 0, 1000, 2000, 3000,
    // 4000.
    ASSERT_TRUE(InsertSlicePoint(SlicePoints, SlicePointCount, 2, Point(2000)));
    EXPECT_EQ(SlicePointCount, 3);
    for (qint32 i = 0; i <= 4; ++i)
        EXPECT_EQ(SlicePoints[i].Position, (std::array<qint32, 5>{0, 1000, 2000, 3000, 4000})[i]) << i;

    // Removing index 1 moves every later entry, the end entry too, down one slot.
    ASSERT_TRUE(RemoveSlicePoint(SlicePoints, SlicePointCount, 1));
    EXPECT_EQ(SlicePointCount, 2);
    EXPECT_EQ(SlicePoints[1].Position, 2000);
    EXPECT_EQ(SlicePoints[3].Position, 4000);
    EXPECT_EQ(SlicePoints[4].Position, 0) << "the slot the end entry left is cleared";

    // Out of range: nothing changes.
    EXPECT_FALSE(InsertSlicePoint(SlicePoints, SlicePointCount, 0, Point(5)));
    // With two points the valid insert indexes are 1 to 3, so 0 and 4 are refused.
    EXPECT_FALSE(InsertSlicePoint(SlicePoints, SlicePointCount, 4, Point(5)));
    EXPECT_FALSE(RemoveSlicePoint(SlicePoints, SlicePointCount, 0));
    // Index 3 is the end entry, and entry 0 is the start, so neither can be removed.
    EXPECT_FALSE(RemoveSlicePoint(SlicePoints, SlicePointCount, 3));
    EXPECT_EQ(SlicePointCount, 2);
    EXPECT_EQ(SlicePoints[3].Position, 4000);
}

TEST_F(DocumentStateTest, The8191stPointStillLeavesRoomForTheEndEntryAndAFurtherOneIsRefused)
{
    // Points at 2, 4, ..., 2 * MaxSlicePoints all lie before an end entry at this length.
    SampleDataLength = 2 * (MaxSlicePoints + 1);
    SlicePoints[1].Position = SampleDataLength;
    for (qint32 i = 1; i <= MaxSlicePoints; ++i)
        ASSERT_TRUE(InsertSlicePoint(SlicePoints, SlicePointCount, i, Point(i * 2))) << i;
    EXPECT_EQ(SlicePointCount, MaxSlicePoints);
    EXPECT_EQ(SlicePoints[MaxSlicePoints].Position, MaxSlicePoints * 2);
    // A full list keeps the end entry in the last slot of the array.
    EXPECT_EQ(SlicePoints[SlicePointEntries - 1].Position, SampleDataLength);

    // Once full, an insert is refused at the front and just before the end entry, and no entry
    // moves.
    EXPECT_FALSE(InsertSlicePoint(SlicePoints, SlicePointCount, 1, Point(1)));
    EXPECT_FALSE(InsertSlicePoint(SlicePoints, SlicePointCount, MaxSlicePoints + 1, Point(SampleDataLength - 1)));
    EXPECT_EQ(SlicePointCount, MaxSlicePoints);
    EXPECT_EQ(SlicePoints[1].Position, 2);
    EXPECT_EQ(SlicePoints[SlicePointEntries - 1].Position, SampleDataLength);

    // Removing the last point moves the end entry down into its slot.
    ASSERT_TRUE(RemoveSlicePoint(SlicePoints, SlicePointCount, MaxSlicePoints));
    EXPECT_EQ(SlicePoints[MaxSlicePoints].Position, SampleDataLength);
}

// ---- undo snapshot --------------------------------------------------------------------------------

class SetupUndoDataTest : public DocumentStateTest {
protected:
    void SetUp() override
    {
        DocumentStateTest::SetUp();
        Window = std::make_unique<FakeDocumentWindow>();
        // The store starts with 18 bytes and the range ends at 18, so a test can tell whether
        // SetupUndoData emptied it.
        UndoStore = new TFileAndMemoryStream(true, 0, QString());
        UndoStore->WriteBuffer("previous undo data", 18);
        UndoRangeEnd = 18;

        SampleRate = 22050;
        LoopStart = 400;
        LoopEnd = 800;
        Window->ChannelMode = 2;
        // Four selection boundaries with the second one selected, so the copied list and its flag
        // can both be checked.
        Window->SelectionList = {TSelectionBoundary{0}, TSelectionBoundary{400}, TSelectionBoundary{800},
            TSelectionBoundary{1000}};
        Window->SelectionList[1].Selected = 1;
        // One point on channel 2 at 600, with the end entry at 1000.
        SlicePoints[1] = Point(600, 2);
        SlicePoints[2].Position = 1000;
        SlicePointCount = 1;
    }
    void TearDown() override
    {
        Window.reset();
        DocumentStateTest::TearDown();
    }

    std::unique_ptr<FakeDocumentWindow> Window;
};

TEST_F(SetupUndoDataTest, TakesTheWholeSnapshot)
{
    // Checks that creating the fake window made it the document window SetupUndoData reports to.
    ASSERT_EQ(DocWindow, Window.get());
    Window->Modified = true;
    // Asks for every part of the snapshot: the selection, the range, the channel format and the
    // unmodified flag.
    SetupUndoData({.Kind = 10, .SaveSelection = true, .Start = 400, .LengthOrEnd = 400, .Channels = 2,
        .Linked = true, .RecordUnmodified = true});

    EXPECT_EQ(Window->UndoChannelMode, 2);
    EXPECT_EQ(UndoKind, 10);
    ASSERT_EQ(Window->SavedSelectionList.size(), 4u);
    EXPECT_EQ(Window->SavedSelectionList[2].Position, 800u);
    EXPECT_EQ(Window->SavedSelectionList[1].Selected, 1);
    EXPECT_EQ(Window->UndoCaption, QStringLiteral("&Undo"));
    // The caption was modified, so recording the unmodified state stores false.
    EXPECT_FALSE(WasUnmodified);
    EXPECT_EQ(UndoChannelCount, 2);
    EXPECT_TRUE(UndoLinkedChannels);
    EXPECT_EQ(UndoStore->GetSize(), 0) << "old undo data emptied";
    EXPECT_EQ(UndoRangeStart, 400u);
    EXPECT_EQ(UndoRangeEnd, 400u);
    EXPECT_EQ(UndoSampleRate, 22050);
    EXPECT_EQ(UndoPointCount, 1);
    EXPECT_EQ(UndoPoints[1].Position, 600);
    EXPECT_EQ(UndoPoints[1].Channel, 2);
    // The snapshot includes the end entry after the single point.
    EXPECT_EQ(UndoPoints[2].Position, 1000);
    EXPECT_TRUE(Window->UndoEnabled);
    EXPECT_EQ(UndoLoopStart, 400u);
    EXPECT_EQ(UndoLoopEnd, 800u);
    // The edit's scratch stream is the undo store itself.
    EXPECT_EQ(EditScratchStream, UndoStore);
}

TEST_F(SetupUndoDataTest, LeavesSelectionCaptionAndEmptyRangeAloneWhenNotAsked)
{
    UndoRangeEnd = 0;
    WasUnmodified = true;
    Window->Modified = true;
    // No SaveSelection and no RecordUnmodified, with an empty range.
    SetupUndoData({.Kind = 14, .Start = 0, .LengthOrEnd = 0, .Channels = 1});

    EXPECT_TRUE(Window->SavedSelectionList.empty());
    EXPECT_EQ(Window->UndoCaption, QStringLiteral("&Redo"));
    EXPECT_TRUE(WasUnmodified);
    // A zero-length range records no sound, so the 18 old bytes remain.
    EXPECT_EQ(UndoStore->GetSize(), 18) << "no undo data recorded, so the store is not touched";
    EXPECT_EQ(UndoKind, 14);
    EXPECT_EQ(UndoRangeEnd, 0u);
    // The undo item is enabled even when nothing was recorded.
    EXPECT_TRUE(Window->UndoEnabled);

    // An unmodified caption is remembered as such.
    WasUnmodified = false;
    Window->Modified = false;
    // Only the RecordUnmodified flag is set, and the caption is now unmodified.
    SetupUndoData({.Kind = 1, .LengthOrEnd = 10, .RecordUnmodified = true});
    EXPECT_TRUE(WasUnmodified);
}

}  // namespace
