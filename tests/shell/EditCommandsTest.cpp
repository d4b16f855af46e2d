// The edit commands through the main window on real file-backed stores: every undo kind they make
// goes through edit, undo, redo, undo; the points follow the sound; Cancel (held and asked) and store
// errors leave a document that agrees with its sound and that undo restores; the Edit menu's enabling.

#include "tests/shell/EditDocumentFixture.h"

#include "engine/ui/ProgressWindow.h"
#include "platform/threads/MainThread.h"

#include <QThread>

#include <atomic>
#include <optional>

using namespace edittest;

namespace {

// Length in bytes of the sound most tests load; rows that clear or crop to the end use it as their
// End.
constexpr qint32 EditSoundBytes = 300000;
// Must match the message box text exactly, "\r\n" breaks included, because the scripted box
// compares whole strings.
const QString UndoWarning =
    QStringLiteral("Warning - cancelling this operation may mean it is impossible \r\nto undo\r\n\r\nCancel?");
// The question asked when a copy is cancelled, in place of the undo warning.
const QString ClipboardWarning = QStringLiteral(
    "Warning - cancelling this operation may render the current clipboard \r\ndata unusable!\r\n\r\nCancel?");

// Edits the tables can drive; PasteFindNew goes through the same handler as PasteKeep, passed the
// other menu item.
enum class TEdit { Clear, PasteKeep, PasteFindNew, PasteSegment, PasteToNew, Crop };

// One round-trip row; the trailing fields have defaults, so rows without a clipboard or a segment
// stop after End.
struct TRoundTrip {
    const char* Name;
    TEdit Edit;
    quint8 Kind;  // the undo kind the edit leaves
    int Channels;
    bool Linked;
    qint32 Start;  // the selection; End = Start: a cursor
    qint32 End;
    // The clipboard wave pasted; 0 bytes leaves the clipboard as it was.
    int ImageChannels = 1;
    qint32 ImageBytes = 0;
    int Choice = -1;  // the channel dialog's answer; -1: no dialog expected
    // Used only by PasteSegment: the channel whose segment is pasted into, and where the pointer
    // is placed.
    quint8 SegmentChannel = 1;
    qint32 PointerAt = 0;
};

// For example, "PasteKeepStereoMixedIntoMono" loads a mono sound, selects 50000 to 60000, puts a
// 140000-byte stereo image on the clipboard and answers the channel dialog with 2.
const TRoundTrip RoundTrips[] = {
    {"ClearMono", TEdit::Clear, 19, 1, false, 70002, 150000},
    {"ClearLinkedStereo", TEdit::Clear, 19, 2, true, 4000, 130004},
    {"ClearToTheEnd", TEdit::Clear, 19, 1, false, 100000, EditSoundBytes},
    {"PasteKeepMonoOverSelection", TEdit::PasteKeep, 11, 1, false, 10000, 20000, 1, 150000},
    {"PasteKeepStereoAtCursor", TEdit::PasteKeep, 11, 2, true, 40000, 40000, 2, 140000},
    {"PasteKeepStereoMixedIntoMono", TEdit::PasteKeep, 11, 1, false, 50000, 60000, 2, 140000, 2},
    {"PasteKeepMonoIntoRightChannel", TEdit::PasteKeep, 11, 2, false, 40000, 80000, 1, 30000, 1},
    {"PasteFindNewMonoIntoBothChannels", TEdit::PasteFindNew, 12, 2, true, 8000, 16000, 1, 90000, 2},
    {"PasteIntoSegmentMono", TEdit::PasteSegment, 13, 1, false, 0, 0, 1, 130000, -1, 1, 100000},
    {"PasteIntoSegmentLinkedStereo", TEdit::PasteSegment, 13, 2, true, 0, 0, 2, 10000, -1, 1, 100000},
    {"PasteIntoSegmentOfTheRightChannel", TEdit::PasteSegment, 13, 2, false, 0, 0, 1, 70000, -1, 1, 100000},
    {"PasteIntoSegmentOfTheLeftChannelMixed", TEdit::PasteSegment, 13, 2, false, 0, 0, 2, 70000, 2, 2, 200000},
    {"PasteToNewStereoOverMono", TEdit::PasteToNew, 2, 1, false, 1000, 2000, 2, 100000},
    {"CropHeadAndTail", TEdit::Crop, 20, 1, false, 30000, 150000},
    {"CropFromTheStart", TEdit::Crop, 20, 2, true, 0, 120000},
    {"CropToTheEnd", TEdit::Crop, 20, 2, true, 60000, EditSoundBytes},
};

// gtest's printer hook, so a failing row is shown by name rather than as raw bytes.
void PrintTo(const TRoundTrip& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

// Uses each row's Name as its test name; the names hold only letters, which gtest accepts.
std::string RoundTripName(const ::testing::TestParamInfo<TRoundTrip>& Info)
{
    return Info.param.Name;
}

// Points every 24,000 bytes; in a stereo sound handled per channel the right channel's lie 2 bytes
// after a frame and alternate with the left channel's.
void SetCasePoints(const TRoundTrip& Row)
{
    // Positions 24000, 48000 and so on up to 288000: twelve points, all below the 300000-byte
    // sound.
    std::vector<qint32> Positions;
    for (qint32 P = 24000; P < EditSoundBytes; P += 24000)
        Positions.push_back(P);
    EditCommandTest::SetPoints(Positions, Row.Channels == 2 && !Row.Linked ? 2 : 1);
    if (Row.Channels == 2 && !Row.Linked)
        for (qint32 i = 2; i <= SlicePointCount; i += 2) {
            SlicePoints[size_t(i)].Position += 2;
            SlicePoints[size_t(i)].Channel = 1;
        }
}

void RunEdit(const TRoundTrip& Row)
{
    // The image is built even when the row has none; the clipboard is set only for a positive
    // size, so rows without one keep whatever is there.
    const QByteArray Image = Staircase(Row.ImageBytes, 20000);
    if (Row.ImageBytes > 0)
        SetClipboardWave(WaveImage(quint16(Row.ImageChannels), Image));
    QStringList Shown;
    // The channel dialog is answered with Row.Choice and what it shows is collected in Shown; it
    // must appear exactly when a choice is given.
    EditCommandTest::AnswerChannelDialog(Row.Choice, &Shown);
    switch (Row.Edit) {
    case TEdit::Clear:
        MainForm->mnuCutclick(CoolEditOstrelPopup->ClearItem);
        break;
    case TEdit::PasteKeep:
        MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteAllKeep);
        break;
    case TEdit::PasteFindNew:
        MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteNew);
        break;
    case TEdit::PasteSegment:
        // Pasting into a segment needs segments built from the points, the segment's channel and
        // the pointer's place set first, in this order before the call.
        EditCommandTest::SegmentsFromPoints();
        SegmentChannel = Row.SegmentChannel;
        EditCommandTest::PointAt(Row.PointerAt);
        MainForm->PasteIntoSegment2Click();
        break;
    case TEdit::PasteToNew:
        MainForm->mnuPasteToNewClick();
        break;
    case TEdit::Crop:
        MainForm->CropRegion1Click(CoolEditOstrelPopup->CropRegion1);
        break;
    }
    // Waits for the worker; a failure here returns only from RunEdit, so the calling test carries
    // on to its own checks.
    ASSERT_TRUE(EditCommandTest::WaitIdle());
    EXPECT_EQ(Shown.isEmpty(), Row.Choice < 0) << "the channel dialog";
}

// The sound after the edit where it follows from the sound before without conversion.
std::optional<QByteArray> ExpectedSound(const TRoundTrip& Row, const QByteArray& Before)
{
    // Only edits whose result is plain byte slicing of the old sound; pastes that mix channels or
    // ask the dialog, and segment pastes, give nullopt and are not compared.
    switch (Row.Edit) {
    case TEdit::Clear:
        // ClearMono: 0 to 70002 followed by 150000 to 300000, 220002 bytes in all.
        return Before.left(Row.Start) + Before.mid(Row.End);
    case TEdit::Crop:
        return Before.mid(Row.Start, Row.End - Row.Start);
    case TEdit::PasteKeep:
        if (Row.Choice < 0)
            return Before.left(Row.Start) + Staircase(Row.ImageBytes, 20000) + Before.mid(Row.End);
        return std::nullopt;
    case TEdit::PasteToNew:
        // Paste to new replaces the document by the clipboard image alone.
        return Staircase(Row.ImageBytes, 20000);
    default:
        return std::nullopt;
    }
}

class EditRoundTripTest : public EditCommandTest, public ::testing::WithParamInterface<TRoundTrip> {};

TEST_P(EditRoundTripTest, EditUndoRedoUndoGivesBackEachState)
{
    const TRoundTrip& Row = GetParam();
    LoadSound(Row.Channels, Row.Linked, EditSoundBytes);
    SetCasePoints(Row);
    MainForm->SetupSelections(Row.Start, Row.End);
    // Loop points are set before the snapshot so that undo and redo must restore them too.
    LoopStart = 12000;
    LoopEnd = 240000;
    const TDocState Before = State();

    RunEdit(Row);
    EXPECT_EQ(UndoKind, Row.Kind);
    ASSERT_TRUE(MainForm->UndoItemEnabled());
    // A '*' in the window title marks the document as changed.
    EXPECT_TRUE(MainForm->windowTitle().contains('*'));
    const TDocState After = State();
    // Every row must change the sound, so an edit that did nothing cannot pass as a round trip.
    EXPECT_NE(After.Sound, Before.Sound);
    if (const std::optional<QByteArray> Expected = ExpectedSound(Row, Before.Sound)) {
        EXPECT_TRUE(After.Sound == *Expected) << "the edited sound";
    }
    // Segment pastes are left out: there the store may hold more than the sound.
    if (Row.Edit != TEdit::PasteSegment) {
        EXPECT_EQ(SampleStore->GetSize(), SampleDataLength) << "the store holds the sound and nothing more";
    }

    // The undo item toggles: the first call undoes, its caption then reads "&Redo", the second
    // call redoes and the third undoes again.
    Undo();
    EXPECT_EQ(Difference(State(), Before), "") << "undo";
    EXPECT_EQ(MainForm->UndoItemCaption(), "&Redo");
    Undo();
    EXPECT_EQ(Difference(State(), After), "") << "redo";
    Undo();
    EXPECT_EQ(Difference(State(), Before), "") << "undo after the redo";
    EXPECT_FALSE(MainForm->IsBusy());
}

// Makes one test per row, each named by the row's Name.
INSTANTIATE_TEST_SUITE_P(EveryUndoKind, EditRoundTripTest, ::testing::ValuesIn(RoundTrips), RoundTripName);

TEST_F(EditCommandTest, PointsMoveWithTheSound)
{
    struct TCase {
        const char* Name;
        TEdit Edit;
        qint32 Start;
        qint32 End;
        qint32 ImageBytes;
        std::vector<qint32> Expected;
    };
    // Points at 10000 (before), 20000 (at the start), 20002 and 29998 (inside), 30000 (at the end),
    // 50000 (after).
    const TCase Cases[] = {
        {"clear", TEdit::Clear, 20000, 30000, 0, {10000, 20000, 20000, 40000}},
        {"paste over a longer range", TEdit::PasteKeep, 20000, 30000, 4000, {10000, 20000, 24000, 44000}},
        {"paste at the cursor", TEdit::PasteKeep, 20000, 20000, 4000, {10000, 20000, 24002, 33998, 34000, 54000}},
        {"crop", TEdit::Crop, 20000, 50002, 0, {9998, 10000, 30000}},
    };
    // Each case loads a fresh 100000-byte mono sound with the same six points, so cases do not
    // affect each other.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        LoadSound(1, false, 100000);
        SetPoints({10000, 20000, 20002, 29998, 30000, 50000});
        MainForm->SetupSelections(Case.Start, Case.End);
        // Kind 0 because the undo kind is not checked here; mono, unlinked, a mono image of
        // Case.ImageBytes.
        TRoundTrip Row{Case.Name, Case.Edit, 0, 1, false, Case.Start, Case.End, 1, Case.ImageBytes};
        RunEdit(Row);
        std::vector<qint32> Positions;
        for (qint32 i = 1; i <= SlicePointCount; ++i)
            Positions.push_back(SlicePoints[size_t(i)].Position);
        // Traced from the cases: a clear of 20000 to 30000 drops the two inside points and moves
        // 30000 onto 20000 and 50000 onto 40000. A crop of 20000 to 50002 keeps 29998, 30000 and
        // 50000, each moved down by 20000; the other three are not kept.
        EXPECT_EQ(Positions, Case.Expected);
        // After every edit the slot past the last point holds the sound's length and slot 0 holds
        // 0.
        EXPECT_EQ(SlicePoints[size_t(SlicePointCount + 1)].Position, SampleDataLength);
        EXPECT_EQ(SlicePoints[0].Position, 0);
    }
}

TEST_F(EditCommandTest, CutAndPasteSetTheSelectionAndCropSelectsTheWholeSound)
{
    LoadSound(1, false, 100000);
    MainForm->SetupSelections(20000, 30000);
    MainForm->mnuCutclick();
    ASSERT_TRUE(WaitIdle());
    // After the cut the selection list has three entries, which this test takes to be a cursor at
    // the old start.
    EXPECT_EQ(MainForm->SelectionList.size(), 3u) << "a cursor";
    EXPECT_EQ(MainForm->SelStart, 20000);

    SetClipboardWave(WaveImage(1, Staircase(6000)));
    MainForm->SetupSelections(10000, 14000);
    MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteAllKeep);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MainForm->SelStart, 10000);
    // A 4000-byte selection replaced by 6000 bytes leaves the pasted data selected, 10000 to
    // 16000.
    EXPECT_EQ(MainForm->SelEnd, 16000) << "the pasted data";

    MainForm->SetupSelections(2000, 12000);
    MainForm->CropRegion1Click();
    ASSERT_TRUE(WaitIdle());
    // Cropping 2000 to 12000 leaves a 10000-byte sound, all of it selected, and the loop resets to
    // the whole sound.
    EXPECT_EQ(MainForm->SelStart, 0);
    EXPECT_EQ(MainForm->SelEnd, 10000);
    EXPECT_EQ(LoopStart, 0u);
    EXPECT_EQ(LoopEnd, 10000u);

    const QByteArray Cropped = Sound();
    MainForm->SetupSelections(0, 10000);
    MainForm->CropRegion1Click();
    // With the whole sound selected the crop starts nothing and the sound is unchanged.
    EXPECT_FALSE(MainForm->IsBusy()) << "the whole sound selected: nothing to crop";
    EXPECT_EQ(Sound(), Cropped);
}

TEST_F(EditCommandTest, NoCommandStartsWhileTheWindowIsBusy)
{
    LoadSound(1, false, 100000);
    SetClipboardWave(WaveImage(1, Staircase(4000)));
    MainForm->SetupSelections(2000, 6000);
    // While busy, each of the six commands below must return without starting a worker or a
    // progress window.
    MainForm->SetBusy(true);
    const QByteArray Before = Sound();
    MainForm->mnuCutclick();
    MainForm->mnuCopyAllClick();
    MainForm->mnuPasteAllKeepClick();
    MainForm->mnuPasteToNewClick();
    MainForm->CropRegion1Click();
    MainForm->CutButtonClick();
    EXPECT_EQ(MainForm->CurrentThread, nullptr);
    EXPECT_EQ(MainForm->ProgressForm, nullptr);
    MainForm->SetBusy(false);
    EXPECT_EQ(Sound(), Before);
}

TEST_F(EditCommandTest, AStaleAbortFlagDoesNotStopTheNextCommand)
{
    // As left by a cancelled operation whose completion did not clear it.
    LoadSound(2, true, EditSoundBytes);
    MainForm->SetupSelections(40000, 240000);
    const QByteArray Before = Sound();
    // Set before the cut to stand for a flag left over; the cut must still run fully, and the flag
    // is cleared afterwards.
    MainForm->CancelRequested = true;
    MainForm->mnuCutclick();
    ASSERT_TRUE(WaitIdle());
    // 300000 - 200000 = 100000 bytes remain.
    EXPECT_EQ(SampleDataLength, EditSoundBytes - 200000);
    EXPECT_TRUE(Sound() == Before.left(40000) + Before.mid(240000));
    EXPECT_FALSE(MainForm->CancelRequested);
}

TEST_F(EditCommandTest, LockAllLocksOnlyTheSegmentBoundaries)
{
    LoadSound(1, false, 100000);
    SetPoints({10000, 20000, 30000});
    // All three points start unlocked so any lock seen afterwards comes from LockAll.
    for (qint32 i = 1; i <= 3; ++i)
        SlicePoints[size_t(i)].Locked = 0;
    SegmentsFromPoints();
    // The segment list is overwritten so that it holds the points at 30000 and the end but not the
    // one at 20000; LockAll then locks the points at 10000 and 30000 and leaves 20000 unlocked.
    SegmentListCount = 2;
    SegmentList[2] = SlicePoints[3];  // the point at 20000 lies below the threshold
    SegmentList[3] = SlicePoints[4];
    MainForm->mnuLockAllClick();
    EXPECT_EQ(SlicePoints[1].Locked, 1);
    EXPECT_EQ(SlicePoints[2].Locked, 0);
    EXPECT_EQ(SlicePoints[3].Locked, 1);
    MainForm->mnuUnlockAllClick();
    EXPECT_EQ(SlicePoints[1].Locked + SlicePoints[2].Locked + SlicePoints[3].Locked, 0);
}

TEST_F(EditCommandTest, EditMenuFollowsTheDocumentSelectionAndClipboard)
{
    TCoolEditOstrelPopup& Menu = *CoolEditOstrelPopup;
    // Order: Cut, Copy, Crop, Clear, Paste keep, Paste new, Paste to new.
    auto States = [&Menu] {
        return QList<bool>{Menu.Cut1->isEnabled(),          Menu.mnuCopyAll->isEnabled(),
                           Menu.CropRegion1->isEnabled(),   Menu.ClearItem->isEnabled(),
                           Menu.mnuPasteAllKeep->isEnabled(), Menu.mnuPasteNew->isEnabled(),
                           Menu.PasteToNewItem->isEnabled()};
    };
    MainForm->EditMenuPopup();
    EXPECT_EQ(States(), QList<bool>({false, false, false, false, false, false, false}));

    SetClipboardWave(WaveImage(1, Staircase(400)));
    MainForm->EditMenuPopup();
    // With a wave on the clipboard but no document, only Paste to new is enabled.
    EXPECT_EQ(States(), QList<bool>({false, false, false, false, false, false, true})) << "no document";

    LoadSound(1, false, 10000);
    MainForm->EditMenuPopup();
    // With a document but no selection, only the three pastes are enabled.
    EXPECT_EQ(States(), QList<bool>({false, false, false, false, true, true, true})) << "nothing selected";

    MainForm->SetupSelections(100, 200);
    Playing = true;
    MainForm->EditMenuPopup();
    // While the sound plays every item is off, Paste to new included.
    EXPECT_EQ(States(), QList<bool>({false, false, false, false, false, false, false})) << "while it plays";
    Playing = false;
    MainForm->EditMenuPopup();
    EXPECT_EQ(States(), QList<bool>({true, true, true, true, true, true, true}));
}

// ---- Cancel and store errors --------------------------------------------------------------------------

// A store whose n-th read or write on a worker stops the worker until the test lets it go, or fails.
class THookStore : public TFileAndMemoryStream {
public:
    using TFileAndMemoryStream::TFileAndMemoryStream;

    // Each worker read counts toward the gate before reading; the stopping read still reads once
    // it is let go.
    qint32 Read(void* Buffer, qint32 Count) override
    {
        Gate(FReads, StopAtRead);
        return TFileAndMemoryStream::Read(Buffer, Count);
    }
    qint32 Write(const void* Buffer, qint32 Count) override
    {
        // When the gate stops this write and FailAtStop is set, 0 bytes are reported and nothing
        // reaches the base store, so the edit sees a failed write.
        if (Gate(FWrites, StopAtWrite) && FailAtStop)
            return 0;
        return TFileAndMemoryStream::Write(Buffer, Count);
    }

    // The Read-th read or the Write-th write on a worker from now on stops (0: none).
    void Arm(int Read, int Write, bool Fail = false)
    {
        // Arm(0, 0) disarms; counters and flags are reset on every call, so each armed command
        // counts from its own first read or write.
        FReads = 0;
        FWrites = 0;
        Reached = false;
        Released = false;
        FailAtStop = Fail;
        StopAtRead = Read;
        StopAtWrite = Write;
    }

    // Atomic because the test thread sets these and reads Reached while the worker reads and
    // writes them.
    std::atomic<int> StopAtRead{0};
    std::atomic<int> StopAtWrite{0};
    std::atomic<bool> FailAtStop{false};  // the stopping write fails instead of waiting
    std::atomic<bool> Reached{false};
    std::atomic<bool> Released{false};

private:
    bool Gate(std::atomic<int>& Count, std::atomic<int>& At)
    {
        // Main-thread calls and a disarmed gate return at once without counting, since the
        // short-circuit skips the increment; only the At-th worker call stops. The increment gives
        // each call its own count, so only one call matches.
        if (plat::IsMainThread() || At == 0 || ++Count != At)
            return false;
        Reached = true;
        // Waits in 1 ms steps, up to 20000 of them, for Released, or does not wait at all when
        // FailAtStop is set; the call returns true even when it gave up waiting.
        for (int Waited = 0; !FailAtStop && !Released && Waited < 20000; ++Waited)
            QThread::msleep(1);
        return true;
    }

    std::atomic<int> FReads{0};
    std::atomic<int> FWrites{0};
};

// Replaces Store (SampleStore or ClipboardStream) by a hook store of the same backing.
THookStore* Hook(TFileAndMemoryStream*& Store)
{
    // Backing and file name are read before the old store is freed and deleted; the new store is
    // created afresh, so the caller must load the sound after hooking.
    const bool InMemory = Store->InMemory();
    const QString Name = Store->FileName();
    FreeTempStore(Store);
    delete Store;
    auto* Replacement = new THookStore(InMemory, plat::fmCreate, Name);
    // The global pointer itself is replaced, so the program uses the hook store from then on; the
    // returned pointer is only a typed handle to it.
    Store = Replacement;
    return Replacement;
}

struct TCancelCase {
    const char* Name;
    TEdit Edit;  // Clear, Crop, PasteKeep; Copy and Undo below
    bool Copy = false;
    bool UndoOfCut = false;
    bool HookClipboard = false;  // stop while the pasted data is read
    // 1-based index of the worker read or write where the command is held; 0 means none.
    int StopAtRead = 0;
    int StopAtWrite = 0;
    const char* Warning = nullptr;  // the question asked; null: none
    plat::TModalResult Answer = plat::mrNone;
    bool Completes = true;  // the edit ends as if not cancelled
};

void PrintTo(const TCancelCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class CancelTest : public EditCommandTest, public ::testing::WithParamInterface<TCancelCase> {};

// For example, "CutYesWhileTheTailMoves" holds the first worker write, answers Yes to the undo
// warning, and still ends with the cut complete.
const TCancelCase CancelCases[] = {
    {"CutYesWhileTheTailMoves", TEdit::Clear, false, false, false, 0, 1, "undo", plat::mrYes, true},
    {"CutNo", TEdit::Clear, false, false, false, 0, 1, "undo", plat::mrNo, true},
    {"CutWhileTheUndoFileIsMade", TEdit::Clear, false, false, false, 2, 0, nullptr, plat::mrNone, false},
    {"CropYes", TEdit::Crop, false, false, false, 0, 1, "undo", plat::mrYes, true},
    {"CropNo", TEdit::Crop, false, false, false, 0, 1, "undo", plat::mrNo, true},
    {"PasteYesWhileTheDataIsWritten", TEdit::PasteKeep, false, false, true, 2, 0, "undo", plat::mrYes, false},
    {"PasteNo", TEdit::PasteKeep, false, false, true, 2, 0, "undo", plat::mrNo, true},
    {"CopyYes", TEdit::Clear, true, false, false, 2, 0, "clipboard", plat::mrYes, false},
    {"CopyNo", TEdit::Clear, true, false, false, 2, 0, "clipboard", plat::mrNo, true},
    // An undo cannot be stopped: no question is asked and it runs to its end.
    {"UndoAsksNothing", TEdit::Clear, false, true, false, 0, 1, nullptr, plat::mrNone, true},
};

std::string CancelName(const ::testing::TestParamInfo<TCancelCase>& Info)
{
    return Info.param.Name;
}

TEST_P(CancelTest, LeavesAConsistentDocumentThatUndoRestores)
{
    const TCancelCase& Case = GetParam();
    // Hooked before LoadSound so the sound is written into the hook store.
    THookStore* Store = Case.HookClipboard ? Hook(ClipboardStream) : Hook(SampleStore);
    LoadSound(2, true, EditSoundBytes);
    SetPoints({24000, 100000, 200000});
    MainForm->SetupSelections(40000, 240000);
    const QByteArray Original = Sound();
    const QByteArray Image = Staircase(200000, 20000);
    // An 8-byte mono image as the earlier clipboard contents, so that a cancelled copy can be told
    // from a completed one.
    const QByteArray OldImage = WaveImage(1, Staircase(8, 7));
    SetClipboardWave(Case.Edit == TEdit::PasteKeep ? WaveImage(2, Image) : OldImage);

    QByteArray Edited;
    if (Case.UndoOfCut) {
        MainForm->mnuCutclick();
        ASSERT_TRUE(WaitIdle());
        // The cut here runs before the store is armed, so it is not held; undoing it gives back
        // the original sound.
        Edited = Original;
    } else if (Case.Edit == TEdit::Clear) {
        // The same slicing as ExpectedSound for a selection from 40000 to 240000.
        Edited = Original.left(40000) + Original.mid(240000);
    } else if (Case.Edit == TEdit::Crop) {
        Edited = Original.mid(40000, 200000);
    } else {
        Edited = Original.left(40000) + Image + Original.mid(240000);
    }
    // The question about the undo data comes only once they exist, as after any earlier edit.
    MainForm->UndoDataValid = true;

    // Armed only now, so loading and the setup cut are never held.
    Store->Arm(Case.StopAtRead, Case.StopAtWrite);
    if (Case.Copy)
        MainForm->mnuCopyAllClick();
    else if (Case.UndoOfCut)
        MainForm->mnuUndoClick();
    else if (Case.Edit == TEdit::Clear)
        MainForm->mnuCutclick();
    else if (Case.Edit == TEdit::Crop)
        MainForm->CropRegion1Click();
    else
        MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteAllKeep);
    // Waits until the worker is parked at the gate, so Cancel arrives in the middle of the
    // operation.
    ASSERT_TRUE(WaitUntil([Store] { return Store->Reached.load(); }));
    {
        // The scripted answers apply only while Cancel is pressed and the worker finishes.
        ScriptedMessages Boxes;
        if (Case.Warning != nullptr)
            Boxes.Expect(QString::fromLatin1(Case.Warning) == "undo" ? UndoWarning : ClipboardWarning, plat::mtWarning,
                         plat::mbYes | plat::mbNo, Case.Answer);
        // The progress window's Cancel is pressed while the worker is held, and then the worker is
        // let go to carry on.
        MainForm->ProgressForm->CoolBtn1Click(nullptr);
        Store->Released = true;
        ASSERT_TRUE(WaitIdle());
    }
    // Disarmed before the undo below, which may run a worker of its own.
    Store->Arm(0, 0);
    EXPECT_FALSE(MainForm->CancelRequested);

    // The document agrees with its sound.
    EXPECT_GE(SampleStore->GetSize(), SampleDataLength);
    EXPECT_EQ(SlicePoints[size_t(SlicePointCount + 1)].Position, SampleDataLength);
    for (qint32 i = 1; i <= SlicePointCount; ++i)
        EXPECT_LT(SlicePoints[size_t(i)].Position, SampleDataLength);
    EXPECT_LE(MainForm->SelEnd, SampleDataLength);
    EXPECT_LE(LoopEnd, quint32(SampleDataLength));

    if (Case.Copy) {
        EXPECT_EQ(Sound(), Original);
        const QByteArray Expected = WaveImage(2, Original.mid(40000, 200000));
        EXPECT_TRUE(ClipboardWave() == (Case.Completes ? Expected : OldImage))
            << "a cancelled copy keeps the clipboard";
        return;
    }
    if (Case.Completes) {
        EXPECT_TRUE(Sound() == Edited) << "the edit ran to its end";
    } else if (Case.Edit == TEdit::PasteKeep) {
        // A stopped paste already has the new length, but only part of its data, so only the
        // length is compared.
        EXPECT_EQ(SampleDataLength, Edited.size()) << "the new layout, part of the data";
    } else {
        EXPECT_TRUE(Sound() == Original) << "stopped before anything changed";
    }

    // If undo data remain, undo must give back the state before the cancelled command, which for
    // the undo case is the cut sound.
    if (MainForm->UndoItemEnabled()) {
        Undo();
        EXPECT_TRUE(Sound() == (Case.UndoOfCut ? Original.left(40000) + Original.mid(240000) : Original));
    } else {
        EXPECT_TRUE(Sound() == Original) << "without undo data nothing may have changed";
    }
}

INSTANTIATE_TEST_SUITE_P(HoldAndAsk, CancelTest, ::testing::ValuesIn(CancelCases), CancelName);

TEST_F(EditCommandTest, StoreErrorsAreShownAndLeaveAConsistentDocument)
{
    struct TCase {
        const char* Name;
        TEdit Edit;
        // The worker write that fails: the first for cut and crop, the second for paste.
        int FailAtWrite;
    };
    const TCase Cases[] = {
        {"cut, while the tail moves", TEdit::Clear, 1},
        {"crop, while the range moves", TEdit::Crop, 1},
        {"paste, while the data is written", TEdit::PasteKeep, 2},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        THookStore* Store = Hook(SampleStore);
        LoadSound(1, false, EditSoundBytes);
        SetPoints({24000, 100000, 200000});
        MainForm->SetupSelections(40000, 240000);
        const QByteArray Original = Sound();
        SetClipboardWave(WaveImage(1, Staircase(100000, 20000)));
        // With Fail set the stopping write returns 0 at once instead of waiting for release.
        Store->Arm(0, Case.FailAtWrite, true);
        {
            ScriptedMessages Boxes;
            // One message containing "write" is expected, answered with OK.
            Boxes.ExpectContaining(QStringLiteral("write"), plat::mrOk);
            if (Case.Edit == TEdit::Clear)
                MainForm->mnuCutclick();
            else if (Case.Edit == TEdit::Crop)
                MainForm->CropRegion1Click();
            else
                MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteAllKeep);
            ASSERT_TRUE(WaitIdle());
        }
        Store->Arm(0, 0);
        EXPECT_GE(SampleStore->GetSize(), SampleDataLength);
        EXPECT_EQ(SlicePoints[size_t(SlicePointCount + 1)].Position, SampleDataLength);
        EXPECT_LE(MainForm->SelEnd, SampleDataLength);
        if (MainForm->UndoItemEnabled())
            Undo();
        // However the failure was handled, the sound must end as it was before the command.
        EXPECT_TRUE(Sound() == Original) << "put back by the worker or by undo";
    }
}

}  // namespace
