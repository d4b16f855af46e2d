// The toolbars and the controls on them: the layout and the visibility toggles across a restart, the
// locators' snapping, the sensitivity slider, bars, beats, tempo and time signature, the icon toggles,
// the transport captions and the hints in the status bar.

#include "tests/shell/WaveViewFixture.h"

#include "engine/WaveDevice.h"
#include "platform/wavedev/NullWaveDevice.h"
#include "shell/UpDownControl.h"
#include "shell/ViewMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

// 40,000 bytes of mono sound over a view 400 columns wide: 100 bytes a column.
constexpr int ViewColumns = 400;
// Each frame is one 16-bit sample in mono, so 20,000 frames make the 40,000 bytes; the staircase
// test below loads a qint16 vector of this length over the same view.
constexpr size_t SoundFrames = 20000;
// The boundaries are byte offsets. At 100 bytes a column they sit at columns 80, 120, 200 and 300,
// and the midpoints between neighbours fall at columns 100, 160 and 250.
const std::vector<qint32> Boundaries = {8000, 12000, 20000, 30000};

// Looks up a time-signature item by the tag in its data, not by its place in the menu; the result
// is nullptr when no item carries that tag.
QAction* TimeSignatureItem(int Tag)
{
    for (QAction* Item : MainForm->TimeSignatureMenu->actions())
        if (Item->data().toInt() == Tag)
            return Item;
    return nullptr;
}

// Takes one step per unit of Times: up for a positive count, down for a negative one, and no steps
// at all for zero.
void StepUpDown(TUpDown* UpDown, int Times)
{
    for (int N = 0; N < std::abs(Times); ++N)
        UpDown->Step(Times > 0);
}

}  // namespace

// ---- layout and visibility across a restart -------------------------------------------------------------

TEST_F(ShellTest, HiddenToolbarsAndTheLayoutSurviveARestart)
{
    // The File toolbar is hidden through its menu item, and the Edit toolbar is toggled twice so
    // that it ends up shown. The Play toolbar is moved to the bottom area, so the restart has both
    // visibility and position to restore.
    StartAndShow();
    MainForm->ViewFTItemClick();
    EXPECT_TRUE(MainForm->FileToolbar->isHidden());
    EXPECT_FALSE(MainForm->FilePop->isChecked());
    EXPECT_FALSE(CoolViewPopup->ViewFTItem->isChecked());
    MainForm->ViewETItemClick();
    MainForm->ViewETItemClick();
    EXPECT_FALSE(MainForm->EditToolbar->isHidden());
    EXPECT_TRUE(MainForm->EditPop->isChecked());
    MainForm->addToolBar(Qt::BottomToolBarArea, MainForm->PlayToolbar);
    ASSERT_TRUE(CloseMainForm());
    DestroyApplicationForms();
    // With the forms destroyed and the module values reset, whatever the second start shows can
    // only come from what closing the window stored.
    ResetShellState();

    StartAndShow();
    EXPECT_TRUE(MainForm->FileToolbar->isHidden());
    EXPECT_FALSE(MainForm->FilePop->isChecked());
    EXPECT_FALSE(CoolViewPopup->ViewFTItem->isChecked());
    EXPECT_TRUE(MainForm->EditPop->isChecked());
    EXPECT_TRUE(MainForm->ViewPop->isChecked());
    EXPECT_EQ(MainForm->toolBarArea(MainForm->PlayToolbar), Qt::BottomToolBarArea);

    // Showing the File toolbar again rechecks both of its marks: the item on the main window's
    // popup and the one in CoolViewPopup.
    MainForm->ViewFTItemClick();
    EXPECT_FALSE(MainForm->FileToolbar->isHidden());
    EXPECT_TRUE(MainForm->FilePop->isChecked());
    EXPECT_TRUE(CoolViewPopup->ViewFTItem->isChecked());
    // Hidden other than through its marks, a toolbar takes its marks with it.
    MainForm->ViewToolbar->hide();
    // Both marks follow the toolbar even though hide() went around the menu items.
    EXPECT_FALSE(MainForm->ViewPop->isChecked());
    EXPECT_FALSE(CoolViewPopup->ViewVTItem->isChecked());
}

// ---- locators -----------------------------------------------------------------------------------------------

class LocatorTest : public WaveViewTest {
public:
    // The sound is mono at 4000 Hz. The boundaries are set before Render, so the segment list it
    // builds holds them when a locator is dropped.
    void SetUp() override
    {
        WaveViewTest::SetUp();
        LoadSound(Silence(SoundFrames), 1, 4000);
        SetViewSize(ViewColumns, 100);
        SetBoundaries(Boundaries);
        Render();  // builds the segment list
    }

    // Drops L with its left edge, or R with its right edge, at view column Column.
    static void DropAt(bool Left, int Column)
    {
        // The locator buttons are placed in the same coordinates as the view's x(), so the view's
        // left edge is added to turn a view column into a button position. R is moved left by its
        // own width so that its right edge lands on Column. The mouse-up is sent with coordinates
        // 0, 0, so the drop position is carried only by where the button has been moved.
        const int ViewLeft = MainForm->WaveView->x();
        if (Left) {
            MainForm->LeftLocatorButton->move(ViewLeft + Column, MainForm->LeftLocatorButton->y());
            MainForm->LeftLocatorButtonMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
        } else {
            MainForm->RightLocatorButton->move(ViewLeft + Column - MainForm->RightLocatorButton->width(), MainForm->RightLocatorButton->y());
            MainForm->RightLocatorButtonMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
        }
    }
};

// A drop at column C stands for byte C × 100. For example, L at column 101 is byte 10,100, past
// the 10,000 midpoint of 8000 and 12000, so it snaps to 12,000. Column 100 is exactly halfway and
// keeps 8000. R at 450 is byte 45,000, beyond the 40,000 end, so it takes the end. R at 50 lies
// before L at 12,000, so it takes 20,000, the first boundary after L.
struct SnapRow {
    const char* Name;
    bool Left;
    quint32 LoopFrom, LoopTo;
    int Column;       // where the button is dropped
    quint32 Snapped;  // the locator's new position
};

void PrintTo(const SnapRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

// Each SnapRow sets a loop range, drops one locator and names the position that locator must snap
// to.
class LocatorSnapTest : public LocatorTest, public ::testing::WithParamInterface<SnapRow> {};

TEST_P(LocatorSnapTest, DroppedLocatorSnapsToABoundaryWithoutCrossingTheOther)
{
    const SnapRow& Row = GetParam();
    LoopStart = Row.LoopFrom;
    LoopEnd = Row.LoopTo;
    DropAt(Row.Left, Row.Column);

    const int ViewLeft = MainForm->WaveView->x();
    // The snapped byte maps back to a column by integer division. For example, 12,000 becomes
    // column 120, where the button's left edge (L) or right edge (R) must sit after the snap.
    const int Column = int(Row.Snapped / 100);
    if (Row.Left) {
        EXPECT_EQ(LoopStart, Row.Snapped);
        EXPECT_EQ(LoopEnd, Row.LoopTo);
        EXPECT_EQ(MainForm->LeftLocatorButton->x(), ViewLeft + Column);
    } else {
        EXPECT_EQ(LoopEnd, Row.Snapped);
        EXPECT_EQ(LoopStart, Row.LoopFrom);
        EXPECT_EQ(MainForm->RightLocatorButton->x(), ViewLeft + Column - MainForm->RightLocatorButton->width());
    }
    EXPECT_LT(LoopStart, LoopEnd);
    // A finished drop leaves no drag in progress.
    EXPECT_FALSE(MainForm->LocatorDrag);
}

// Boundaries at 8000, 12000, 20000 and 30000; the sound ends at 40000.
INSTANTIATE_TEST_SUITE_P(
    Drops, LocatorSnapTest,
    ::testing::Values(SnapRow{"LPastTheMidpointTakesTheLaterBoundary", true, 0, 40000, 101, 12000},
                      SnapRow{"LExactlyHalfwayTakesTheEarlierBoundary", true, 0, 40000, 100, 8000},
                      SnapRow{"LBeforeTheFirstBoundaryTakesTheStart", true, 12000, 40000, 30, 0},
                      SnapRow{"LBeyondRTakesTheLastBoundaryBeforeR", true, 0, 20000, 350, 12000},
                      SnapRow{"LJustShortOfRsFrameStaysOutOfIt", true, 0, 20002, 199, 12000},
                      SnapRow{"RPastTheMidpointTakesTheLaterBoundary", false, 0, 40000, 251, 30000},
                      SnapRow{"RExactlyHalfwayTakesTheEarlierBoundary", false, 0, 40000, 250, 20000},
                      SnapRow{"RBeyondTheEndTakesTheEnd", false, 0, 20000, 450, 40000},
                      SnapRow{"RBeforeLTakesTheFirstBoundaryAfterL", false, 12000, 40000, 50, 20000}),
    [](const ::testing::TestParamInfo<SnapRow>& Info) { return std::string(Info.param.Name); });

// A Ctrl-click at view column 126 is byte 12,600. That lies below the 16,000 midpoint of 12,000
// and 20,000, so L goes to 12,000. The left button moves L and the right button moves R.
TEST_F(LocatorTest, CtrlClickBelowTheBarsMovesTheLocatorOfThatButton)
{
    LoopStart = 0;
    LoopEnd = 40000;
    const int ViewLeft = MainForm->WaveView->x();
    MainForm->epImagePanel1MouseUp(Qt::LeftButton, Qt::NoModifier, ViewLeft + 126, 200);
    EXPECT_EQ(LoopStart, 0u);  // without Ctrl nothing moves
    MainForm->epImagePanel1MouseUp(Qt::LeftButton, Qt::ControlModifier, ViewLeft + 126, 200);
    EXPECT_EQ(LoopStart, 12000u);
    MainForm->epImagePanel1MouseUp(Qt::RightButton, Qt::ControlModifier, ViewLeft + 240, 200);
    // R's left edge at column 240 puts its right edge 19 columns further, past the midpoint 250.
    EXPECT_EQ(LoopEnd, 30000u);
    // After its move, R is still visible inside the panel that holds the view.
    EXPECT_TRUE(MainForm->RightLocatorButton->isVisibleTo(MainForm->epImagePanel1));
}

TEST_F(LocatorTest, MovingALocatorWhileTheLoopPlaysRestartsItOnTheNewRegion)
{
    // Every frame holds its own index. The values therefore never repeat in 20,000 frames, and any
    // 16-byte run identifies exactly one place in the sound.
    std::vector<qint16> Staircase(SoundFrames);
    for (size_t K = 0; K < SoundFrames; ++K)
        Staircase[K] = qint16(K);
    LoadSound(Staircase, 1, 4000);
    SetBoundaries(Boundaries);
    Render();
    // The device's record of played data is cleared before the loop starts, so only what this test
    // plays is searched.
    plat::NullWaveDevice::Clear();
    MainForm->WaveSeconds = 1;
    LoopStart = 8000;
    LoopEnd = 12000;
    MainForm->LocatorLoopButton->click();
    ASSERT_TRUE(MainForm->LoopPlaying);

    // R dropped at column 260 is byte 26,000, past the 25,000 midpoint, so it snaps to 30,000,
    // well beyond the old loop end of 12,000.
    DropAt(false, 260);
    EXPECT_EQ(LoopEnd, 30000u);
    EXPECT_TRUE(MainForm->LoopPlaying);
    EXPECT_TRUE(MainForm->LocatorLoopButton->isChecked());
    EXPECT_EQ(MainForm->LoopPlayStart, 8000u);
    EXPECT_EQ(MainForm->LoopPlayEnd, 30000u);
    // Samples the old loop never reached are heard now.
    QByteArray Beyond(16, '\0');
    // Sixteen bytes (eight frames) are read from byte 12,000, where the old loop ended. Finding
    // them among the played bytes shows that playback now covers the new region.
    SampleStore->Seek(12000, plat::soFromBeginning);
    SampleStore->Read(Beyond.data(), qint32(Beyond.size()));
    EXPECT_TRUE(WaitUntil([&] { return plat::NullWaveDevice::Played().contains(Beyond); }, 10000));
    // Playback is stopped so that it does not run on into TearDown.
    MainForm->StopButtonClick();
}

TEST_F(ShellTest, InTheCutEditionTheLocatorsAreTheSelection)
{
    // This test runs on the plain shell fixture, so it calls WaveViewTest's and LocatorTest's
    // static helpers directly. It uses the same drops as the snap rows: L at 101 goes to 12,000
    // and R at 251 goes to 30,000.
    ASSERT_TRUE(Start(CorvaneEdition));
    WaveViewTest::LoadSound(WaveViewTest::Silence(SoundFrames), 1, 4000);
    WaveViewTest::SetViewSize(ViewColumns, 100);
    WaveViewTest::SetBoundaries(Boundaries);
    WaveViewTest::Render();
    LoopStart = 0;
    LoopEnd = 40000;
    LocatorTest::DropAt(true, 101);
    LocatorTest::DropAt(false, 251);
    EXPECT_EQ(MainForm->SelStart, 12000);
    EXPECT_EQ(MainForm->SelEnd, 30000);
}

// ---- sensitivity ----------------------------------------------------------------------------------------------

struct SliderRow {
    // The four rows below fit Threshold = 65534 − Position. For example, position 65435 gives
    // threshold 99, which lies under the boundaries' level of 100, so segments appear.
    int Position;
    qint32 Threshold;
    const char* Label;
    bool Segments;  // the boundaries' level (100) lies above the threshold
};

class SensitivityTest : public LocatorTest, public ::testing::WithParamInterface<SliderRow> {};

TEST_P(SensitivityTest, SliderSetsTheThresholdItsLabelAndTheSegments)
{
    const SliderRow& Row = GetParam();
    // Moving the slider to a different value first makes the second setValue a real change, so the
    // slider reacts even when it already sat at Position.
    MainForm->SensitivityBar->setValue(Row.Position == 0 ? 1 : 0);  // so that the next value is a change
    MainForm->SensitivityBar->setValue(Row.Position);
    EXPECT_EQ(SensitivityThreshold, Row.Threshold);
    EXPECT_EQ(MainForm->SensitivityLabel->text(), QString::fromLatin1(Row.Label));
    EXPECT_EQ(SegmentListCount > 0, Row.Segments);
    // The menu item PopUpZts is enabled exactly when segments exist.
    EXPECT_EQ(MainForm->PopUpZts->isEnabled(), Row.Segments);
}

// Position 65435 is 99.85% of 65535 and is labelled 100%; only the rows with thresholds 99 and −1
// lie below 100 and give segments.
INSTANTIATE_TEST_SUITE_P(Positions, SensitivityTest,
                         ::testing::Values(SliderRow{0, 65534, "0%", false}, SliderRow{32767, 32767, "50%", false},
                                           SliderRow{65435, 99, "100%", true}, SliderRow{65535, -1, "100%", true}));

// ---- bars, beats, tempo and time signature --------------------------------------------------------------------

class TempoTest : public WaveViewTest {
public:
    // Two seconds of loop at 44,100 Hz, 16 bits.
    static void LoadTwoSeconds(int Channels)
    {
        // Three seconds of frames are loaded. At 2 bytes a sample, one second is 88,200 × Channels
        // bytes. LoopStart is half of that (44,100 bytes in mono), and LoopEnd lies two seconds of
        // bytes later (220,500 in mono), inside the sound.
        LoadSound(Silence(size_t(3 * 44100 * Channels)), Channels, 44100);
        LoopStart = 44100 * 2 * Channels / 2;
        LoopEnd = LoopStart + 2 * 44100 * 2 * Channels;
    }
};

// SignatureTag selects the menu item by its data. Going by the row names, tag 0 is 3/4, 1 is 4/4,
// 2 is 6/8 and 3 is 7/8.
struct TempoRow {
    const char* Name;
    int Channels;
    int SignatureTag;
    int Bars;
    int Beats;
    const char* Text;
};

void PrintTo(const TempoRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

class TempoTableTest : public TempoTest, public ::testing::WithParamInterface<TempoRow> {};

// The time signature is chosen before bars and beats are stepped, and the tempo label is checked
// after both have been set.
TEST_P(TempoTableTest, BarsAndBeatsOverTheLoopGiveTheTempo)
{
    const TempoRow& Row = GetParam();
    LoadTwoSeconds(Row.Channels);
    QAction* Item = TimeSignatureItem(Row.SignatureTag);
    Item->trigger();
    EXPECT_EQ(MainForm->TimeSignatureButton->text(), Item->text());
    StepUpDown(MainForm->BarsUpDown, Row.Bars);
    StepUpDown(MainForm->BeatsUpDown, Row.Beats);
    EXPECT_EQ(MainForm->BarsLabel->text(), QString::number(Row.Bars));
    EXPECT_EQ(MainForm->BeatsLabel->text(), QString::number(Row.Beats));
    EXPECT_EQ(MainForm->TempoLabel->text(), QString::fromLatin1(Row.Text));
    EXPECT_EQ(MainForm->BarCount, Row.Bars);
    EXPECT_EQ(MainForm->BeatCount, Row.Beats);
}

// Every row fits tempo = quarter-note beats × 60 / 2 seconds, with an eighth counted as half a
// beat. Two bars of 6/8 plus three beats make 15 eighths, which is 7.5 beats, giving 225 BPM. Five
// beats of 4/4 give 150 BPM. The stereo row doubles the bytes but not the seconds, so it keeps 240
// BPM.
INSTANTIATE_TEST_SUITE_P(
    Tempi, TempoTableTest,
    ::testing::Values(TempoRow{"TwoBarsOfFourFour", 1, 1, 2, 0, "240.000 BPM"},
                      TempoRow{"TwoBarsOfFourFourInStereo", 2, 1, 2, 0, "240.000 BPM"},
                      TempoRow{"TwoBarsOfThreeFour", 1, 0, 2, 0, "180.000 BPM"},
                      TempoRow{"TwoBarsAndThreeBeatsOfSixEight", 1, 2, 2, 3, "225.000 BPM"},
                      TempoRow{"OneBarOfSevenEight", 1, 3, 1, 0, "105.000 BPM"},
                      TempoRow{"FiveBeats", 1, 1, 0, 5, "150.000 BPM"}),
    [](const ::testing::TestParamInfo<TempoRow>& Info) { return std::string(Info.param.Name); });

// One bar of 4/4 over two seconds is four beats, which is 120 BPM. Stepping back to zero bars then
// leaves that tempo in place.
TEST_F(TempoTest, NoBarsAndNoBeatsLeaveTheTempoAsItWas)
{
    LoadTwoSeconds(1);
    StepUpDown(MainForm->BarsUpDown, 1);
    EXPECT_EQ(MainForm->TempoLabel->text(), QStringLiteral("120.000 BPM"));
    StepUpDown(MainForm->BarsUpDown, -1);
    EXPECT_EQ(MainForm->BarsLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(MainForm->TempoLabel->text(), QStringLiteral("120.000 BPM"));
}

// LoadTwoSeconds is not called, so there is no sound. The 3/4 item stays unchecked, the numerator
// stays 4, and the bars stay 0.
TEST_F(TempoTest, WithoutADocumentTheControlsChangeNothing)
{
    QAction* ThreeFour = TimeSignatureItem(0);
    ThreeFour->trigger();
    EXPECT_EQ(MainForm->TimeSignatureButton->text(), QStringLiteral("4/4"));
    EXPECT_FALSE(ThreeFour->isChecked());
    EXPECT_TRUE(TimeSignatureItem(1)->isChecked());
    EXPECT_EQ(MainForm->TimeSigNumerator, 4);
    StepUpDown(MainForm->BarsUpDown, 2);
    EXPECT_EQ(MainForm->BarsLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(MainForm->TempoLabel->text(), QStringLiteral("0.000 BPM"));
}

struct CheckRow {
    const char* Name;
    const char* Bars;
    const char* Beats;
    plat::TModalResult Answer;  // mrNone: no question
    bool Result;
    const char* BarsAfter;
    const char* TempoAfter;
};

void PrintTo(const CheckRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

class CheckTempoTest : public TempoTest, public ::testing::WithParamInterface<CheckRow> {};

// The labels are written directly rather than through the up-downs, so no tempo is computed from
// them. Only the answer Yes makes CheckTempo set one bar and show a tempo.
TEST_P(CheckTempoTest, AskForOneBarOnlyWhenThereIsNoTempo)
{
    const CheckRow& Row = GetParam();
    LoadTwoSeconds(1);
    MainForm->BarsLabel->setText(QString::fromLatin1(Row.Bars));
    MainForm->BeatsLabel->setText(QString::fromLatin1(Row.Beats));
    // A warning box is scripted only for rows that expect the question. VerifyAllShown then checks
    // that each scripted box did appear.
    ScriptedMessages Boxes;
    if (Row.Answer != plat::mrNone)
        Boxes.Expect(QStringLiteral("No tempo information has been set!\r\nSet to one bar?"), plat::mtWarning,
                     plat::mbYes | plat::mbCancel, Row.Answer);
    EXPECT_EQ(MainForm->CheckTempo(), Row.Result);
    Boxes.VerifyAllShown();
    EXPECT_EQ(MainForm->BarsLabel->text(), QString::fromLatin1(Row.BarsAfter));
    EXPECT_EQ(MainForm->TempoLabel->text(), QString::fromLatin1(Row.TempoAfter));
    if (Row.Answer == plat::mrYes) {
        EXPECT_EQ(MainForm->BarsUpDown->Position(), 1);
        EXPECT_EQ(MainForm->BeatsLabel->text(), QStringLiteral("0"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CheckTempoTest,
    ::testing::Values(CheckRow{"BarsSet", "2", "0", plat::mrNone, true, "2", "0.000 BPM"},
                      CheckRow{"BeatsSet", "0", "3", plat::mrNone, true, "0", "0.000 BPM"},
                      CheckRow{"NoneAndCancel", "0", "0", plat::mrCancel, false, "0", "0.000 BPM"},
                      CheckRow{"NoneAndOneBar", "0", "0", plat::mrYes, true, "1", "120.000 BPM"}),
    [](const ::testing::TestParamInfo<CheckRow>& Info) { return std::string(Info.param.Name); });

// ---- icon toggles, captions, hints ------------------------------------------------------------------------------

TEST_F(ShellTest, IconTogglesStartFromTheSettingsAndFlipTheirFlags)
{
    // The settings are written before Start so that the forms read them when they are made. Each
    // button then starts from its setting, and two clicks bring both the button and its flag back
    // to where they began.
    SetValues({{"ShowIcon", "false"}, {"ShowLock", "true"}, {"ShowEnable", "true"}});
    ASSERT_TRUE(Start());
    const struct {
        QToolButton* Button;
        bool* Flag;
        bool Initially;
    } Toggles[] = {{MainForm->SampleIconsButton, &ShowPointIcons, false},
                   {MainForm->LockIconsButton, &ShowLockIcons, true},
                   {MainForm->DisabledIconsButton, &ShowEnableIcons, true}};
    for (const auto& Toggle : Toggles) {
        SCOPED_TRACE(Toggle.Button->objectName().toStdString());
        EXPECT_EQ(Toggle.Button->isChecked(), Toggle.Initially);
        EXPECT_EQ(*Toggle.Flag, Toggle.Initially);
        Toggle.Button->click();
        EXPECT_EQ(*Toggle.Flag, !Toggle.Initially);
        EXPECT_EQ(Toggle.Button->isChecked(), !Toggle.Initially);
        Toggle.Button->click();
        EXPECT_EQ(*Toggle.Flag, Toggle.Initially);
    }
}

TEST_F(ShellTest, TransportCaptionsFollowShowButtonText)
{
    // Each pass writes the setting, starts, checks, and then closes, destroys and resets. This way
    // the next pass builds fresh forms that read the new value.
    for (const bool Captions : {true, false}) {
        SCOPED_TRACE(Captions);
        SetValues({{"ShowButtonText", Captions ? "true" : "false"}});
        StartAndShow();
        const struct {
            QToolButton* Button;
            const char* Text;
            int With;
            int Without;
        } Rows[] = {{MainForm->PlayButton, "All", 46, 28},
                    {MainForm->LocatorLoopButton, "Loop", 70, 48},
                    {MainForm->SelectedButton, "Selected", 70, 28},
                    {MainForm->StopButton, "Stop", 46, 30}};
        for (const auto& Row : Rows) {
            EXPECT_EQ(Row.Button->text(), Captions ? QString::fromLatin1(Row.Text) : QString());
            if (Captions) {
                // With captions, only a lower bound on width is checked, since the caption's width
                // depends on the font; without captions, the width is exact.
                EXPECT_GE(Row.Button->width(), Row.With);
            } else {
                EXPECT_EQ(Row.Button->width(), Row.Without);
            }
        }
        ASSERT_TRUE(CloseMainForm());
        DestroyApplicationForms();
        ResetShellState();
    }
}

// Every toolbar button shows a picture or its whole caption, in both editions and with or without
// captions on the transport buttons.
TEST_F(ShellTest, ToolbarButtonsShowAPictureOrTheirWholeCaption)
{
    // The setting is written under each edition's own configuration key, because SetValues is
    // given that edition.
    for (const TEdition* Edition : {&OstrelEdition, &CorvaneEdition})
        for (const bool Captions : {true, false}) {
            SCOPED_TRACE(Edition->Product().toStdString() + (Captions ? " with captions" : " without"));
            SetValues({{"ShowButtonText", Captions ? "true" : "false"}}, *Edition);
            StartAndShow(*Edition);
            for (QToolBar* Bar : MainForm->findChildren<QToolBar*>())
                for (QToolButton* Button : Bar->findChildren<QToolButton*>()) {
                    // Hidden buttons are skipped, as are buttons without an object name.
                    if (!Button->isVisible() || Button->objectName().isEmpty())
                        continue;
                    const std::string Name = Button->objectName().toStdString();
                    EXPECT_TRUE(!Button->icon().isNull() || !Button->text().isEmpty()) << Name << " is blank";
                    // A caption is drawn when there is text and the button either has no icon or
                    // uses a style other than icon-only. Only then must the width reach the size
                    // hint.
                    const bool DrawsText = !Button->text().isEmpty()
                        && (Button->icon().isNull() || Button->toolButtonStyle() != Qt::ToolButtonIconOnly);
                    if (DrawsText) {
                        EXPECT_GE(Button->width(), Button->sizeHint().width()) << Name << " clips its caption";
                    }
                }
            ASSERT_TRUE(CloseMainForm());
            DestroyApplicationForms();
            ResetShellState();
        }
}

TEST_F(ShellTest, ControlsShowTheirLongHintInStatusPanelZero)
{
    ASSERT_TRUE(Start());
    const QList<QPair<QWidget*, QString>> Hints = {
        {MainForm->StopButton, QStringLiteral("Click to stop sample playback")},
        {MainForm->RecordButton, QStringLiteral("Record new audio data")},
        {MainForm->SensitivityBar, QStringLiteral("Drag (or Ctrl+Y) to adjust sensitivity to segments")},
        {MainForm->BeatsUpDown, QStringLiteral("Click to adjust beats in selected region")},
        {MainForm->DisabledIconsButton, QStringLiteral("Show/hide sample disabled icons")},
        {MainForm->ToolbarButton971, QStringLiteral("Show the sample transfer dialog")},
        {MainForm->LeftLocatorButton, QStringLiteral("Click and drag to set left locator position")},
    };
    for (const auto& [Control, Hint] : Hints) {
        // Each event carries the control's own status tip and is sent to the control. What appears
        // in panel 0 is then what the control set as its tip.
        QStatusTipEvent Tip(Control->statusTip());
        QCoreApplication::sendEvent(Control, &Tip);
        EXPECT_EQ(MainForm->StatusPanel(0)->text(), Hint) << Control->objectName().toStdString();
    }
}
