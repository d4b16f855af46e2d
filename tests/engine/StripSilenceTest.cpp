// Strip silence on generated sounds: which runs go, what remains, where the points go, the limits of
// the run list and the point array, and the scratch store's release.

#include "engine/StripSilence.h"
#include "platform/files/Files.h"
#include "tests/engine/ProcessFixture.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <algorithm>

namespace {

using StripSilenceTest = ProcessDocumentTest;

// Level the tests give the worker as StripThreshold; Compose writes exactly this value for
// AtThreshold frames.
constexpr qint32 SilenceThreshold = 100;

// Silent frames are 0, AtThreshold frames are exactly the threshold, and Loud frames lie well
// above it.
enum TKind { Silent, Loud, AtThreshold };
struct TStretch {
    qint32 Frames;
    TKind Kind;
};

// The frames of Layout in order: silent frames are 0, frames at the threshold have the level 100, loud
// frames count up from 200 (left) and down from -200 (right) so that every kept frame is recognisable.
std::vector<qint16> Compose(const std::vector<TStretch>& Layout, int Channels)
{
    std::vector<qint16> Samples;
    qint32 Frame = 0;
    for (const TStretch& Stretch : Layout)
        for (qint32 i = 0; i < Stretch.Frames; ++i, ++Frame) {
            // The loud value depends on the frame's index in the whole layout, not in its stretch,
            // so kept frames can be matched by position. The maximum, 200 + 29999, stays inside
            // qint16.
            const qint16 Value = Stretch.Kind == Silent        ? 0
                                 : Stretch.Kind == AtThreshold ? SilenceThreshold
                                                               : qint16(200 + Frame % 30000);
            Samples.push_back(Value);
            // The right channel is the negated left, so a silent frame is 0 in both channels.
            if (Channels == 2)
                Samples.push_back(qint16(-Value));
        }
    return Samples;
}

// The samples of Layout without the stretches numbered in Removed.
std::vector<qint16> Without(const std::vector<TStretch>& Layout, const std::vector<int>& Removed, int Channels)
{
    // Offsets below are in samples, so each stretch spans Frames × Channels entries of All.
    const std::vector<qint16> All = Compose(Layout, Channels);
    std::vector<qint16> Kept;
    size_t First = 0;
    for (size_t i = 0; i < Layout.size(); ++i) {
        const size_t Count = size_t(Layout[i].Frames) * Channels;
        // Removed holds indices into Layout; a stretch that is not listed is copied in order.
        if (std::find(Removed.begin(), Removed.end(), int(i)) == Removed.end())
            Kept.insert(Kept.end(), All.begin() + First, All.begin() + First + Count);
        First += Count;
    }
    return Kept;
}

// The points of entries 1..SlicePointCount as (position, channel) pairs.
std::vector<std::pair<qint32, int>> Points()
{
    std::vector<std::pair<qint32, int>> Found;
    // Entries 0 and SlicePointCount + 1 are skipped; the test checks them separately as the bounds
    // of the list.
    for (qint32 i = 1; i <= SlicePointCount; ++i)
        Found.emplace_back(SlicePoints[i].Position, SlicePoints[i].Channel);
    return Found;
}

// A file-backed "CVRND" scratch store in the test's temporary folder.
std::unique_ptr<TFileAndMemoryStream> FileScratch()
{
    // The name comes from GetTempFileName in TestDir()/tmp, so the test can check afterwards
    // whether the file still exists.
    const QString Name = plat::GetTempFileName(TestDir() + QStringLiteral("/tmp"), QStringLiteral("CVRND"));
    return std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, Name);
}

TEST_F(StripSilenceTest, RemovesTheRunsAndSetsPointsWhereItCut)
{
    // Each row lists the Layout indices the worker should drop and the byte positions and channels
    // of the points it should add.
    struct Case {
        const char* Name;
        int Channels;
        bool Linked;
        std::vector<TStretch> Layout;
        qint32 Gap;
        qint32 RangeFirstFrame;
        qint32 RangeEndFrame;  // 0: the end of the sound
        std::vector<int> Removed;
        std::vector<std::pair<qint32, int>> Points;
    } Cases[] = {
        {"mono: 60 leading frames go, a pause shorter than the gap stays, a longer one goes", 1, false,
         {{60, Silent}, {500, Loud}, {1000, Silent}, {500, Loud}, {3000, Silent}, {500, Loud}}, 2000, 0, 0,
         {0, 4}, {{4000, 1}}},
        {"stereo, separate channels: every run needs twice the frames, points in pairs", 2, false,
         {{120, Silent}, {500, Loud}, {3000, Silent}, {500, Loud}, {5000, Silent}, {500, Loud}}, 2000, 0, 0,
         {0, 4}, {{16000, 2}, {16002, 1}}},
        {"stereo, linked channels: 60 leading frames stay, one point per run", 2, true,
         {{60, Silent}, {500, Loud}, {200, Silent}, {500, Loud}}, 10, 0, 0, {2}, {{2240, 1}}},
        {"a range inside the sound: what follows moves down", 1, false,
         {{300, Loud}, {200, Loud}, {200, Silent}, {200, Loud}, {300, Loud}}, 10, 300, 900, {2}, {{1000, 1}}},
        {"trailing silence: no point at the new end", 1, false, {{500, Loud}, {100, Silent}}, 10, 0, 0, {1}, {}},
        {"a frame at the threshold restarts the count but does not end a run", 1, false,
         {{40, Silent}, {1, AtThreshold}, {40, Silent}, {500, Loud},
          {60, Silent}, {1, AtThreshold}, {10, Silent}, {500, Loud}},
         10, 0, 0, {4, 5, 6}, {{1162, 1}}},
    };
    // Worked example, the first row: 60 + 500 + 1000 + 500 + 3000 + 500 frames. Stretches 0 and 4
    // go, leaving 2000 frames. The one point sits at 2000 × 2 = 4000, where the 3000-frame run was
    // cut. The cut at 0 gets no point.
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        const std::vector<qint16> In = Compose(Row.Layout, Row.Channels);
        LoadSamples(In, Row.Channels);
        // LoadSamples links every stereo load, so the row's own setting must be applied after it.
        LinkedChannels = Row.Linked;
        const qint32 FrameBytes = 2 * Row.Channels;
        const qint32 Start = Row.RangeFirstFrame * FrameBytes;
        // For the range row, Start = 300 × 2 = 600 and End = 900 × 2 = 1800. Removing the 200
        // silent frames takes away 400 bytes, so LastEditPos is 1400 and UndoInsertLength is 800.
        const qint32 End = Row.RangeEndFrame ? Row.RangeEndFrame * FrameBytes : SampleDataLength;
        SetRange(Start, End);
        SlicePointCount = 0;

        Silence Worker;
        Worker.StripThreshold = SilenceThreshold;
        Worker.StripRunGap = Row.Gap;
        ASSERT_EQ(Run(Worker), TProcessOutcome::Done);

        const std::vector<qint16> Expected = Without(Row.Layout, Row.Removed, Row.Channels);
        // Removed is in bytes. For the first row, 5560 − 2000 samples give 7120.
        const qint32 Removed = qint32(In.size() - Expected.size()) * 2;
        EXPECT_EQ(SampleDataLength, qint32(2 * Expected.size()));
        EXPECT_EQ(Store->GetSize(), SampleDataLength);
        EXPECT_EQ(Sound(), Expected);
        EXPECT_EQ(Window->LastEditPos, End - Removed);
        EXPECT_EQ(Window->UndoInsertLength, End - Removed - Start);
        // The scratch store holds the range's bytes as they were before the cut, not the result.
        EXPECT_EQ(ScratchSamples(End - Start), Slice(In, Start / 2, (End - Start) / 2));
        EXPECT_EQ(Points(), Row.Points);
        for (qint32 i = 1; i <= SlicePointCount; ++i) {
            // New points get level 32640 and are enabled and locked. The KeepOld test shows old
            // points keeping their own values.
            EXPECT_EQ(SlicePoints[i].Level, 32640);
            EXPECT_TRUE(SlicePoints[i].Enabled && SlicePoints[i].Locked);
        }
        EXPECT_EQ(SlicePoints[0].Channel, 1);
        // The entry after the last point marks the new end of the sound.
        EXPECT_EQ(SlicePoints[SlicePointCount + 1].Position, SampleDataLength);
        EXPECT_EQ(SlicePoints[SlicePointCount + 1].Channel, 1);
        EXPECT_FALSE(ScanPending);
        EXPECT_EQ(ProcessProgress.Operation, 16);
    }
}

TEST_F(StripSilenceTest, ARangeWithoutALongEnoughRunChangesNothing)
{
    const std::vector<qint16> In = Compose({{40, Silent}, {500, Loud}, {49, Silent}, {500, Loud}, {40, Silent}}, 1);
    LoadSamples(In, 1);
    SetRange(0, SampleDataLength);
    // UndoKind, the preset point and the BeforeUndoCopy hook all detect any state the worker
    // touches when it finds nothing to remove.
    UndoKind = 11;
    SlicePointCount = 1;
    SlicePoints[1].Position = 1000;
    SlicePoints[2].Position = SampleDataLength;
    Silence Worker;
    Worker.StripThreshold = SilenceThreshold;
    Worker.StripRunGap = 10;
    bool Snapshot = false;
    Worker.BeforeUndoCopy = [&Snapshot] { Snapshot = true; };
    ASSERT_EQ(Run(Worker), TProcessOutcome::Done);
    EXPECT_FALSE(Worker.FoundSilence());
    EXPECT_FALSE(Snapshot) << "the undo of the edit before stays";
    EXPECT_EQ(UndoKind, 11);
    EXPECT_EQ(Window->LastEditPos, SampleDataLength);
    EXPECT_EQ(Sound(), In);
    EXPECT_EQ(SlicePointCount, 1);
    EXPECT_EQ(SlicePoints[1].Position, 1000);
}

TEST_F(StripSilenceTest, KeepOldMovesThePointsWithTheSoundAndDropsThoseInRemovedSilence)
{
    LoadSamples(Compose({{120, Silent}, {500, Loud}, {5000, Silent}, {500, Loud}}, 2), 2);
    LinkedChannels = false;
    SetRange(0, SampleDataLength);
    // With 120 leading frames at 4 bytes each, the leading silence spans bytes 0–480 and the
    // 5000-frame run spans 2480–22480. Points at 200 and 4000 fall inside removed silence and go.
    // 1200 moves down 480 to 720. 22800 moves down 20480 to 2320.
    const std::vector<std::pair<qint32, int>> Old{{200, 2}, {1200, 2}, {1202, 1}, {4000, 2}, {22800, 2}, {22802, 1}};
    SlicePointCount = 0;
    for (const auto& [Position, Channel] : Old) {
        TSlicePoint& Point = SlicePoints[++SlicePointCount];
        Point = {Position, 7, 1, 0, quint8(Channel), 0};
    }
    Silence Worker;
    Worker.StripThreshold = SilenceThreshold;
    Worker.StripRunGap = 2000;
    // In this mode the points already set are kept and moved, and no new ones are added.
    Worker.StripPointsMode = 1;
    ASSERT_EQ(Run(Worker), TProcessOutcome::Done);
    EXPECT_EQ(SampleDataLength, 1000 * 4);
    EXPECT_EQ(Points(), (std::vector<std::pair<qint32, int>>{{720, 2}, {722, 1}, {2320, 2}, {2322, 1}}));
    EXPECT_EQ(SlicePoints[1].Level, 7);
    EXPECT_FALSE(SlicePoints[1].Locked);
    EXPECT_EQ(SlicePoints[5].Position, SampleDataLength);
    EXPECT_FALSE(ScanPending);
}

TEST_F(StripSilenceTest, ThePointsModeDecidesTheScanAndTheLevel)
{
    // The points mode, together with the Smooth and AddAtCurrentLength choices, decides the
    // expected point count, level, ScanPending and KeepPoints.
    struct Case {
        const char* Name;
        quint8 Mode;
        bool Smooth;
        bool AddAtCurrentLength;
        qint32 Points;
        bool ScanPending;
        bool KeepPoints;
        qint32 Level;
    } Cases[] = {
        {"recut", 2, true, false, 0, true, false, 0},
        {"set points, Smooth checked", 0, true, false, 1, true, true, 32640},
        {"set points at the current sensitivity", 0, false, true, 1, false, false, 510},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        LoadSamples(Compose({{500, Loud}, {100, Silent}, {500, Loud}}, 1), 1);
        SetRange(0, SampleDataLength);
        SlicePointCount = 0;
        ScanPending = false;
        KeepPoints = true;
        // Set to 500 so the level of the set-at-current-sensitivity row, 510, is fixed by the
        // test.
        SensitivityThreshold = 500;
        Silence Worker;
        Worker.StripThreshold = SilenceThreshold;
        Worker.StripPointsMode = Row.Mode;
        Worker.SmoothChecked = Row.Smooth;
        Worker.AddAtCurrentLengthChecked = Row.AddAtCurrentLength;
        ASSERT_EQ(Run(Worker), TProcessOutcome::Done);
        EXPECT_EQ(SlicePointCount, Row.Points);
        if (Row.Points) {
            EXPECT_EQ(SlicePoints[1].Level, Row.Level);
        }
        EXPECT_EQ(ScanPending, Row.ScanPending);
        if (Row.ScanPending) {
            EXPECT_EQ(KeepPoints, Row.KeepPoints);
        }
    }
}

// Mono: 17,001 runs, of which the first 16,384 go, and one point for each but the first (at 0) up to
// 8,191. Stereo with separate channels: 5,001 runs, points in pairs up to 8,190.
TEST_F(StripSilenceTest, RunsStopAt16384AndPointsAt8191)
{
    // Mono: a 60-frame lead plus 17000 pauses gives 17001 runs. Only the lead and 16383 pauses go,
    // and points stop at 8191. Stereo: all 5001 runs go, since each 24-frame pause is at least
    // twice the gap of 10. Their 10000 points stop at 8190, an even count, so no pair is split.
    struct Case {
        int Channels;
        qint32 Lead;
        qint32 Pause;
        int Repeats;
        qint32 RemovedFrames;
        qint32 Points;
    } Cases[] = {
        {1, 60, 12, 17000, 60 + 16383 * 12, 8191},
        {2, 120, 24, 5000, 120 + 5000 * 24, 8190},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Channels);
        std::vector<TStretch> Layout{{Row.Lead, Silent}};
        for (int i = 0; i < Row.Repeats; ++i)
            Layout.insert(Layout.end(), {{1, Loud}, {Row.Pause, Silent}});
        const std::vector<qint16> In = Compose(Layout, Row.Channels);
        LoadSamples(In, Row.Channels);
        LinkedChannels = false;
        SetRange(0, SampleDataLength);
        Silence Worker;
        Worker.StripThreshold = SilenceThreshold;
        Worker.StripRunGap = 10;
        ASSERT_EQ(Run(Worker), TProcessOutcome::Done);

        const qint32 FrameBytes = 2 * Row.Channels;
        EXPECT_EQ(SampleDataLength, qint32(2 * In.size()) - Row.RemovedFrames * FrameBytes);
        ASSERT_EQ(SlicePointCount, Row.Points);
        // After the lead is removed, the first loud frame sits at 0, so the first cut follows it
        // at one frame's bytes.
        EXPECT_EQ(SlicePoints[1].Position, FrameBytes);
        for (qint32 i = 2; i <= SlicePointCount; ++i)
            ASSERT_LT(SlicePoints[i - 1].Position, SlicePoints[i].Position) << i;
        if (Row.Channels == 2) {
            // The last stereo point is the channel-1 half of a complete pair, 2 bytes after its
            // channel-2 partner.
            EXPECT_EQ(SlicePoints[SlicePointCount].Position, SlicePoints[SlicePointCount - 1].Position + 2);
            EXPECT_EQ(SlicePoints[SlicePointCount].Channel, 1);
        }
        EXPECT_EQ(SlicePoints[SlicePointCount + 1].Position, SampleDataLength);
    }
}

TEST_F(StripSilenceTest, WithoutUndoTheScratchFileIsReleasedOnEveryPath)
{
    struct Case {
        const char* Name;
        std::vector<TStretch> Layout;
        bool Cancel;
        TProcessOutcome Outcome;
    } Cases[] = {
        {"no run found", {{500, Loud}}, false, TProcessOutcome::Done},
        {"runs removed", {{100, Silent}, {500, Loud}}, false, TProcessOutcome::Done},
        {"cancelled", {{100, Silent}, {500, Loud}}, true, TProcessOutcome::Stopped},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        const std::vector<qint16> In = Compose(Row.Layout, 1);
        LoadSamples(In, 1);
        SetRange(0, SampleDataLength);
        Window->EnableUndo = false;
        // CancelRequested is cleared after Run so a cancel does not carry into the next row.
        Window->CancelRequested = Row.Cancel;
        auto FileStore = FileScratch();
        const QString Name = FileStore->FileName();
        // The worker uses this file-backed store as its scratch, so the test can check the file on
        // disk afterwards.
        EditScratchStream = FileStore.get();
        Silence Worker;
        Worker.StripThreshold = SilenceThreshold;
        EXPECT_EQ(Run(Worker), Row.Outcome);
        Window->CancelRequested = false;
        // Whether the run finds nothing, cuts or is cancelled, the scratch file is gone and the
        // store has no file stream left.
        EXPECT_FALSE(QFile::exists(Name));
        EXPECT_EQ(FileStore->FileStream(), nullptr);
        if (Row.Cancel) {
            EXPECT_EQ(Sound(), In);
        }
        // FileStore is destroyed at the end of the iteration, so the global must not keep pointing
        // at it.
        EditScratchStream = nullptr;
    }
}

TEST_F(StripSilenceTest, AStoreErrorEndsItWithItsMessage)
{
    const std::vector<qint16> In = Compose({{100, Silent}, {500, Loud}}, 1);
    LoadSamples(In, 1);
    SetRange(0, SampleDataLength);
    // Freeing the scratch store's stream beforehand makes the worker fail when it tries to use it.
    Scratch->FreeStream();
    ScriptedMessages Boxes;
    // The run must show exactly this error box. The scripted reply OK lets it end as Failed, with
    // the sound and its length unchanged.
    Boxes.Expect(QStringLiteral("Cannot create file to perform task;\r\nNot enough disk space?"), plat::mtError,
                 plat::mbOK, plat::mrOk);
    Silence Worker;
    EXPECT_EQ(Run(Worker), TProcessOutcome::Failed);
    EXPECT_EQ(Sound(), In);
    EXPECT_EQ(SampleDataLength, qint32(2 * In.size()));
}

}  // namespace
