// Cut Loop To: the grid's points over mono, linked stereo and separate stereo loops, its tempo check,
// levels, limit and undo; the Sensitivity and Change bars and beats dialogs, driven without showing them.

#include "tests/shell/WaveViewFixture.h"

#include "shell/BarsAndBeatsFields.h"
#include "shell/LoopDivisionMenu.h"
#include "shell/HostDialogRunner.h"
#include "shell/EditMenu.h"
#include "shell/ProcessMenu.h"
#include "shell/SensitivityDialog.h"
#include "shell/BarsAndBeatsDialog.h"
#include "shell/SensitivitySlider.h"

#include <QAction>
#include <QLineEdit>

#include <functional>
#include <vector>

namespace {

// A slice point cut down to its position and channel byte, so that a whole grid can be compared
// with an expected list through the defaulted equality.
struct TGridPoint {
    qint32 Position;
    quint8 Channel;
    friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
};

// Lets googletest print a point as position/channel when an expectation fails.
void PrintTo(const TGridPoint& P, std::ostream* Out)
{
    *Out << P.Position << "/" << int(P.Channel);
}

// Collects entries 1 to SlicePointCount only. Entry 0 and the entry just after the last hold the
// sound's start and end, and the tests check those on their own.
std::vector<TGridPoint> GridPoints()
{
    std::vector<TGridPoint> Points;
    for (qint32 I = 1; I <= SlicePointCount; ++I)
        Points.push_back({SlicePoints[size_t(I)].Position, SlicePoints[size_t(I)].Channel});
    return Points;
}

// Positions From, From + Step, ... To, all in one channel.
std::vector<TGridPoint> Steps(qint32 From, qint32 Step, qint32 To, quint8 Channel)
{
    std::vector<TGridPoint> Points;
    // The list is empty when From is past To. To itself is included only when the steps land on it
    // exactly.
    for (qint32 P = From; P <= To; P += Step)
        Points.push_back({P, Channel});
    return Points;
}

}  // namespace

class GridTest : public WaveViewTest {
public:
    void SetUp() override
    {
        WaveViewTest::SetUp();
        SetViewSize(200, 100);
        // Every dialog that the shell would run goes to the test's Answer. With no Answer set, the
        // dialog counts as refused.
        SetHostDialogRunner([this](QDialog& Dialog) { return Answer ? Answer(Dialog) : false; });
        CoolProcessPopup->Smooth1->setChecked(false);  // no slice scan after the grid
    }

    void TearDown() override
    {
        // The runner's lambda captures this fixture, so it is cleared before the fixture goes
        // away.
        SetHostDialogRunner({});
        WaveViewTest::TearDown();
    }

    // A silent sound of Bytes bytes with its loop at From..To and the given bars and beats.
    static void Load(qint32 Bytes, int Channels, bool Linked, quint32 From, quint32 To, int Bars = 1, int Beats = 0)
    {
        // Bytes / 2 silent 16-bit samples, for example 5000 samples for 10000 bytes, spread over
        // the given channels.
        LoadSound(std::vector<qint16>(size_t(Bytes / 2), 0), Channels);
        // Linked only has a meaning for stereo. Separate stereo shows channels 1 to 2, while mono
        // and linked stereo show channel 1 alone.
        LinkedChannels = Channels == 2 && Linked;
        FirstChannel = 1;
        LastChannel = quint8(Channels == 2 && !Linked ? 2 : 1);
        LoopStart = From;
        LoopEnd = To;
        // The locator buttons stand at the locators, as after any load or locator move.
        MainForm->PlaceLocatorButtons();
        // Bars 0 with beats 0 is the no-tempo case that the tempo question test relies on.
        SetBarsAndBeats(*MainForm, Bars, Beats);
    }

    static QAction* Item(int Tag)
    {
        // Tags 0 and 1 give the 8ths and 16ths items, and any other tag gives the 32nds item. A
        // null sender is passed for the unknown-item case instead.
        return Tag == 0 ? CoolCutPopup->N8ths1 : Tag == 1 ? CoolCutPopup->N16ths1 : CoolCutPopup->N32nds1;
    }

    // Set by each test that expects a dialog. Its return value is the dialog's result.
    std::function<bool(QDialog&)> Answer;
};

TEST_F(GridTest, GridPointsOverMonoLinkedAndSeparateLoops)
{
    struct TCase {
        const char* Name;
        qint32 Bytes;
        int Channels;
        bool Linked;
        quint32 LoopStart;
        quint32 LoopEnd;
        // An index for Item, or a negative value to click with no sender.
        int Tag;
        int Bars;
        int Beats;
        std::vector<TGridPoint> Expected;
    };
    // Separate stereo: each step gives the left channel's point (channel byte 2) and the right one's 2
    // bytes later.
    std::vector<TGridPoint> Separate;
    // For example, K = 1 gives 1048 in channel byte 2 and then 1050 in channel byte 1, and K = 8
    // ends the list with 8048 and 8050.
    for (qint32 K = 1; K <= 8; ++K)
        Separate.insert(Separate.end(), {{K * 1000 + 48, 2}, {K * 1000 + 50, 1}});
    // Each step is loop length / steps. For example, 8000 bytes in 8ths of one bar gives steps of
    // 1000 and points 1050 to 8050. A loop of 1000..3000 gives steps of 250, and one bar and one
    // beat in 16ths over 20000 gives twenty steps of 1000. On an 8000-byte sound the step at 8050
    // falls outside, which leaves seven points.
    const TCase Cases[] = {
        // The first step lies at 50, not past 100: refused.
        {"mono, 8ths of one bar", 10000, 1, false, 0, 8000, 0, 1, 0, Steps(1050, 1000, 8050, 1)},
        {"mono, steps past the end of the sound are refused", 8000, 1, false, 0, 8000, 0, 1, 0,
         Steps(1050, 1000, 7050, 1)},
        {"mono, loop not at the start: its first step counts", 10000, 1, false, 1000, 3000, 0, 1, 0,
         Steps(1050, 250, 3050, 1)},
        {"mono, 16ths of one bar and one beat", 30000, 1, false, 0, 20000, 1, 1, 1, Steps(1050, 1000, 20050, 1)},
        {"mono, 32nds of two beats", 30000, 1, false, 0, 16000, 2, 0, 2, Steps(1050, 1000, 16050, 1)},
        {"an unknown item gives 8ths", 10000, 1, false, 0, 8000, -1, 1, 0, Steps(1050, 1000, 8050, 1)},
        // Linked stereo: one point per step, at the step's frame + 48, rounded to whole frames.
        {"linked stereo, 8ths of one bar", 10000, 2, true, 0, 8000, 0, 1, 0, Steps(1048, 1000, 8048, 1)},
        {"separate stereo, 8ths of one bar", 10000, 2, false, 0, 8000, 0, 1, 0, Separate},
        {"separate stereo, loop start inside a frame", 10000, 2, false, 3, 8003, 0, 1, 0, Separate},
        // 256 steps over 200 samples: a sample that several steps round to gets one point.
        {"mono, more steps than samples", 10000, 1, false, 0, 400, 2, 8, 0, Steps(102, 2, 450, 1)},
    };

    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Load(Case.Bytes, Case.Channels, Case.Linked, Case.LoopStart, Case.LoopEnd, Case.Bars, Case.Beats);
        // A negative tag sends a null sender, which must give the same grid as the 8ths item.
        MainForm->N8ths1Click(Case.Tag < 0 ? nullptr : Item(Case.Tag));
        EXPECT_EQ(GridPoints(), Case.Expected);
        // Each point must lie after the one before it, starting from entry 0, and each must be
        // enabled and locked.
        for (qint32 I = 1; I <= SlicePointCount; ++I) {
            EXPECT_GT(SlicePoints[size_t(I)].Position, SlicePoints[size_t(I - 1)].Position);
            EXPECT_EQ(SlicePoints[size_t(I)].Enabled, 1);
            EXPECT_EQ(SlicePoints[size_t(I)].Locked, 1);
        }
        // The start entry stays at 0. The entry after the last point is moved to the sound's
        // length in channel 1.
        EXPECT_EQ(SlicePoints[0].Position, 0);
        EXPECT_EQ(SlicePoints[size_t(SlicePointCount + 1)].Position, SampleDataLength);
        EXPECT_EQ(SlicePoints[size_t(SlicePointCount + 1)].Channel, 1);
    }
}

TEST_F(GridTest, WithSmoothTheGridIsFollowedByAScanThatMovesThePointsButKeepsThem)
{
    // The loop is 32000 bytes in 8ths, so there are eight steps of 4000 bytes.
    Load(40000, 1, false, 0, 32000);
    // SetUp cleared Smooth, so this click turns it back on, as the assert confirms.
    MainForm->Smooth1Click();
    ASSERT_TRUE(CoolProcessPopup->Smooth1->isChecked());
    MainForm->N8ths1Click(Item(0));
    // The scan runs on the finder thread. It is over once the form is no longer busy and that
    // thread is gone.
    ASSERT_TRUE(WaitUntil([] { return !MainForm->IsBusy() && MainForm->FinderThread == nullptr; }));
    // The scan may move the points, but it must leave all eight, and it must clear both of its
    // flags when it ends.
    EXPECT_EQ(SlicePointCount, 8);
    EXPECT_FALSE(ScanPending);
    EXPECT_FALSE(KeepPoints);
}

TEST_F(GridTest, OnlyTheChannelStillShownGetsPoints)
{
    Load(10000, 2, false, 0, 8000);
    FirstChannel = LastChannel = 2;  // the left channel hidden
    MainForm->N8ths1Click(Item(0));
    // Points of the one shown channel of a separate stereo sound get channel byte 1, exactly as in
    // the mono case.
    EXPECT_EQ(GridPoints(), Steps(1050, 1000, 8050, 1));
}

TEST_F(GridTest, WithoutTempoTheUserChoosesOneBarOrNothingChanges)
{
    Load(10000, 1, false, 0, 8000, 0, 0);
    // An earlier point that must survive a cancelled question.
    SlicePoints[1].Position = 500;
    SlicePointCount = 1;
    const QString Question = QStringLiteral("No tempo information has been set!\r\nSet to one bar?");
    {
        ScriptedMessages Boxes;
        // Cancel keeps the old point and leaves the bars field at 0.
        Boxes.Expect(Question, plat::mtWarning, plat::mbYes | plat::mbCancel, plat::mrCancel);
        MainForm->N8ths1Click(Item(0));
    }
    EXPECT_EQ(SlicePointCount, 1);
    EXPECT_EQ(SlicePoints[1].Position, 500);
    EXPECT_EQ(BarsText(*MainForm), "0");

    {
        ScriptedMessages Boxes;
        // Yes sets the fields to one bar and no beats, and then builds the 8ths grid over them.
        Boxes.Expect(Question, plat::mrYes);
        MainForm->N8ths1Click(Item(0));
    }
    EXPECT_EQ(BarsText(*MainForm), "1");
    EXPECT_EQ(BeatsText(*MainForm), "0");
    EXPECT_EQ(GridPoints(), Steps(1050, 1000, 8050, 1));
}

TEST_F(GridTest, PointLevelsFollowAddAtCurrentLength)
{
    Load(10000, 1, false, 0, 8000);
    // With Add at current length checked, each level is 20010, ten above this threshold. Otherwise
    // each level is 32640.
    SensitivityThreshold = 20000;
    QAction* AddAtCurrentLength = CoolEditOstrelPopup->popupaddcur;
    // A QAction ignores setChecked unless it is checkable.
    AddAtCurrentLength->setCheckable(true);
    for (const bool Checked : {false, true}) {
        SCOPED_TRACE(Checked);
        AddAtCurrentLength->setChecked(Checked);
        MainForm->N8ths1Click(Item(0));
        ASSERT_GT(SlicePointCount, 0);
        for (qint32 I = 1; I <= SlicePointCount; ++I)
            EXPECT_EQ(SlicePoints[size_t(I)].Level, Checked ? 20010 : 32640);
        // The paint that follows the grid built the segments from the points with these levels.
        ASSERT_EQ(SegmentListCount, quint32(SlicePointCount));
        // The first segment takes its level from the points.
        EXPECT_EQ(SegmentList[1].Level, Checked ? 20010 : 32640);
    }
}

TEST_F(GridTest, UndoBringsBackTheOldPointsAndLocators)
{
    // R on the sound's end: the grid leaves it there, so the check below sees the locator the undo keeps.
    Load(10000, 1, false, 0, 10000);
    // Undo has to be on for the grid to take a snapshot.
    MainForm->EnableUndo = true;
    SlicePoints[1].Position = 500;
    SlicePoints[1].Channel = 1;
    SlicePointCount = 1;
    // The end entry at the sound's length, as after a load.
    SlicePoints[2].Position = SampleDataLength;
    UndoLoopStart = 4;  // an older snapshot's
    UndoLoopEnd = 8;
    MainForm->N8ths1Click(Item(0));
    // The grid records its own undo kind, which turns the Undo item on.
    EXPECT_EQ(UndoKind, 14);
    ASSERT_TRUE(MainForm->UndoItemEnabled());

    // The left locator is moved after the grid, so the undo must put it back from the grid's
    // snapshot.
    LoopStart = 2000;
    MainForm->mnuUndoClick();
    ASSERT_TRUE(WaitUntil([] { return !MainForm->IsBusy() && MainForm->CurrentThread == nullptr; }));
    ASSERT_EQ(SlicePointCount, 1);
    EXPECT_EQ(SlicePoints[1].Position, 500);
    // The locators come back as they were just before the grid ran, not as the older 4..8 snapshot
    // had them.
    EXPECT_EQ(LoopStart, 0u);
    EXPECT_EQ(LoopEnd, 10000u);
}

TEST_F(GridTest, AGridLargerThanThePointArrayStopsAtItsLimitAndSaysSo)
{
    Load(2000000, 1, false, 0, 1900000, 300, 0);  // 9,600 steps of 32nds
    ScriptedMessages Boxes;
    // The warning is matched by part of its text and answered with OK.
    Boxes.ExpectContaining(QStringLiteral("Found points may exceed 8192"), plat::mrOk);
    MainForm->N8ths1Click(Item(2));
    Boxes.VerifyAllShown();
    // The count stops at MaxSlicePoints. The last point still lies inside the sound, and the end
    // entry follows it directly.
    EXPECT_EQ(SlicePointCount, MaxSlicePoints);
    EXPECT_LT(SlicePoints[size_t(MaxSlicePoints)].Position, SampleDataLength);
    EXPECT_EQ(SlicePoints[size_t(MaxSlicePoints + 1)].Position, SampleDataLength);
}

// ---- Sensitivity ------------------------------------------------------------------------------------

TEST_F(GridTest, SensitivityTakesAWholePercentageOnEnterAndEscChangesNothing)
{
    Load(10000, 1, false, 0, 8000);
    // Slider position 32767 out of 65535 shows as 50 percent.
    SetSensitivityPosition(*MainForm, 32767);
    const qint32 Before = SensitivityThreshold;

    TSForm Form(*MainForm, MainForm);
    Form.FormShow();
    EXPECT_EQ(Form.PercentEdit->text(), "50");
    // Three characters allow at most "100".
    EXPECT_EQ(Form.PercentEdit->maxLength(), 3);

    // A value over 100, text, a negative number and an empty field are each refused. Character 13
    // is Enter.
    for (const char* Refused : {"101", "abc", "-1", ""}) {
        Form.PercentEdit->setText(QString::fromLatin1(Refused));
        Form.PercentEditKeyPress(Form.PercentEdit, QChar(13));
        // A result of 0 means the dialog has neither accepted nor rejected.
        EXPECT_EQ(Form.result(), 0) << Refused << ": the dialog stays open";
        EXPECT_EQ(SensitivityThreshold, Before) << Refused;
    }

    Form.PercentEdit->setText(QStringLiteral("25"));
    // Character 27 is Esc, which rejects and keeps the earlier threshold even though "25" was
    // typed.
    Form.FormKeyPress(&Form, QChar(27));
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    EXPECT_EQ(SensitivityThreshold, Before);

    struct TCase {
        const char* Text;
        int Position;
    };
    // A percentage becomes a slider position out of 65535, and 25 rounds to 16384. The threshold
    // is then 65535 minus the position minus 1, so 25 gives 49150 and 100 gives -1.
    for (const TCase& Case : {TCase{"100", 65535}, TCase{"0", 0}, TCase{"25", 16384}}) {
        // The result is reset so that each accept is seen on its own.
        Form.setResult(0);
        Form.PercentEdit->setText(QString::fromLatin1(Case.Text));
        Form.PercentEditKeyPress(Form.PercentEdit, QChar(13));
        EXPECT_EQ(Form.result(), QDialog::Accepted) << Case.Text;
        EXPECT_EQ(SensitivityPosition(*MainForm), Case.Position) << Case.Text;
        EXPECT_EQ(SensitivityThreshold, 65535 - Case.Position - 1) << Case.Text;
    }
}

TEST_F(GridTest, ShowSensitivityRunsTheDialogOnlyWithADocument)
{
    int Shown = 0;
    // Drives the dialog the way a user would while the host runs it: it types 100 and presses
    // Enter.
    Answer = [&Shown](QDialog& D) {
        ++Shown;
        auto& Form = dynamic_cast<TSForm&>(D);
        Form.FormShow();
        Form.PercentEdit->setText(QStringLiteral("100"));
        Form.PercentEditKeyPress(Form.PercentEdit, QChar(13));
        return Form.result() == QDialog::Accepted;
    };
    // With no document the item does nothing, so Answer is never called.
    FileLoaded = false;
    MainForm->SensItemClick();
    EXPECT_EQ(Shown, 0);

    Load(10000, 1, false, 0, 8000);
    MainForm->SensItemClick();
    EXPECT_EQ(Shown, 1);
    // The accepted "100" reached the main form's slider.
    EXPECT_EQ(SensitivityPosition(*MainForm), 65535);
}

// ---- Change bars and beats --------------------------------------------------------------------------

TEST_F(GridTest, BarsAndBeatsApplyOnEnterAndOnEveryCloseWhileBothAreNumbers)
{
    Load(10000, 1, false, 0, 8000, 3, 1);
    // Clears the result first, so that a result left by an earlier key press cannot pass as a new
    // one.
    const auto Typed = [](TTpoForm& Form, const char* Bars, const char* Beats) {
        Form.setResult(0);
        Form.BarsEdit->setText(QString::fromLatin1(Bars));
        Form.BeatsEdit->setText(QString::fromLatin1(Beats));
    };
    // The main form's own fields, shown as bars/beats.
    const auto Fields = [] { return BarsText(*MainForm) + QLatin1Char('/') + BeatsText(*MainForm); };

    TTpoForm Form(*MainForm, MainForm);
    Form.FormShow();
    EXPECT_EQ(Form.BarsEdit->text(), "3");
    EXPECT_EQ(Form.BeatsEdit->text(), "1");
    EXPECT_TRUE(TempoValid);

    // With beats not a number, Enter neither applies nor closes.
    Typed(Form, "4", "x");
    Form.EditKeyPress(Form.BeatsEdit, QChar(13));
    EXPECT_EQ(Form.result(), 0) << "not a number: the dialog stays open";
    EXPECT_EQ(Fields(), "3/1");

    // Esc while one field is not a number rejects and applies nothing. Case 2 below shows how this
    // differs once both fields are numbers.
    Form.FormKeyPress(&Form, QChar(27));
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    EXPECT_EQ(Fields(), "3/1");

    struct TCase {
        const char* Bars;
        const char* Beats;
        QChar Key;
        const char* Fields;
    };
    const TCase Cases[] = {
        {"4", "2", QChar(13), "4/2"},
        {"5", "3", QChar(27), "5/3"},           // Esc after valid numbers applies them too
        {"40000", "-3", QChar(13), "32767/0"},  // kept to the up-downs' range
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Fields);
        Typed(Form, Case.Bars, Case.Beats);
        // Enter goes to the edits' key handler, and any other key goes to the form's.
        if (Case.Key == QChar(13))
            Form.EditKeyPress(Form.BarsEdit, Case.Key);
        else
            Form.FormKeyPress(&Form, Case.Key);
        EXPECT_EQ(Form.result(), QDialog::Accepted);
        EXPECT_EQ(Fields(), Case.Fields);
    }
}

TEST_F(GridTest, ShowTempoRunsTheDialogOnlyWithADocument)
{
    int Shown = 0;
    // Only the bars are typed. Esc then applies "2" together with the beats that FormShow filled
    // in from the loaded 0.
    Answer = [&Shown](QDialog& D) {
        ++Shown;
        auto& Form = dynamic_cast<TTpoForm&>(D);
        Form.FormShow();
        Form.BarsEdit->setText(QStringLiteral("2"));
        Form.FormKeyPress(&Form, QChar(27));
        return Form.result() == QDialog::Accepted;
    };
    // With no document the item does nothing.
    FileLoaded = false;
    MainForm->TempoItemClick();
    EXPECT_EQ(Shown, 0);

    Load(10000, 1, false, 0, 8000, 1, 0);
    MainForm->TempoItemClick();
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(BarsText(*MainForm), "2");
}
