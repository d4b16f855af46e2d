#include "engine/EditThreads.h"

#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "tests/engine/EditFixtures.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <vector>

using namespace edittest;

namespace {

using EditThreadTest = EditDocumentTest;

const TEditCase& FindCase(const char* Name)
{
    for (const TEditCase& Case : EditCases())
        if (QByteArray(Case.Name) == Name)
            return Case;
    ADD_FAILURE() << "no case " << Name;
    return EditCases().front();
}

}  // namespace

// The peak cache each edit leaves (updated only where the edit changed the sound) is byte for byte the
// cache a whole rebuild makes from the edited sound. Paste to new leaves the cache of the new sound's
// channel count, which its command (here RunEdit) makes the document's.
TEST_F(EditThreadTest, LeavesThePeakCacheOfAWholeRebuild)
{
    for (const TEditCase& Case : EditCases()) {
        SCOPED_TRACE(Case.Name);
        LoadCase(Case);
        RebuildPeakCache(0, 100);
        const TEditResult Result = RunEdit(Case);
        ASSERT_EQ(Result.Outcome, TEditOutcome::Done) << Result.Error.toStdString();
        EXPECT_TRUE(CacheOfAWholeRebuild());
    }
}

// With undo off no undo copy exists, and every edit still comes out the same: the channel a paste does
// not write is kept from the sound itself.
TEST_F(EditThreadTest, EditsWithUndoOff)
{
    for (const TEditCase& Case : EditCases()) {
        SCOPED_TRACE(Case.Name);
        Window->EnableUndo = false;
        LoadCase(Case);
        const QByteArray Before = Sound();
        const TEditResult Result = RunEdit(Case);
        ASSERT_EQ(Result.Outcome, TEditOutcome::Done) << Result.Error.toStdString();
        EXPECT_FALSE(Window->UndoDataValid);
        EXPECT_EQ(SampleDataLength, SampleStore->GetSize());
        EXPECT_TRUE(Sound() == ExpectedSound(Case, Before));
        EXPECT_EQ(TempFiles().size(), 2) << "the scratch store is deleted by the completion";
    }
}

TEST_F(EditThreadTest, UndoCopyThenOwnOperation)
{
    const TEditCase& Case = FindCase("crop with head and tail, mono");
    LoadCase(Case);
    const QByteArray Before = Sound();
    RunEdit(Case);
    EXPECT_TRUE(Window->UndoDataValid);
    EXPECT_EQ(ProcessProgress.Operation, 5);
    EXPECT_EQ(ProcessProgress.Position(), 100);
    // The undo copy is the head followed by the tail, and nothing more.
    QByteArray Copy(UndoStore->GetSize(), '\0');
    UndoStore->Seek(0, plat::soFromBeginning);
    UndoStore->ReadBuffer(Copy.data(), Copy.size());
    EXPECT_TRUE(Copy == Before.left(100000) + Before.mid(700000));
}

// The progress window holds the worker while it asks before cancelling: the worker waits between
// pieces until it is released.
TEST_F(EditThreadTest, WaitsWhileHeld)
{
    const TEditCase& Case = FindCase("cut, mono");
    LoadCase(Case);
    TEditWorker* Thread = BeginCase(Case);
    bool Done = false;
    Thread->OnTerminate = [&](plat::TThread*) { Done = true; };
    Thread->FreeOnTerminate = true;
    Thread->Hold();
    Thread->Start();
    ASSERT_TRUE(WaitUntil([&] { return Thread->IsHolding(); }));
    EXPECT_EQ(FaultyUndoStore()->Writes(), 1);
    EXPECT_FALSE(Done);
    EXPECT_EQ(SoundStore->Writes(), 0);
    Thread->Release();
    EXPECT_TRUE(WaitUntil([&] { return Done; }));
}

TEST_F(EditThreadTest, CopyTakesFramesOrOneChannel)
{
    LoadStaircase(400000, 2);
    const std::vector<qint16> Samples = ToSamples(Sound());
    struct {
        const char* Name;
        qint32 Start;
        qint32 Bytes;
        int NewChannels;
    } const Cases[] = {
        {"right channel of a 4,000-byte selection", 1000 + 2, 2000, 2},
        {"left channel over several pieces", 8000, 150000, 2},
        {"whole frames", 8000, 300000, 1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QByteArray Image(Case.Bytes, '\0');
        Window->EditStart = Case.Start;
        Window->EditEnd = Case.Start + Case.Bytes;
        Window->NewChannels = Case.NewChannels;
        EXPECT_EQ(Run(new TCopyThread(Image.data())).Outcome, TEditOutcome::Done);
        const std::vector<qint16> Got = ToSamples(Image);
        const size_t First = size_t(Case.Start / 2);
        for (size_t i = 0; i < Got.size(); ++i)
            ASSERT_EQ(Got[i], Samples[First + (Case.NewChannels == 2 ? 2 * i : i)]) << i;
    }

    QByteArray Image(300000, '\0');
    Window->CancelRequested = true;
    Window->NewChannels = 1;
    EXPECT_EQ(Run(new TCopyThread(Image.data())).Outcome, TEditOutcome::Partial);
}

namespace {

enum class TWatch { UndoStore, SoundStore };

struct TCancelCase {
    const char* Name;
    const char* Edit;
    TWatch Watch;
    int AtWrite;        // the cancel comes just before this write to the watched store
    int FromGauge;      // ... counted from the first write with the gauge at least here
    bool ViaTerminate;  // a terminate request, else the abort flag
    TEditOutcome Outcome;
};

}  // namespace

// A cancel at points during each thread: the store stays consistent with the length the completion
// takes, the edit is either not begun, complete, or (pastes) written in part, and the undo data
// restores the original.
TEST_F(EditThreadTest, CancelLeavesAConsistentUndoableDocument)
{
    const TCancelCase Cases[] = {
        {"cut, during the undo copy", "cut, mono", TWatch::UndoStore, 2, 0, false, TEditOutcome::Unchanged},
        {"cut, while the tail moves", "cut, mono", TWatch::SoundStore, 1, 0, true, TEditOutcome::Done},
        {"crop, during the undo copy", "crop with head and tail, mono", TWatch::UndoStore, 3, 0, true,
         TEditOutcome::Unchanged},
        {"crop, while the range moves", "crop without a tail, one channel of stereo", TWatch::SoundStore, 1, 0, false,
         TEditOutcome::Done},
        {"paste, while the tail moves up", "paste and keep, longer than the range, mono", TWatch::SoundStore, 1, 0,
         false, TEditOutcome::Partial},
        {"paste, while the data is written", "paste and find new, shorter than the range, linked stereo",
         TWatch::SoundStore, 2, 46, true, TEditOutcome::Partial},
        {"paste into one channel, while the data is written", "paste mono into the left of stereo, beyond the range",
         TWatch::SoundStore, 1, 46, false, TEditOutcome::Partial},
        {"paste into a segment, while the rest is silenced", "paste into a mono segment, shorter", TWatch::SoundStore,
         3, 0, true, TEditOutcome::Partial},
        {"paste to new, while the data is written", "paste to new, mono to stereo", TWatch::SoundStore, 2, 0, false,
         TEditOutcome::Partial},
    };
    for (const TCancelCase& Cancel : Cases) {
        SCOPED_TRACE(Cancel.Name);
        const TEditCase& Case = FindCase(Cancel.Edit);
        LoadCase(Case);
        const TDocSnapshot Original = Snapshot();
        const QByteArray Expected = ExpectedSound(Case, Original.Sound);

        TFaultyStore* Watched = Cancel.Watch == TWatch::UndoStore ? FaultyUndoStore() : SoundStore;
        ASSERT_TRUE(Watched);
        int Counted = 0;
        Watched->BeforeWrite = [&](int) {
            if (ProcessProgress.Position() >= Cancel.FromGauge && ++Counted == Cancel.AtWrite) {
                if (Cancel.ViaTerminate)
                    Window->CurrentThread->Terminate();
                else
                    Window->CancelRequested = true;
            }
        };
        const TEditResult Result = RunEdit(Case);
        Watched->ResetFaults();
        ASSERT_GE(Counted, Cancel.AtWrite);
        EXPECT_EQ(Result.Outcome, Cancel.Outcome);
        EXPECT_TRUE(Result.Error.isEmpty());
        EXPECT_EQ(SampleDataLength, SampleStore->GetSize());
        switch (Cancel.Outcome) {
        case TEditOutcome::Unchanged:
            EXPECT_EQ(Difference(Snapshot(), Original), "");
            EXPECT_FALSE(Window->UndoDataValid);
            continue;
        case TEditOutcome::Done:
            EXPECT_TRUE(Sound() == Expected);
            break;
        default:
            if (Case.Edit != TEditKind::PasteToNew) {
                // The layout is the edit's; the sound before the edit range and after the pasted data is right.
                EXPECT_EQ(SampleDataLength, Expected.size());
                EXPECT_TRUE(Sound().left(Case.Start) == Expected.left(Case.Start));
                const qint32 Tail = Original.Length - Case.End;
                EXPECT_TRUE(Sound().right(Tail) == Expected.right(Tail));
            }
            break;
        }
        ASSERT_TRUE(Window->UndoDataValid);
        ASSERT_EQ(RunUndo().Outcome, TEditOutcome::Done);
        EXPECT_EQ(Difference(Snapshot(), Original), "");
    }
}

namespace {

struct TFailureCase {
    const char* Name;
    const char* Edit;
    bool Undo;
    std::function<void(EditDocumentTest&)> Inject;
    TEditOutcome Outcome;
};

}  // namespace

// A store error ends the thread with the error in its result; the sound is put back where the undo copy
// allows, else left with a length the completion can take; undo is offered only when it restores.
TEST_F(EditThreadTest, StoreErrorsAreReported)
{
    const auto Disk = [](qint64 Extra) {
        return [Extra](EditDocumentTest&) { static_cast<TFaultyStore*>(SampleStore)->DiskSize = SampleStore->GetSize() + Extra; };
    };
    const auto SoundWrite = [](int Number, bool Once = true) {
        return [Number, Once](EditDocumentTest&) {
            auto* Store = static_cast<TFaultyStore*>(SampleStore);
            Store->FailAtWrite = Number;
            Store->FailOnce = Once;
        };
    };
    const TFailureCase Cases[] = {
        {"the undo copy meets a full disk", "cut, mono", true,
         [](EditDocumentTest&) { static_cast<TFaultyStore*>(UndoStore)->DiskSize = 100000; }, TEditOutcome::Unchanged},
        {"a growing paste meets a full disk", "paste and keep, longer than the range, mono", true, Disk(1000),
         TEditOutcome::Unchanged},
        {"a growing paste meets a full disk, undo off", "paste mono into the left of stereo, beyond the range", false,
         Disk(1000), TEditOutcome::Unchanged},
        {"a cut's tail move fails once", "cut, mono", true, SoundWrite(2), TEditOutcome::Unchanged},
        {"a crop's move fails once", "crop with head and tail, mono", true, SoundWrite(1), TEditOutcome::Unchanged},
        {"a shrinking paste's move fails, undo off", "paste and find new, shorter than the range, linked stereo", false,
         SoundWrite(1), TEditOutcome::Damaged},
        {"a paste's data fails once", "paste and keep, longer than the range, mono", true, SoundWrite(9),
         TEditOutcome::Partial},
        {"a segment paste fails once", "paste into a mono segment, shorter", true, SoundWrite(2), TEditOutcome::Partial},
        {"a paste to new fails once", "paste to new, mono to stereo", true, SoundWrite(3), TEditOutcome::Partial},
    };
    for (const TFailureCase& Failure : Cases) {
        SCOPED_TRACE(Failure.Name);
        const TEditCase& Case = FindCase(Failure.Edit);
        Window->EnableUndo = Failure.Undo;
        LoadCase(Case);
        RebuildPeakCache(0, 100);
        const TDocSnapshot Original = Snapshot();
        Failure.Inject(*this);
        const TEditResult Result = RunEdit(Case);
        SoundStore->ResetFaults();
        if (TFaultyStore* Undo = FaultyUndoStore())
            Undo->ResetFaults();
        EXPECT_EQ(Result.Outcome, Failure.Outcome);
        EXPECT_FALSE(Result.Error.isEmpty());
        EXPECT_EQ(SampleDataLength, SampleStore->GetSize());
        EXPECT_TRUE(CacheOfAWholeRebuild()) << "the peak cache after the failure";
        if (Failure.Outcome == TEditOutcome::Unchanged) {
            EXPECT_EQ(Difference(Snapshot(), Original), "");
        }
        if (Failure.Outcome != TEditOutcome::Partial) {
            EXPECT_FALSE(Window->UndoDataValid);
            continue;
        }
        ASSERT_TRUE(Window->UndoDataValid);
        ASSERT_EQ(RunUndo().Outcome, TEditOutcome::Done);
        EXPECT_EQ(Difference(Snapshot(), Original), "");
    }
}
