// The Process commands end to end on a small document: each command through its worker and completion,
// its result against a computation of its own, and its undo; the channel modes and the View menu's
// channel switches; failures while starting and inside a worker.

#include "tests/shell/WaveViewFixture.h"

#include "engine/ui/SampleRateDialog.h"
#include "engine/ui/NormaliseDialog.h"
#include "engine/ui/QuantiseDialog.h"
#include "engine/ui/ConvertDialog.h"
#include "engine/ui/StripSilenceDialog.h"
#include "shell/BarsAndBeatsFields.h"
#include "shell/EditMenu.h"
#include "shell/HostDialogRunner.h"
#include "shell/ProcessMenu.h"
#include "shell/ViewMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>

namespace {

// A mono sound whose samples spread over the whole range, both signs, no two neighbours alike.
std::vector<qint16> MonoSound(int Frames)
{
    std::vector<qint16> Samples(static_cast<size_t>(Frames));
    for (int I = 0; I < Frames; ++I)
        Samples[size_t(I)] = qint16((I * 7919) % 20001 - 10000);
    return Samples;
}

// Interleaved stereo: left as MonoSound, right different from it.
std::vector<qint16> StereoSound(int Frames)
{
    std::vector<qint16> Samples(static_cast<size_t>(2 * Frames));
    for (int I = 0; I < Frames; ++I) {
        Samples[size_t(2 * I)] = qint16((I * 7919) % 20001 - 10000);
        // Right samples lie in -8000..8000. The product I * 104729 still fits in an int for the
        // largest sound built here, 20000 frames, because 19999 * 104729 is about 2.09e9.
        Samples[size_t(2 * I + 1)] = qint16((I * 104729) % 16001 - 8000);
    }
    return Samples;
}

// Builds an enabled slice point at byte Position for the given channel number. The points compared
// later rely on Locked and Level: a copy keeps Locked 0, and one test changes a Level to 777 to
// tell points apart.
TSlicePoint EnabledPoint(qint32 Position, quint8 Channel, quint8 Locked = 1)
{
    TSlicePoint P;
    P.Position = Position;
    P.Level = 32640;
    P.Enabled = 1;
    P.Locked = Locked;
    P.Channel = Channel;
    return P;
}

// Normalisation as the worker defines it: around the mean when asked, to Percent of full scale.
std::vector<qint16> Normalised(std::vector<qint16> S, int Percent, bool RemoveDC)
{
    // The offset is the mean sample value when RemoveDC is set, otherwise 0. The peak is the
    // largest distance of any sample from that offset.
    double Offset = 0;
    if (RemoveDC) {
        qint64 Sum = 0;
        for (qint16 V : S)
            Sum += V;
        Offset = double(Sum) / double(S.size());
    }
    double Peak = 0;
    for (qint16 V : S)
        Peak = std::max(Peak, std::abs(V - Offset));
    // Worked example: with Percent 50, no D.C. removal and a peak of 10000, Factor is 0.5 * 32767
    // / 10000 = 1.63835. A sample of -2081 then becomes trunc(-3409.4) = -3409.
    const double Factor = Percent / 100.0 * 32767.0 / Peak;
    for (qint16& V : S)
        V = qint16(std::clamp(std::trunc(Factor * (V - Offset)), -32768.0, 32767.0));
    return S;
}

}  // namespace

// Fixture over WaveViewTest with undo switched on and a 200-column view. Every modal dialog the
// shell would run goes to Answer instead. Answer may fill in the dialog, and its return value
// stands for OK (true) or Cancel (false).
class ProcessCommandsTest : public WaveViewTest {
public:
    void SetUp() override
    {
        WaveViewTest::SetUp();
        MainForm->EnableUndo = true;
        // Two hundred columns is the width the pick positions below assume. For example, column
        // 180 of a 2000-byte sound is byte 1800.
        SetViewSize(200, 100);
        // Each dialog run is counted. When no Answer is set, the dialog counts as cancelled.
        SetHostDialogRunner([this](QDialog& Dialog) {
            ++DialogsRun;
            return Answer ? Answer(Dialog) : false;
        });
    }

    void TearDown() override
    {
        // Removes the runner before the base teardown, so no later code can call a lambda that
        // captures this fixture.
        SetHostDialogRunner({});
        WaveViewTest::TearDown();
    }

    // The sound as a fresh document: whole sound in view and in the loop, cursor at 0, no points.
    static void Load(const std::vector<qint16>& Samples, int Channels, bool Linked = false)
    {
        // Resets the shared document globals as well as the samples. Separate stereo gets
        // LastChannel 2; mono and linked stereo get 1.
        LoadSound(Samples, Channels);
        LinkedChannels = Channels == 2 && Linked;
        LastChannel = quint8(Channels == 2 && !Linked ? 2 : 1);
        LoopStart = 0;
        // The loop locators are byte offsets, so the end equals the sound's byte length.
        LoopEnd = quint32(SampleDataLength);
        SlicePointCount = 0;
        // The entry after the last point, here entry 1 with no points, marks the end of the sound.
        // The channel tests check that this entry stays at SampleDataLength.
        SlicePoints[1].Position = SampleDataLength;
        // Clears the undo kind and disables the undo item, so each case starts with nothing to
        // undo. The title carries no "*", which the tests later expect after a change.
        UndoKind = 0;
        MainForm->EnableUndoItem(false);
        MainForm->DocumentName = QStringLiteral("/music/loop.wav");
        MainForm->setWindowTitle(QStringLiteral("loop.wav - Ostrel"));
    }

    static std::vector<qint16> Sound()
    {
        // SampleDataLength counts bytes, so the sound holds half that many 16-bit samples. They
        // are read from the start of the sample store.
        std::vector<qint16> Samples(static_cast<size_t>(SampleDataLength / 2));
        SampleStore->Seek(0, plat::soFromBeginning);
        SampleStore->Read(Samples.data(), SampleDataLength);
        return Samples;
    }

    // Until the command, its worker, its completion and any slice scan it started have finished.
    static void WaitIdle()
    {
        // Waits until the busy flag, the processing thread and the slice-finder thread have all
        // cleared. The assert fails the calling test if that never happens.
        ASSERT_TRUE(WaitUntil([] {
            return !MainForm->IsBusy() && MainForm->CurrentThread == nullptr && MainForm->FinderThread == nullptr;
        }));
    }

    // Strip Silence with a threshold of 1 and a gap of 3000, the slice points kept (PointsMode 1) or
    // cut anew (2), which the dialog opens with, until it has finished.
    void StripSilence(int PointsMode)
    {
        // The points mode is stored before the click because the dialog opens with it. The Answer
        // checks that the dialog shows this mode, sets threshold 1 and gap 3000, then presses OK.
        MainForm->StripPointsMode = PointsMode;
        Answer = [PointsMode](QDialog& D) {
            auto& Form = static_cast<TStripForm&>(D);
            EXPECT_EQ(Form.PointsBox->currentIndex(), PointsMode);
            Form.thresh->setValue(1);
            Form.gap->setValue(3000);
            Form.OKButton->click();
            return true;
        };
        MainForm->StripSilence1Click();
        WaitIdle();
    }

    static void Undo()
    {
        // The same item redoes after an undo, so a second call to Undo() works as a redo. Several
        // tests rely on this.
        ASSERT_TRUE(MainForm->UndoItemEnabled());
        MainForm->mnuUndoClick();
        WaitIdle();
    }

    static void ExpectIdleAfterCommand()
    {
        // Checks that after a command the window is enabled again, the progress form is gone, the
        // cancel flag is cleared and no CVRND* scratch files remain in the temp folder.
        EXPECT_FALSE(MainForm->IsBusy());
        EXPECT_TRUE(MainForm->isEnabled());
        EXPECT_EQ(MainForm->ProgressForm, nullptr);
        EXPECT_FALSE(MainForm->CancelRequested);
        EXPECT_TRUE(QDir(MainForm->TempFolder).entryList({QStringLiteral("CVRND*")}, QDir::Files).isEmpty());
    }

    // Set per case; the shared dialog runner calls it.
    std::function<bool(QDialog&)> Answer;
    int DialogsRun = 0;
};

// ---- each processing command against its own computation, then undone -----------------------------

struct TProcessCase {
    // One processing case has these parts. Prepare sets the selection, channel mode or Answer. Run
    // starts the command. Expected computes the result from the original samples. UndoKind is the
    // undo kind the command must record.
    const char* Name;
    int Channels;
    std::function<void(ProcessCommandsTest&)> Prepare;
    std::function<void()> Run;
    std::function<std::vector<qint16>(std::vector<qint16>)> Expected;
    quint8 UndoKind;
};

TEST_F(ProcessCommandsTest, EachCommandGivesItsComputedResultAndUndoPutsTheSoundBack)
{
    const TProcessCase Cases[] = {
        {"reverse the right channel of a stereo selection", 2,
         [](ProcessCommandsTest&) {
             // Four bytes per stereo frame, so bytes 40 and 200 are frames 10 and 50.
             Select(40, 200);  // frames 10..49
             // Per the case name, channel mode 2 limits the command to the right channel. The
             // expectation changes only the odd (second) samples of each frame.
             MainForm->ChannelMode = 2;
         },
         [] { MainForm->ReverseSelectionClick(); },
         [](std::vector<qint16> S) {
             // The expectation reads from an unchanged copy, so frame F's right sample comes from
             // frame 59 - F. For example, frame 10 takes frame 49's value, and the left samples
             // stay as they were.
             const std::vector<qint16> Before = S;
             for (int F = 10; F < 50; ++F)
                 S[size_t(2 * F + 1)] = Before[size_t(2 * (59 - F) + 1)];
             return S;
         },
         10},
        {"invert the whole mono sound", 1, [](ProcessCommandsTest&) { SetCursor(0); },
         [] { MainForm->Invert1Click(); },
         [](std::vector<qint16> S) {
             // -V - 1 is the bitwise complement. It maps -32768 to 32767 without overflow, and
             // -2081 to 2080.
             for (qint16& V : S)
                 V = qint16(-V - 1);
             return S;
         },
         1},
        {"quantise at level 8", 1,
         [](ProcessCommandsTest& T) {
             // The quantise dialog is answered with level 8. Returning true accepts it.
             T.Answer = [](QDialog& D) {
                 static_cast<TBitForm&>(D).LevelBar->setValue(8);
                 return true;
             };
         },
         [] { MainForm->Bitreduction1Click(); },
         [](std::vector<qint16> S) {
             // Integer division truncates toward zero, so a step of 256 gives -2081 / 256 * 256 =
             // -2048 and 5838 -> 5632.
             for (qint16& V : S)
                 V = qint16(V / 256 * 256);
             return S;
         },
         10},
        {"normalise to 50 percent without D.C. removal", 1,
         [](ProcessCommandsTest& T) {
             // Returning true accepts the dialog with the percentage and D.C. box set here. OK is
             // not clicked.
             T.Answer = [](QDialog& D) {
                 auto& Form = static_cast<TNormForm&>(D);
                 Form.PercentEdit->setText(QStringLiteral("50"));
                 Form.DCCentreBox->setChecked(false);
                 return true;
             };
         },
         [] { MainForm->Normalise1Click(); }, [](std::vector<qint16> S) { return Normalised(S, 50, false); }, 1},
        {"normalise to 100 percent around the mean", 1,
         [](ProcessCommandsTest& T) {
             T.Answer = [](QDialog& D) {
                 auto& Form = static_cast<TNormForm&>(D);
                 Form.PercentEdit->setText(QStringLiteral("100"));
                 Form.DCCentreBox->setChecked(true);
                 return true;
             };
         },
         [] { MainForm->Normalise1Click(); }, [](std::vector<qint16> S) { return Normalised(S, 100, true); }, 1},
        {"silence a mono selection after a 250-frame fade", 1, [](ProcessCommandsTest&) { Select(1000, 1600); },
         [] { MainForm->SilenceSelectionClick(); },
         [](std::vector<qint16> S) {
             // A mono frame is 2 bytes, so bytes 1000..1600 are frames 500..799. The 250 frames
             // before the selection fade linearly by (249 - I) / 249. The first faded frame stays
             // whole and frame 499 reaches 0; each value is rounded to the nearest integer.
             for (int I = 0; I < 250; ++I)
                 S[size_t(250 + I)] = qint16(std::nearbyint(S[size_t(250 + I)] * double(249 - I) / 249));
             std::fill(S.begin() + 500, S.begin() + 800, 0);
             return S;
         },
         10},
        {"silence a selection in the first 250 frames without a fade", 1,
         [](ProcessCommandsTest&) { Select(200, 400); }, [] { MainForm->SilenceSelectionClick(); },
         [](std::vector<qint16> S) {
             // Bytes 200..400 are frames 100..199. Fewer than 250 frames lie before them, so the
             // expected result has no fade, only zeros.
             std::fill(S.begin() + 100, S.begin() + 200, 0);
             return S;
         },
         10},
        {"silence the left channel's segment of separate stereo channels", 2,
         [](ProcessCommandsTest&) {
             // A single point at byte 1600 on channel 2. It also serves as the only segment
             // boundary. The pick at column 180 lies between it and the end entry, so the segment
             // silenced is bytes 1600..2000.
             SlicePoints[1] = EnabledPoint(1600, 2);  // frame 400, left
             SlicePointCount = 1;
             SegmentList[1] = SlicePoints[1];
             SegmentListCount = 1;
             SegmentChannel = 2;
             SegmentPickX = 180;  // 1800 bytes in a 200-column view of 2000
         },
         [] { MainForm->mnuSilenceClick(); },
         [](std::vector<qint16> S) {
             // The range 1600..2000 starts 250 frames early for the fade; only left samples change.
             for (int I = 0; I < 250; ++I)
                 S[size_t(2 * (150 + I))] = qint16(std::nearbyint(S[size_t(2 * (150 + I))] * double(249 - I) / 249));
             // Even indices are the first sample of each frame. Frames 400..499 are cleared in
             // that channel only.
             for (int F = 400; F < 500; ++F)
                 S[size_t(2 * F)] = 0;
             return S;
         },
         10},
    };

    // Each case starts from a freshly loaded sound with Answer cleared. Locators 100..900 are set
    // after Load so the undo can be checked to bring them back.
    for (const TProcessCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Answer = nullptr;
        const std::vector<qint16> Original = Case.Channels == 1 ? MonoSound(1000) : StereoSound(500);
        Load(Original, Case.Channels);
        LoopStart = 100;
        LoopEnd = 900;
        Case.Prepare(*this);
        Case.Run();
        WaitIdle();

        // The command's result must match the case's own computation exactly, and the recorded
        // undo kind must match. The title gains "*" as the modified mark.
        EXPECT_EQ(Sound(), Case.Expected(Original));
        EXPECT_EQ(UndoKind, Case.UndoKind);
        EXPECT_EQ(MainForm->windowTitle(), "loop.wav* - Ostrel");
        ExpectIdleAfterCommand();

        // Undo must restore both the samples and the locators that were in place before the
        // command.
        Undo();
        EXPECT_EQ(Sound(), Original);
        EXPECT_EQ(LoopStart, 100u);
        EXPECT_EQ(LoopEnd, 900u);
    }
}

// The Edit menu's Reverse (Insert) and Silence (Delete) act on the range highlighted in the view, whichever
// tool is down (Preferences puts the default tool down even when cancelled); with nothing highlighted,
// the region tool means the whole sound and any other tool the segment under the pointer.
struct TEditMenuRangeCase {
    // One Edit-menu case has these parts. Tool is the object name of the tool button to press. The
    // selection is given in bytes, and equal ends mean a bare cursor. Item is the popup action to
    // trigger. Expected computes the result.
    const char* Name;
    const char* Tool;
    qint32 SelectionStart;  // bytes; equal ends: only a cursor
    qint32 SelectionEnd;
    QAction* TCoolEditOstrelPopup::*Item;
    std::function<std::vector<qint16>(std::vector<qint16>)> Expected;
};

// Reverses the mono frames First..End-1 in place and returns the copy.
std::vector<qint16> ReversedFrames(std::vector<qint16> S, int First, int End)
{
    std::reverse(S.begin() + First, S.begin() + End);
    return S;
}

TEST_F(ProcessCommandsTest, EditMenuReverseAndSilenceActOnTheHighlightedRangeWhicheverToolIsDown)
{
    // A mono sound of 1000 frames has bytes 400..1000 as frames 200..499. The segment under the
    // pointer, bytes 1200..2000, is frames 600..999.
    const TEditMenuRangeCase Cases[] = {
        {"reverse, segment tool, range", "SelectToolButton", 400, 1000, &TCoolEditOstrelPopup::ReverseItem,
         [](std::vector<qint16> S) { return ReversedFrames(S, 200, 500); }},
        {"reverse, region tool, range", "SelectRegionButton", 400, 1000, &TCoolEditOstrelPopup::ReverseItem,
         [](std::vector<qint16> S) { return ReversedFrames(S, 200, 500); }},
        {"silence, segment tool, range", "SelectToolButton", 1000, 1600, &TCoolEditOstrelPopup::SilenceItem,
         [](std::vector<qint16> S) {
             for (int I = 0; I < 250; ++I)
                 S[size_t(250 + I)] = qint16(std::nearbyint(S[size_t(250 + I)] * double(249 - I) / 249));
             std::fill(S.begin() + 500, S.begin() + 800, 0);
             return S;
         }},
        {"reverse, segment tool, cursor: the segment under the pointer", "SelectToolButton", 400, 400,
         &TCoolEditOstrelPopup::ReverseItem, [](std::vector<qint16> S) { return ReversedFrames(S, 600, 1000); }},
        {"reverse, region tool, cursor: the whole sound", "SelectRegionButton", 400, 400,
         &TCoolEditOstrelPopup::ReverseItem, [](std::vector<qint16> S) { return ReversedFrames(S, 0, 1000); }},
    };
    for (const TEditMenuRangeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::vector<qint16> Original = MonoSound(1000);
        Load(Original, 1);
        // One boundary at byte 1200 splits the sound into two segments. The pick at column 150,
        // byte 1500, falls in the second one.
        SetBoundaries({1200});
        SegmentListCount = 1;
        SegmentList[1] = SlicePoints[1];
        SegmentPickX = 150;  // 1500 bytes: the segment 1200..2000
        // The tool is chosen by checking its button, found by object name.
        MainForm->findChild<QToolButton*>(QString::fromLatin1(Case.Tool))->setChecked(true);
        // Equal ends give only a cursor, which leaves nothing highlighted.
        if (Case.SelectionStart == Case.SelectionEnd)
            SetCursor(Case.SelectionStart);
        else
            Select(Case.SelectionStart, Case.SelectionEnd);
        (CoolEditOstrelPopup->*Case.Item)->trigger();
        WaitIdle();
        EXPECT_EQ(Sound(), Case.Expected(Original));
    }
}

TEST_F(ProcessCommandsTest, QuantiseAndNormaliseKeepTheirDialogValuesAndACancelChangesNothing)
{
    // The first Answer tells the two dialogs apart by type. It checks each one's defaults (100
    // percent with D.C. removal, level 4), changes the fields, and then cancels.
    const std::vector<qint16> Original = MonoSound(1000);
    Load(Original, 1);
    Answer = [](QDialog& D) {
        if (auto* Form = dynamic_cast<TNormForm*>(&D)) {
            EXPECT_EQ(Form->PercentEdit->text(), "100");
            EXPECT_TRUE(Form->DCCentreBox->isChecked());
            Form->PercentEdit->setText(QStringLiteral("70"));
            Form->RecutBox->setChecked(false);
        } else {
            auto& Bits = dynamic_cast<TBitForm&>(D);
            EXPECT_EQ(Bits.LevelBar->value(), 4);
            Bits.LevelBar->setValue(8);
        }
        return false;
    };
    MainForm->Normalise1Click();
    MainForm->Bitreduction1Click();
    EXPECT_EQ(DialogsRun, 2);
    // After the cancels, neither the stored settings nor the sound nor the undo state may change.
    EXPECT_EQ(MainForm->NormalisePercent, "100") << "Cancel keeps nothing";
    EXPECT_EQ(MainForm->QuantiseLevel, 4);
    EXPECT_EQ(Sound(), Original);
    EXPECT_EQ(UndoKind, 0);
    EXPECT_FALSE(MainForm->IsBusy());

    // Accepting keeps the typed 70 and the unticked re-cut box. The D.C. box keeps its default
    // tick, so the expected result normalises around the mean.
    Answer = [](QDialog& D) {
        auto& Form = static_cast<TNormForm&>(D);
        Form.PercentEdit->setText(QStringLiteral("70"));
        Form.RecutBox->setChecked(false);
        return true;
    };
    MainForm->Normalise1Click();
    WaitIdle();
    EXPECT_EQ(MainForm->NormalisePercent, "70");
    EXPECT_FALSE(MainForm->NormaliseRecut);
    EXPECT_EQ(Sound(), Normalised(Original, 70, true));
}

// Normalise runs the percentage typed, whatever it is: above 100 the loudest samples clip (never
// wrap), 0 silences the range.
TEST_F(ProcessCommandsTest, NormaliseRunsExactlyThePercentageTyped)
{
    const std::vector<qint16> Original = MonoSound(1000);
    // 150 must clip, 0 must silence, 37 is an ordinary value and 100000 saturates almost every
    // sample.
    for (const char* Typed : {"150", "0", "37", "100000"}) {
        SCOPED_TRACE(Typed);
        Load(Original, 1);
        // Enables the document commands, so triggering the Process menu action runs the command.
        MainForm->EnableDocumentCommands();
        Answer = [Typed](QDialog& D) {
            auto& Form = static_cast<TNormForm&>(D);
            Form.PercentEdit->setText(QString::fromLatin1(Typed));
            Form.DCCentreBox->setChecked(false);
            // The dialog is accepted only if its OK button is enabled for the typed text. Each run
            // is compared against the normalised expectation, so each of these values must be
            // accepted.
            return Form.OKButton->isEnabled();
        };
        CoolProcessPopup->Normalise1->trigger();
        WaitIdle();
        const std::vector<qint16> Expected = Normalised(Original, std::atoi(Typed), false);
        EXPECT_EQ(Sound(), Expected);
        EXPECT_EQ(MainForm->NormalisePercent, Typed);
    }
    // The last run is at 100000 percent, a factor of 1000 * 32767 / 10000 = 3276.7. Any sample
    // with a magnitude of 11 or more saturates, so both extremes must appear.
    const std::vector<qint16> Last = Sound();
    EXPECT_EQ(*std::max_element(Last.begin(), Last.end()), 32767) << "clipped at full scale";
    EXPECT_EQ(*std::min_element(Last.begin(), Last.end()), -32768);
}

// Twenty pieces come back whole in another order: the chance that a shuffle leaves them in place is
// 1 in 20!, so an unchanged sound means the shuffle did not run.
TEST_F(ProcessCommandsTest, RandomiseAndKeepPointsShufflesThePiecesBetweenTheBoundaries)
{
    constexpr int Piece = 50;
    constexpr int Pieces = 20;
    // Boundaries fall every 100 bytes, at 50 frames. The end entry sits at index 20, and the
    // points and end entry are copied into the segment list.
    const std::vector<qint16> Original = MonoSound(Piece * Pieces);  // every sample value differs
    Load(Original, 1);
    for (int P = 1; P < Pieces; ++P)
        SlicePoints[P] = EnabledPoint(2 * Piece * P, 1);
    SlicePointCount = Pieces - 1;
    SlicePoints[Pieces].Position = SampleDataLength;
    std::copy_n(SlicePoints.begin(), Pieces + 1, SegmentList.begin());
    SegmentListCount = Pieces - 1;

    // Randomise2 is the keep-points variant. The command is given it as the sender.
    MainForm->Randomise1Click(CoolProcessPopup->Randomise2);
    WaitIdle();

    const std::vector<qint16> After = Sound();
    ASSERT_EQ(After.size(), Original.size());
    std::map<qint16, int> FrameOf;
    // Because every value is unique, each sample value maps back to the frame it came from.
    for (int F = 0; F < int(Original.size()); ++F)
        FrameOf[Original[size_t(F)]] = F;
    std::vector<int> Order;
    for (int At = 0; At < int(After.size()); At += Piece) {
        // Each 50-frame block of the result must start at a piece start, and its next 49 samples
        // must follow in original order. Order then records which piece landed in each place.
        const int First = FrameOf.at(After[size_t(At)]);
        ASSERT_EQ(First % Piece, 0) << "no piece starts at frame " << At;
        for (int J = 1; J < Piece; ++J)
            ASSERT_EQ(FrameOf.at(After[size_t(At + J)]), First + J) << "the piece at frame " << At << " is broken";
        Order.push_back(First / Piece);
    }
    std::vector<int> Sorted = Order;
    std::sort(Sorted.begin(), Sorted.end());
    std::vector<int> Kept(Pieces);
    std::iota(Kept.begin(), Kept.end(), 0);
    // The pieces sorted must be 0..19, so each appears exactly once. The unsorted order must
    // differ from 0..19.
    EXPECT_EQ(Sorted, Kept) << "each piece once";
    EXPECT_NE(Order, Kept) << "the pieces kept their order";
    EXPECT_EQ(UndoKind, 17);
    EXPECT_FALSE(MainForm->RandomiseRecut);
    // The slice point count is unchanged, which shows no re-cut scan replaced the points.
    EXPECT_EQ(SlicePointCount, Pieces - 1) << "the points are kept: no slice scan";
    Undo();
    EXPECT_EQ(Sound(), Original);
}

TEST_F(ProcessCommandsTest, StripSilenceRemovesTheSilentRunAndUndoPutsItBack)
{
    // Frames 200..299 are zero, and every other frame holds 1000 + I, which is never zero.
    std::vector<qint16> Original;
    for (int I = 0; I < 500; ++I)
        Original.push_back(I >= 200 && I < 300 ? 0 : qint16(1000 + I));
    Load(Original, 1);
    StripSilence(1);  // keep the old points: no slice scan afterwards

    // Removing the 100 silent frames leaves 400 frames, or 800 bytes. The selection then covers
    // the whole result.
    std::vector<qint16> Expected(Original.begin(), Original.begin() + 200);
    Expected.insert(Expected.end(), Original.begin() + 300, Original.end());
    EXPECT_EQ(Sound(), Expected);
    EXPECT_EQ(UndoKind, 11);
    EXPECT_EQ(MainForm->StripGap, 3000) << "the dialog's bars are kept";
    EXPECT_EQ(MainForm->StripThreshold, 1);
    EXPECT_EQ(MainForm->SelStart, 0);
    EXPECT_EQ(MainForm->SelEnd, 800);
    ExpectIdleAfterCommand();
    Undo();
    EXPECT_EQ(Sound(), Original);
}

// The re-cut after a strip finds new points; its undo brings back exactly the points from before the
// strip (the re-cut must not take the stripped points as the ones to restore), and the redo the
// re-cut's.
TEST_F(ProcessCommandsTest, StripSilenceWithRecutIsUndoneWithThePointsFromBeforeIt)
{
    // A square wave of period 50 at plus and minus 8000, with frames 800..999 silent.
    std::vector<qint16> Original;
    for (int I = 0; I < 2000; ++I)
        Original.push_back(I >= 800 && I < 1000 ? 0 : qint16(I % 50 < 25 ? 8000 : -8000));
    Load(Original, 1);
    // Three points with different Locked values, plus a changed Level on the middle one. A restore
    // that rebuilt points instead of bringing back these exact entries would therefore show up.
    SlicePoints[1] = EnabledPoint(300, 1, 0);
    SlicePoints[2] = EnabledPoint(1700, 1, 1);
    SlicePoints[3] = EnabledPoint(3100, 1, 0);
    SlicePoints[2].Level = 777;
    SlicePointCount = 3;
    SlicePoints[4].Position = SampleDataLength;
    // Before holds entry 0, the three points and the end entry.
    const std::vector<TSlicePoint> Before(SlicePoints.begin(), SlicePoints.begin() + 5);
    StripSilence(2);  // re-cut
    // Removing 200 frames from 2000 leaves 1800 frames, or 3600 bytes.
    ASSERT_EQ(SampleDataLength, 3600);
    ASSERT_EQ(UndoKind, 11);
    // Recut holds the points the re-cut found, together with entry 0 and the end entry.
    const std::vector<TSlicePoint> Recut(SlicePoints.begin(), SlicePoints.begin() + SlicePointCount + 2);

    const auto Same = [](const std::vector<TSlicePoint>& Expected) {
        // Compares the current count and each entry field by field against the expected list,
        // including entry 0 and the end entry.
        if (SlicePointCount + 2 != qint32(Expected.size()))
            return testing::AssertionFailure() << SlicePointCount << " points";
        for (size_t I = 0; I < Expected.size(); ++I) {
            const TSlicePoint& P = SlicePoints[I];
            const TSlicePoint& Q = Expected[I];
            if (P.Position != Q.Position || P.Level != Q.Level || P.Enabled != Q.Enabled || P.Locked != Q.Locked
                || P.Channel != Q.Channel)
                return testing::AssertionFailure() << "entry " << I << " at " << P.Position << ", not " << Q.Position;
        }
        return testing::AssertionSuccess();
    };
    // The first Undo must restore the original sound and the pre-strip points. The second acts as
    // the redo and must restore the re-cut's points.
    Undo();
    EXPECT_EQ(Sound(), Original);
    EXPECT_TRUE(Same(Before)) << "after the undo";
    Undo();
    EXPECT_EQ(SampleDataLength, 3600);
    EXPECT_TRUE(Same(Recut)) << "after the redo";
}

// A strip that finds no silence changes nothing: not the sound, the selection, the locators, the
// modified mark, nor the undo (here the redo of an invert, which must still redo).
TEST_F(ProcessCommandsTest, StripSilenceThatFindsNoSilenceLeavesTheDocumentItsMarkAndItsUndoAsTheyWere)
{
    const std::vector<qint16> Original = MonoSound(1000);  // no two neighbours alike: no silent run
    Load(Original, 1);
    MainForm->StripPointsMode = 1;
    // Inverting and then undoing leaves the undo item offering "&Redo" of the invert. The no-op
    // strip must keep that redo intact.
    MainForm->Invert1Click();
    WaitIdle();
    const std::vector<qint16> Inverted = Sound();
    Undo();
    Select(400, 1200);
    LoopStart = 100;
    LoopEnd = 1800;
    ASSERT_EQ(MainForm->windowTitle(), "loop.wav - Ostrel");
    ASSERT_EQ(MainForm->UndoItemCaption(), "&Redo");
    // Only the threshold is set. The gap keeps whatever value the dialog opens with.
    Answer = [](QDialog& D) {
        auto& Form = static_cast<TStripForm&>(D);
        Form.thresh->setValue(1);
        Form.OKButton->click();
        return true;
    };
    MainForm->StripSilence1Click();
    WaitIdle();

    EXPECT_EQ(Sound(), Original);
    EXPECT_EQ(MainForm->windowTitle(), "loop.wav - Ostrel");
    EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(400, 1200));
    EXPECT_EQ(std::make_pair(LoopStart, LoopEnd), std::make_pair(100u, 1800u));
    // UndoKind 1 is the invert's, as in the processing cases. The strip must not record an undo of
    // its own.
    EXPECT_EQ(UndoKind, 1);
    EXPECT_EQ(MainForm->UndoItemCaption(), "&Redo");
    ExpectIdleAfterCommand();
    // Since the redo is still pending, this call redoes the invert.
    Undo();
    EXPECT_EQ(Sound(), Inverted) << "the redo of the invert";
}

// Four bars of 4/4 over an 8 s loop read 120 BPM. An edit leaves the loop 4 s long (240 BPM once the
// display follows it); its undo must show the tempo of the loop it brings back, and its redo the
// edited one, with no other step in between.
TEST_F(ProcessCommandsTest, UndoAndRedoShowTheTempoOfTheLoopTheyBringBack)
{
    // At 1000 frames a second, 8 s is 8000 mono frames, or 16000 bytes. Four bars of 4/4 are 16
    // beats, so 8 s gives 120 BPM and 4 s gives 240 BPM.
    constexpr quint32 Rate = 1000;
    const struct {
        const char* Name;
        std::function<void(ProcessCommandsTest&)> Shorten;
    } Cases[] = {
        {"strip silence",
         [](ProcessCommandsTest& Test) { Test.StripSilence(1); }},
        {"crop, then the bars entered again",
         [](ProcessCommandsTest&) {
             // Bytes 0..8000 are the first 4 s, which the crop keeps.
             Select(0, 2 * 4 * qint32(Rate));
             MainForm->CropRegion1Click(CoolEditOstrelPopup->CropRegion1);
             WaitIdle();
             // The bars are entered again after the crop, so the tempo is computed over the new 4
             // s loop.
             SetBarsAndBeats(*MainForm, 4, 0);
         }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // 8 s, of which seconds 2 to 6 are silent.
        std::vector<qint16> Original;
        // Seconds 2 to 6 are zero and every other sample is 1000 plus a value below 500, so the
        // only silent run is those 4 s.
        for (int I = 0; I < 8 * int(Rate); ++I)
            Original.push_back(I >= 2 * int(Rate) && I < 6 * int(Rate) ? 0 : qint16(1000 + I % 500));
        Load(Original, 1);
        // The rate is set after Load, so the tempo display works at 1000 frames a second.
        SampleRate = Rate;
        SetBarsAndBeats(*MainForm, 4, 0);
        ASSERT_EQ(MainForm->TempoLabel->text(), "120.000 BPM");

        Case.Shorten(*this);
        // Both edits must leave 4000 frames, or 8000 bytes, with the loop spanning all of it.
        ASSERT_EQ(SampleDataLength, 2 * 4 * qint32(Rate));
        ASSERT_EQ(LoopEnd - LoopStart, quint32(SampleDataLength));
        EXPECT_EQ(MainForm->TempoLabel->text(), "240.000 BPM") << "after the edit";
        Undo();
        // Undo must bring back the 16000-byte loop and the redo the 8000-byte one. The label must
        // follow each step at once.
        ASSERT_EQ(LoopEnd - LoopStart, 2 * 8 * Rate);
        EXPECT_EQ(MainForm->TempoLabel->text(), "120.000 BPM") << "after the undo";
        Undo();
        ASSERT_EQ(LoopEnd - LoopStart, 2 * 4 * Rate);
        EXPECT_EQ(MainForm->TempoLabel->text(), "240.000 BPM") << "after the redo";
    }
}

TEST_F(ProcessCommandsTest, ConvertingMonoToStereoAndBackScalesTheSelectionAndTheChannels)
{
    const std::vector<qint16> Original = MonoSound(1000);
    Load(Original, 1);
    Select(400, 800);
    int Choice = 0;
    // Choice is captured by reference, so later runs pick a different entry. FormShow runs before
    // the index is set.
    Answer = [&Choice](QDialog& D) {
        auto& Form = static_cast<TConvertForm&>(D);
        Form.FormShow();
        Form.ChannelBox->setCurrentIndex(Choice);
        return true;
    };

    // With choice 0, each mono sample is doubled into both channels of a frame, giving linked
    // stereo in channel mode 3.
    MainForm->Convert1Click();
    WaitIdle();
    std::vector<qint16> Doubled;
    for (qint16 V : Original)
        Doubled.insert(Doubled.end(), {V, V});
    EXPECT_EQ(Sound(), Doubled);
    EXPECT_EQ(ChannelCount, 2);
    EXPECT_TRUE(LinkedChannels);
    EXPECT_EQ(MainForm->ChannelMode, 3);
    // The frame size doubles, so byte positions double as well. The selection 400..800 becomes
    // 800..1600, and the loop and view end at 4000.
    EXPECT_EQ(MainForm->SelStart, 800);
    EXPECT_EQ(MainForm->SelEnd, 1600);
    EXPECT_EQ(LoopEnd, 4000u);
    EXPECT_EQ(ViewLength, 4000);
    EXPECT_TRUE(CoolViewPopup->LeftChannel->isEnabled());
    EXPECT_EQ(UndoKind, 2);
    ExpectIdleAfterCommand();

    // Mixing halves each channel with integer division before adding them. Odd values therefore
    // lose one step toward zero: -2081 becomes -1040 + -1040 = -2080.
    Choice = 2;  // mix
    MainForm->Convert1Click();
    WaitIdle();
    std::vector<qint16> Mixed;
    for (qint16 V : Original)
        Mixed.push_back(qint16(V / 2 + V / 2));
    EXPECT_EQ(Sound(), Mixed);
    EXPECT_EQ(ChannelCount, 1);
    // Back in mono, the selection halves to 400..800 and both channel switches are disabled.
    EXPECT_EQ(MainForm->SelStart, 400);
    EXPECT_EQ(MainForm->SelEnd, 800);
    EXPECT_FALSE(CoolViewPopup->LeftChannel->isEnabled());
    EXPECT_FALSE(CoolViewPopup->RightChannel->isEnabled());

    // One undo takes the document back only to the stereo state before the mix.
    Undo();
    EXPECT_EQ(Sound(), Doubled);
    EXPECT_EQ(ChannelCount, 2);
}

TEST_F(ProcessCommandsTest, AdjustSampleRateChangesOnlyTheRateTakesNoZeroAndIsUndoneWithItsLocators)
{
    const std::vector<qint16> Original = MonoSound(1000);
    Load(Original, 1);
    QString Typed;
    // The rate box gets the text directly, and the dialog is always accepted. Only the command's
    // own check can refuse a value.
    Answer = [&Typed](QDialog& D) {
        static_cast<TConRateForm&>(D).RateBox->setEditText(Typed);
        return true;  // as if OK were pressed, whatever the text
    };
    // Zero, text that is not a number, and empty text must all leave the rate at 44100 and record
    // no undo.
    for (const char* Refused : {"0", "abc", ""}) {
        Typed = QString::fromLatin1(Refused);
        MainForm->Adjustsamplerate1Click();
        EXPECT_EQ(SampleRate, 44100u) << Refused;
        EXPECT_EQ(UndoKind, 0) << Refused;
    }

    // An older snapshot's locators must not come back with this undo.
    UndoLoopStart = 4;
    UndoLoopEnd = 8;
    LoopStart = 100;
    LoopEnd = 900;
    Typed = QStringLiteral("22050");
    MainForm->Adjustsamplerate1Click();
    EXPECT_EQ(SampleRate, 22050u);
    // Only the rate changes. The sample data stays as it was, and mono 16-bit at 22050 frames a
    // second is 44100 bytes a second.
    EXPECT_EQ(BytesPerSecond, 44100u);
    EXPECT_EQ(Sound(), Original);
    EXPECT_EQ(UndoKind, 18);
    EXPECT_EQ(MainForm->windowTitle(), "loop.wav* - Ostrel");

    // The locator is moved after the change, so the check below shows that the undo restores 100,
    // not 200 or the planted 4.
    LoopStart = 200;
    Undo();
    EXPECT_EQ(SampleRate, 44100u);
    EXPECT_EQ(LoopStart, 100u);
    EXPECT_EQ(LoopEnd, 900u);
    EXPECT_EQ(Sound(), Original);
}

TEST_F(ProcessCommandsTest, RecutFindsNewPointsAndItsUndoBringsBackThePointsAndLocators)
{
    // 4000 zero frames, or 8000 bytes, with two points at bytes 1000 and 3000. Silence has no
    // onsets, so the re-cut finds none.
    Load(std::vector<qint16>(4000, 0), 1);
    SlicePoints[1] = EnabledPoint(1000, 1);
    SlicePoints[2] = EnabledPoint(3000, 1);
    SlicePointCount = 2;
    SlicePoints[3].Position = SampleDataLength;
    // R on the sound's end, where the recut's snap to the segments leaves it; L snaps away and comes back.
    LoopStart = 100;
    LoopEnd = 8000;
    // Painting and placing the locator buttons puts them in the view before the re-cut moves them.
    MainForm->WaveViewPaint();
    MainForm->PlaceLocatorButtons();
    // Planted stale values. After the undo the locators must read 100 and 8000 again.
    UndoLoopStart = 4;
    UndoLoopEnd = 8;

    MainForm->Recut1Click(CoolProcessPopup->Recut1);
    WaitIdle();
    EXPECT_EQ(SlicePointCount, 0) << "silence has no onsets";
    EXPECT_EQ(UndoKind, 14);

    Undo();
    // Undo must return the exact two points as well as the locators.
    ASSERT_EQ(SlicePointCount, 2);
    EXPECT_EQ(SlicePoints[1].Position, 1000);
    EXPECT_EQ(SlicePoints[2].Position, 3000);
    EXPECT_EQ(LoopStart, 100u);
    EXPECT_EQ(LoopEnd, 8000u);
}

// ---- failures and flags -----------------------------------------------------------------------------

TEST_F(ProcessCommandsTest, AStartThatFailsShowsItsMessageAndLeavesTheWindowIdle)
{
    const std::vector<qint16> Original = MonoSound(1000);
    Load(Original, 1);
    // Undo is turned off and the temp folder points at a directory that does not exist, so both
    // commands fail while starting.
    MainForm->EnableUndo = false;
    MainForm->TempFolder = TestDir() + QStringLiteral("/missing");  // no scratch store can be made there
    ScriptedMessages Boxes;
    // The expected boxes are listed in the order the two commands raise them, each as an error
    // with an OK button, answered OK.
    Boxes.Expect(QStringLiteral("A processing error has occured!\r\n\r\nPlease check that there is sufficient disk "
                                "space available for temporary \r\nfiles."),
                 plat::mtError, plat::mbOK, plat::mrOk);
    Boxes.Expect(QStringLiteral("Cannot create file to perform randomise;\r\nNot enough disk space?"), plat::mtError,
                 plat::mbOK, plat::mrOk);
    MainForm->Invert1Click();
    MainForm->Randomise1Click(CoolProcessPopup->Randomise1);
    // Every scripted box must have been shown. No worker may remain, and the window and sound must
    // be as before.
    Boxes.VerifyAllShown();
    EXPECT_EQ(MainForm->CurrentThread, nullptr);
    ExpectIdleAfterCommand();
    EXPECT_EQ(Sound(), Original);
}

TEST_F(ProcessCommandsTest, AWorkerThatFailsIsShownAndTheWindowReturnsToIdle)
{
    // An all-zero sound gives the worker nothing to scale. The error box only has to contain the
    // given text.
    Load(std::vector<qint16>(1000, 0), 1);  // nothing to normalise: the worker fails
    ScriptedMessages Boxes;
    Boxes.ExpectContaining(QStringLiteral("A processing error has occured!"), plat::mrOk);
    // Accepts the dialog with its defaults.
    Answer = [](QDialog&) { return true; };
    MainForm->Normalise1Click();
    WaitIdle();
    Boxes.VerifyAllShown();
    ExpectIdleAfterCommand();
    EXPECT_EQ(Sound(), std::vector<qint16>(1000, 0));
}

TEST_F(ProcessCommandsTest, AStartClearsAStaleCancelAndWithoutUndoTheUndoItemStaysOff)
{
    const std::vector<qint16> Original = MonoSound(1000);
    Load(Original, 1);
    MainForm->EnableUndo = false;
    // A cancel request left from before must not stop the new run early. The check on the samples
    // shows every sample was inverted.
    MainForm->CancelRequested = true;  // left over from an earlier run
    MainForm->Invert1Click();
    WaitIdle();
    std::vector<qint16> Inverted = Original;
    for (qint16& V : Inverted)
        V = qint16(-V - 1);
    EXPECT_EQ(Sound(), Inverted) << "the whole range was processed";
    // With undo switched off, the undo item stays disabled after the command.
    EXPECT_FALSE(MainForm->UndoItemEnabled());
    ExpectIdleAfterCommand();
}

TEST_F(ProcessCommandsTest, EveryCommandDoesNothingWhileTheWindowIsBusy)
{
    const std::vector<qint16> Original = StereoSound(500);
    Load(Original, 2, true);
    SlicePoints[1] = EnabledPoint(400, 1);
    SlicePointCount = 1;
    // While the window is marked busy, each command is called with a null sender. None of them may
    // open a dialog, start a thread, change the sound, points or undo state, or toggle the channel
    // switches.
    MainForm->SetBusy(true);
    using TCommand = void (TMainForm::*)(QObject*);
    for (TCommand Command :
         {&TMainForm::ReverseSelectionClick, &TMainForm::mnuReverseClick, &TMainForm::SilenceSelectionClick,
          &TMainForm::mnuSilenceClick, &TMainForm::Bitreduction1Click, &TMainForm::Normalise1Click,
          &TMainForm::Invert1Click, &TMainForm::Randomise1Click, &TMainForm::Convert1Click,
          &TMainForm::Adjustsamplerate1Click, &TMainForm::Recut1Click, &TMainForm::StripSilence1Click,
          &TMainForm::LR1Click, &TMainForm::LR2Click, &TMainForm::LeftChannelClick})
        (MainForm->*Command)(nullptr);
    EXPECT_EQ(DialogsRun, 0);
    EXPECT_EQ(MainForm->CurrentThread, nullptr);
    EXPECT_EQ(Sound(), Original);
    EXPECT_EQ(UndoKind, 0);
    EXPECT_EQ(SlicePointCount, 1);
    EXPECT_TRUE(LinkedChannels);
    EXPECT_TRUE(CoolViewPopup->LeftChannel->isChecked());
    // Clears busy so the fixture's teardown finds the window idle.
    MainForm->SetBusy(false);
}

// ---- channel modes ----------------------------------------------------------------------------------

TEST_F(ProcessCommandsTest, SeparateChannelsGetEachLinkedPointTwiceTwoBytesApart)
{
    // Linked stereo with one point at each of bytes 400 and 1200, both on channel 1.
    Load(StereoSound(500), 2, true);
    SlicePoints[1] = EnabledPoint(400, 1);
    SlicePoints[2] = EnabledPoint(1200, 1, 0);
    SlicePointCount = 2;
    MainForm->LR1Click();

    ASSERT_EQ(SlicePointCount, 4);
    // Each linked point becomes a channel-2 entry at its own byte and a channel-1 entry two bytes
    // later, which is the frame's second sample. The end entry moves to index 5.
    const std::pair<qint32, quint8> Expected[] = {{400, 2}, {402, 1}, {1200, 2}, {1202, 1}};
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(SlicePoints[size_t(I + 1)].Position, Expected[I].first) << I;
        EXPECT_EQ(SlicePoints[size_t(I + 1)].Channel, Expected[I].second) << I;
    }
    EXPECT_EQ(SlicePoints[4].Locked, 0) << "the copy keeps the point's bytes";
    EXPECT_EQ(SlicePoints[5].Position, SampleDataLength);
    EXPECT_FALSE(LinkedChannels);
    EXPECT_EQ(FirstChannel, 1);
    EXPECT_EQ(LastChannel, 2);
}

TEST_F(ProcessCommandsTest, SeparatingTooManyPointsStopsAtTheArrayAndSaysSo)
{
    // 5000 linked points would need 10000 entries after separating, more than the array holds.
    Load(StereoSound(20000), 2, true);
    for (int I = 1; I <= 5000; ++I)
        SlicePoints[size_t(I)] = EnabledPoint(I * 8, 1);
    SlicePointCount = 5000;
    ScriptedMessages Boxes;
    Boxes.ExpectContaining(QStringLiteral("Found points may exceed 8192"), plat::mrOk);
    MainForm->LR1Click();
    Boxes.VerifyAllShown();
    // The last kept entry is point 4095's second copy, at 4095 * 8 + 2. So 4095 whole pairs, 8190
    // entries, remain, and the end entry follows them.
    ASSERT_EQ(SlicePointCount, MaxSlicePoints - 1);
    EXPECT_EQ(SlicePoints[size_t(SlicePointCount)].Position, 4095 * 8 + 2) << "both channels keep the same points";
    EXPECT_EQ(SlicePoints[size_t(SlicePointCount + 1)].Position, SampleDataLength);
}

TEST_F(ProcessCommandsTest, LinkingMergesPointsWithinAColumnAndKeepsTheLastOneBeforeTheEnd)
{
    // Separate stereo of 500 frames, 2000 bytes. The locators sit off the 4-byte frame grid, and
    // linking pulls them onto it: 102 becomes 100 and 1999 becomes 1996.
    Load(StereoSound(500), 2);
    LoopStart = 102;
    LoopEnd = 1999;
    // With the 200-column view, Spacing is 2000 / 200 * 4 = 40 bytes. The asserts check that
    // points meant to stay separate lie further apart than this.
    const double Spacing = double(SampleDataLength) / MainForm->WaveView->width() * 4;
    ASSERT_LT(Spacing, 398) << "the view is wide enough for the points below to stay apart";
    // NearEnd is 1984, and NearEnd + 2 lies 14 bytes from the end entry, which is within Spacing.
    const qint32 NearEnd = SampleDataLength - 16;  // closer to the end entry than Spacing
    ASSERT_LT(SampleDataLength - (NearEnd + 2), Spacing);
    SlicePoints[1] = EnabledPoint(400, 2);
    SlicePoints[2] = EnabledPoint(402, 1);
    SlicePoints[3] = EnabledPoint(802, 1);
    SlicePoints[4] = EnabledPoint(NearEnd, 2);
    SlicePoints[5] = EnabledPoint(NearEnd + 2, 1);
    SlicePointCount = 5;
    SlicePoints[6].Position = SampleDataLength;

    // The pair at 400/402 becomes one point at 400, and 802 snaps to the frame start 800. The
    // near-end pair becomes NearEnd, all on channel 1.
    MainForm->LR2Click();
    ASSERT_EQ(SlicePointCount, 3);
    const qint32 Expected[] = {400, 800, NearEnd};
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(SlicePoints[size_t(I + 1)].Position, Expected[I]) << I;
        EXPECT_EQ(SlicePoints[size_t(I + 1)].Channel, 1) << I;
    }
    EXPECT_EQ(SlicePoints[4].Position, SampleDataLength);
    EXPECT_EQ(LoopStart, 100u);
    EXPECT_EQ(LoopEnd, 1996u);
    EXPECT_TRUE(LinkedChannels);
    EXPECT_EQ(LastChannel, 1);
}

// A sound of fewer bytes than the view has columns keeps the points of both channels apart; linked,
// the two points of one frame still become one.
TEST_F(ProcessCommandsTest, LinkingATinySoundLeavesOnePointPerFrame)
{
    // Ten stereo frames are 40 bytes, so Spacing is 40 / 200 * 4 = 0.8 bytes. That is under the
    // two bytes between the channels of one frame.
    Load(StereoSound(10), 2);
    ASSERT_LT(double(SampleDataLength) / MainForm->WaveView->width() * 4, 2);
    SlicePoints[1] = EnabledPoint(16, 2);
    SlicePoints[2] = EnabledPoint(18, 1);
    SlicePointCount = 2;
    SlicePoints[3].Position = SampleDataLength;

    // The two entries at bytes 16 and 18 are the same frame, and linking keeps one point at 16
    // with the end entry after it.
    MainForm->LR2Click();
    ASSERT_EQ(SlicePointCount, 1);
    EXPECT_EQ(SlicePoints[1].Position, 16);
    EXPECT_EQ(SlicePoints[2].Position, SampleDataLength);
}

TEST_F(ProcessCommandsTest, HidingAChannelNarrowsThePointChannelsAndTheLastShownChannelStays)
{
    Load(StereoSound(500), 2);
    QAction* Left = CoolViewPopup->LeftChannel;
    QAction* Right = CoolViewPopup->RightChannel;
    // With the first switch unticked, both FirstChannel and LastChannel become 2, and channel mode
    // 2 follows.
    MainForm->LeftChannelClick();
    EXPECT_FALSE(Left->isChecked());
    EXPECT_EQ(FirstChannel, 2);
    EXPECT_EQ(LastChannel, 2);
    EXPECT_EQ(MainForm->ChannelMode, 2) << "both channels became the one still shown";

    // Hiding the only shown channel is refused, so the switch stays ticked.
    MainForm->RightChannelClick();
    EXPECT_TRUE(Right->isChecked()) << "at least one channel stays shown";
    EXPECT_EQ(FirstChannel, 2);

    MainForm->LeftChannelClick();
    EXPECT_TRUE(Left->isChecked());
    EXPECT_EQ(FirstChannel, 1);
    EXPECT_EQ(LastChannel, 2);

    // A selection in the channel that goes out of sight is dropped.
    Select(400, 800);
    MainForm->ChannelMode = 2;
    MainForm->RightChannelClick();
    EXPECT_EQ(MainForm->SelectionList.size(), 3u);
    EXPECT_EQ(MainForm->SelStart, MainForm->SelEnd);
}
