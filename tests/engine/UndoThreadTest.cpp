#include "engine/UndoThread.h"

#include "engine/DocumentState.h"
#include "engine/EditThreads.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "engine/StripSilence.h"
#include "tests/engine/EditFixtures.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <functional>

using namespace edittest;

namespace {

using UndoThreadTest = EditDocumentTest;

bool ChangesPoints(TEditKind Edit)
{
    return Edit != TEditKind::PasteSegment;
}

}  // namespace

// Edit, undo, redo, undo: the sound, its points, format and selection alternate exactly between the
// original and the edited document, on file-backed stores, and no redo store is left behind. The peak
// cache each run leaves is the cache of a whole rebuild. Each edit's undo copy starts from an undo
// store that holds more bytes than the copy (the snapshot empties it only after one with data): the
// copy must cut the store to what it copied, or a crop's undo puts back the rest as its tail.
TEST_F(UndoThreadTest, EveryEditRoundTrips)
{
    for (const TEditCase& Case : EditCases()) {
        SCOPED_TRACE(Case.Name);
        LoadCase(Case);
        RebuildPeakCache(0, 100);
        SetSelection({0, quint32(Case.Start), quint32(Case.End), quint32(Case.SoundBytes)});
        const TDocSnapshot Original = Snapshot();
        const QByteArray Leftover(Case.SoundBytes + 4000, '\x5a');
        UndoRangeEnd = 0;
        UndoStore->SetSize(0);
        UndoStore->WriteBuffer(Leftover.constData(), Leftover.size());

        const TEditResult Edit = RunEdit(Case);
        ASSERT_EQ(Edit.Outcome, TEditOutcome::Done) << Edit.Error.toStdString();
        EXPECT_TRUE(Window->UndoEnabled);
        EXPECT_EQ(SampleDataLength, SampleStore->GetSize());
        EXPECT_TRUE(Sound() == ExpectedSound(Case, Original.Sound));
        if (ChangesPoints(Case.Edit))
            SetPoints(41000);
        SetSelection({0, quint32(Case.Start), quint32(Case.Start)});
        const TDocSnapshot Edited = Snapshot();

        for (int Run = 0; Run < 3; ++Run) {
            const TEditResult Undo = RunUndo();
            ASSERT_EQ(Undo.Outcome, TEditOutcome::Done) << Undo.Error.toStdString();
            EXPECT_EQ(Difference(Snapshot(), Run % 2 ? Edited : Original), "") << "after run " << Run;
            EXPECT_EQ(Window->UndoCaption, Run % 2 ? QStringLiteral("&Undo") : QStringLiteral("&Redo"));
            EXPECT_TRUE(CacheOfAWholeRebuild()) << "after run " << Run;
        }
        EXPECT_EQ(TempFiles().size(), 2) << TempFiles().join(' ').toStdString();
        EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("CVT*")}).isEmpty());
        EXPECT_EQ(Window->CallsOffMainThread, 0);
    }
}

// Silence or reverse of the right channel up to the end: the range starts on the right sample and so
// ends 2 bytes past the sound. Undo and redo exchange it like any other range.
TEST_F(UndoThreadTest, RightChannelRangeThatEndsWithTheSoundRoundTrips)
{
    LoadStaircase(40000, 2, false);
    SampleStore->SetSize(40000);
    const QByteArray Original = Sound();
    const qint32 Start = 40000 - 4000 + 2;
    // What the worker leaves: the store covers the range, the undo copy holds it, the right samples
    // are silent.
    SampleStore->SetSize(40002);
    QByteArray Range(4000, '\0');
    SampleStore->Seek(Start, plat::soFromBeginning);
    SampleStore->ReadBuffer(Range.data(), 4000);
    UndoStore->SetSize(0);
    UndoStore->WriteBuffer(Range.data(), 4000);
    for (qint32 Position = Start; Position < 40002; Position += 4) {
        SampleStore->Seek(Position, plat::soFromBeginning);
        SampleStore->WriteBuffer("\0\0", 2);
    }
    const QByteArray Silenced = Sound();
    UndoKind = 10;
    UndoRangeStart = quint32(Start);
    UndoRangeEnd = 4000;
    Window->UndoDataValid = true;

    for (int Run = 0; Run < 3; ++Run) {
        const TEditResult Undo = RunUndo();
        ASSERT_EQ(Undo.Outcome, TEditOutcome::Done) << Undo.Error.toStdString();
        EXPECT_EQ(SampleDataLength, 40000);
        EXPECT_TRUE(Sound() == (Run % 2 ? Silenced : Original)) << "after run " << Run;
    }
}

// Cut: the undo store and the insert length alternate between the cut length and 0.
TEST_F(UndoThreadTest, CutAndInsertLengthsAlternate)
{
    const TEditCase Case = EditCases()[0];
    LoadCase(Case);
    RunEdit(Case);
    const quint32 Cut = quint32(Case.End - Case.Start);
    EXPECT_EQ(UndoKind, 19);
    RunUndo();
    EXPECT_EQ(UndoKind, 11);
    EXPECT_EQ(UndoRangeEnd, 0u);
    EXPECT_EQ(Window->UndoInsertLength, qint32(Cut));
    RunUndo();
    EXPECT_EQ(UndoKind, 11);
    EXPECT_EQ(UndoRangeEnd, Cut);
    EXPECT_EQ(Window->UndoInsertLength, 0);
    EXPECT_EQ(UndoStore->GetSize(), qint32(Cut));
}

// The modified mark: an edit of an unmodified document is undone to an unmodified caption, redone to a
// modified one; every window call happens on the main thread.
TEST_F(UndoThreadTest, CaptionFollowsTheExchanges)
{
    const TEditCase Case = EditCases()[2];
    LoadCase(Case);
    Window->Modified = false;
    RunEdit(Case);
    Window->SetCaptionModified(true);
    const bool Expected[] = {false, true, false};
    for (bool Modified : Expected) {
        RunUndo();
        EXPECT_EQ(Window->Modified, Modified);
    }
    EXPECT_EQ(Window->CallsOffMainThread, 0);
}

namespace {

struct TPointCase {
    const char* Name;
    quint8 Kind;
    quint8 KindAfterUndo;
    // Changes the document as the command does after its snapshot.
    std::function<void()> Edit;
};

}  // namespace

// The kinds without sound data: each undo and redo exchanges only points or the rate, and the sound
// is not touched.
TEST_F(UndoThreadTest, PointAndRateKindsRoundTrip)
{
    const TPointCase Cases[] = {
        {"a point added", 5, 15,
         [] {
             TSlicePoint Point;
             Point.Position = 40000;
             Point.Level = 77;
             Point.Enabled = 1;
             Point.Locked = 1;
             Point.Channel = 1;
             InsertSlicePoint(SlicePoints, SlicePointCount, 2, Point);
             UndoRangeStart = 40000;
             UndoPointCount = 2;
         }},
        {"a point moved", 3, 3,
         [] {
             SlicePoints[3].Position = 100000;
             UndoRangeStart = 111000;
             UndoPointCount = 3;
         }},
        {"a point enabled", 6, 7,
         [] {
             SlicePoints[2].Enabled = 1;
             UndoPointCount = 2;
         }},
        {"a point unlocked", 4, 8,
         [] {
             SlicePoints[4].Locked = 0;
             UndoPointCount = 4;
         }},
        {"points found again", 14, 14, [] { SlicePointCount = 1; SlicePoints[2].Position = SampleDataLength; }},
        {"the rate adjusted", 18, 18, [] { SampleRate = 22050; }},
    };
    for (const TPointCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        LoadStaircase(600000, 1);
        SlicePoints[2].Enabled = 0;
        SlicePoints[4].Locked = 1;
        TUndoRequest Request;
        Request.Kind = Case.Kind;
        Request.Channels = 1;
        SetupUndoData(Request);
        const TDocSnapshot Original = Snapshot();
        Case.Edit();
        const TDocSnapshot Edited = Snapshot();

        for (int Run = 0; Run < 3; ++Run) {
            ASSERT_EQ(RunUndo().Outcome, TEditOutcome::Done);
            EXPECT_EQ(Difference(Snapshot(), Run % 2 ? Edited : Original), "") << "after run " << Run;
            EXPECT_EQ(UndoKind, Run % 2 ? Case.Kind : Case.KindAfterUndo);
        }
        EXPECT_EQ(SoundStore->Writes(), 0);
        EXPECT_EQ(TempFiles().size(), 2);
    }
}

// Cancel cannot stop an undo half-way: it completes and still round-trips.
TEST_F(UndoThreadTest, UndoIgnoresCancel)
{
    const TEditCase Case = EditCases()[6];
    LoadCase(Case);
    const TDocSnapshot Original = Snapshot();
    RunEdit(Case);
    SoundStore->BeforeWrite = [this](int) {
        Window->CancelRequested = true;
        if (Window->CurrentThread)
            Window->CurrentThread->Terminate();
    };
    ASSERT_EQ(RunUndo().Outcome, TEditOutcome::Done);
    SoundStore->ResetFaults();
    EXPECT_EQ(Difference(Snapshot(), Original), "");
}

namespace {

struct TUndoFault {
    const char* Name;
    size_t Case;  // index into EditCases()
    std::function<void(EditDocumentTest&, TFaultyStore&)> Inject;
    TEditOutcome Outcome;
};

}  // namespace

// A store error during an undo: the document is put back as it was and the undo can be run again once
// the fault is gone; only when putting back fails too is the document left damaged, with its length
// from the store and no undo.
TEST_F(UndoThreadTest, StoreErrorsLeaveTheDocumentConsistent)
{
    const TUndoFault Faults[] = {
        {"no temporary folder for the redo store", 5,
         [](EditDocumentTest&, TFaultyStore&) { DocWindow->TempFolder = TestDir() + QStringLiteral("/gone"); },
         TEditOutcome::Unchanged},
        {"disk full while a cut comes back", 0, [](EditDocumentTest&, TFaultyStore& S) { S.DiskSize = S.GetSize() + 1000; },
         TEditOutcome::Unchanged},
        {"disk full while a crop's head and tail come back", 2,
         [](EditDocumentTest&, TFaultyStore& S) { S.DiskSize = S.GetSize() + 150000; }, TEditOutcome::Unchanged},
        {"an I/O error while the tail moves", 6, [](EditDocumentTest&, TFaultyStore& S) { S.FailAtWrite = 8; },
         TEditOutcome::Unchanged},
        {"an I/O error while the replaced bytes go back", 6,
         [](EditDocumentTest&, TFaultyStore& S) { S.FailAtWrite = 10; }, TEditOutcome::Unchanged},
        {"an I/O error while the whole sound comes back", 14,
         [](EditDocumentTest&, TFaultyStore& S) { S.FailAtWrite = 4; }, TEditOutcome::Unchanged},
        {"an I/O error in place", 10, [](EditDocumentTest&, TFaultyStore& S) { S.FailAtWrite = 2; },
         TEditOutcome::Unchanged},
        {"every write failing once the tail has moved", 6,
         [](EditDocumentTest&, TFaultyStore& S) {
             S.FailAtWrite = 9;
             S.FailOnce = false;
         },
         TEditOutcome::Damaged},
    };
    for (const TUndoFault& Fault : Faults) {
        const TEditCase& Case = EditCases()[Fault.Case];
        SCOPED_TRACE(std::string(Fault.Name) + " / " + Case.Name);
        Window->TempFolder = Folder;
        LoadCase(Case);
        RebuildPeakCache(0, 100);
        const TDocSnapshot Original = Snapshot();
        ASSERT_EQ(RunEdit(Case).Outcome, TEditOutcome::Done);
        const TDocSnapshot Edited = Snapshot();
        const quint8 Kind = UndoKind;

        SoundStore->ResetFaults();
        Fault.Inject(*this, *SoundStore);
        const TEditResult Undo = RunUndo();
        EXPECT_EQ(Undo.Outcome, Fault.Outcome);
        EXPECT_FALSE(Undo.Error.isEmpty());
        EXPECT_TRUE(CacheOfAWholeRebuild()) << "the peak cache after the failure";
        SoundStore->ResetFaults();
        Window->TempFolder = Folder;
        EXPECT_EQ(SampleDataLength, SampleStore->GetSize());
        EXPECT_EQ(TempFiles().size(), 2);
        if (Fault.Outcome == TEditOutcome::Damaged) {
            EXPECT_EQ(UndoKind, 0);
            continue;
        }
        EXPECT_EQ(Difference(Snapshot(), Edited), "");
        EXPECT_EQ(UndoKind, Kind);
        EXPECT_EQ(Window->UndoCaption, QStringLiteral("&Undo"));
        ASSERT_EQ(RunUndo().Outcome, TEditOutcome::Done);
        EXPECT_EQ(Difference(Snapshot(), Original), "");
    }
}

// Strip silence ended by Cancel in its run search leaves the sound as it was and takes no undo data;
// ended by a store error while it moves the sound, Undo gives back the sound byte for byte, as it does
// after a complete strip.
TEST_F(UndoThreadTest, StripSilenceStoppedOrFailedUndoesToTheSoundBefore)
{
    struct Case {
        const char* Name;
        std::function<void(TFaultyStore& Sound)> Inject;
        TProcessOutcome Outcome;
    } Cases[] = {
        {"complete", [](TFaultyStore&) {}, TProcessOutcome::Done},
        {"cancelled in the run search",
         [](TFaultyStore& Sound) { Sound.BeforeRead = [] { DocWindow->CancelRequested = true; }; },
         TProcessOutcome::Stopped},
        {"a write error while the sound moves",
         [](TFaultyStore& Sound) { Sound.FailAtWrite = 1; }, TProcessOutcome::Failed},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        LoadStaircase(100000, 1);
        const QByteArray Zeros(12000, '\0');
        SampleStore->Seek(60000, plat::soFromBeginning);
        SampleStore->WriteBuffer(Zeros.constData(), Zeros.size());
        SoundStore->ResetFaults();
        const QByteArray Before = Sound();
        Window->UndoInsertLength = 0;
        BeginEdit(11, 0, SampleDataLength);
        Row.Inject(*SoundStore);

        ScriptedMessages Boxes;
        if (Row.Outcome == TProcessOutcome::Failed)
            Boxes.Expect(QStringLiteral("Cannot create file to perform task;\r\nNot enough disk space?"),
                         plat::mtError, plat::mbOK, plat::mrOk);
        Silence Worker;
        TProcessOutcome Seen = TProcessOutcome::Running;
        Worker.OnTerminate = [&](plat::TThread*) { Seen = Worker.Outcome(); };
        Worker.Start();
        Worker.WaitFor();
        SoundStore->ResetFaults();
        Window->CancelRequested = false;
        ASSERT_EQ(Seen, Row.Outcome);
        Boxes.VerifyAllShown();
        if (Row.Outcome == TProcessOutcome::Stopped) {
            EXPECT_FALSE(Worker.SnapshotTaken());
            EXPECT_FALSE(Worker.PastUndoCopy());
            EXPECT_TRUE(Sound() == Before);
            continue;
        }
        ASSERT_TRUE(Window->UndoDataValid);

        ASSERT_EQ(RunUndo().Outcome, TEditOutcome::Done);
        EXPECT_EQ(SampleDataLength, qint32(Before.size()));
        EXPECT_TRUE(Sound() == Before);
    }
}
