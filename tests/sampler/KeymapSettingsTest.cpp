/*
 * Exercises the keymap rule and the keymap settings dialog built on it. The rule functions turn a
 * sample number, base note, step and white-key flag into a root key with a low..high span, check
 * that a whole run of samples stays inside keys 0..127, and build base notes and note names from a
 * note index and an octave. The dialog tests drive TKeymapSettingsDialog through its public
 * widgets. They set the sound's loop points through the shared document globals and read back the
 * MapBaseNote and MapNoteStep globals the dialog writes while it is shown. Each fixture test
 * starts and ends with the document state reset.
 */
#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"
#include "sampler/KeymapRule.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "sampler/ui/BatchTransferDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Lets gtest print a TKeymapKeys as its root and span when an EXPECT_EQ on keys fails, instead of
// as raw bytes.
inline void PrintTo(const TKeymapKeys& Keys, std::ostream* Out)
{
    *Out << "{root " << Keys.Root << ", " << Keys.Low << ".." << Keys.High << "}";
}

namespace {

// ---- the rule -------------------------------------------------------------------------------------

struct KeysCase {
    int Sample;
    int Base;
    int Step;
    bool WhiteKeys;
    // Root, low and high key the rule must give for Sample, counted from 1, with the given base,
    // step and white-key flag.
    TKeymapKeys Expected;
};

TEST(KeymapRule, GivesEachSampleItsKeys)
{
    // Chromatic roots are Base + (Sample - 1) * (Step + 1), with Step / 2 keys on either side.
    // Sample 3, base 60, step 2 gives 60 + 2 * 3 = 66, spanning 65..67. Step 1 gives a half width
    // of 0. White-key rows walk the white keys up from the base and ignore the step.
    const KeysCase Cases[] = {
        // chromatic: one key per sample with step 0, step div 2 keys either side otherwise
        {1, 60, 0, false, {60, 60, 60}},
        {3, 60, 0, false, {62, 62, 62}},
        {1, 60, 2, false, {60, 59, 61}},
        {2, 60, 2, false, {63, 62, 64}},
        {3, 60, 2, false, {66, 65, 67}},
        {2, 10, 1, false, {12, 12, 12}},  // an odd step leaves a key between samples unmapped
        {1, 0, 12, false, {0, -6, 6}},    // not clipped: the range check refuses it
        {2, 0, 12, false, {13, 7, 19}},
        {10, 118, 0, false, {127, 127, 127}},
        // white keys up from C, whatever the step
        {1, 48, 0, true, {48, 48, 48}},
        {2, 48, 4, true, {50, 50, 50}},
        {3, 48, 0, true, {52, 52, 52}},
        {4, 48, 0, true, {53, 53, 53}},
        {5, 48, 0, true, {55, 55, 55}},
        {6, 48, 0, true, {57, 57, 57}},
        {7, 48, 0, true, {59, 59, 59}},
        {8, 48, 0, true, {60, 60, 60}},
        {9, 48, 0, true, {62, 62, 62}},
        {7, 60, 0, true, {71, 71, 71}},
        {8, 60, 0, true, {72, 72, 72}},
        {12, 108, 0, true, {127, 127, 127}},
        {13, 108, 0, true, {129, 129, 129}},
        {1, 0, 0, true, {0, 0, 0}},
        {0, 48, 0, true, {47, 47, 47}},  // sample 0 (a caller counting from 0) lands on the B below
    };
    for (const KeysCase& Case : Cases) {
        // Names the failing row, since every row runs inside this one test.
        SCOPED_TRACE(testing::Message() << "sample " << Case.Sample << ", base " << Case.Base << ", step "
                                        << Case.Step << (Case.WhiteKeys ? ", white keys" : ""));
        EXPECT_EQ(KeymapKeys(Case.Sample, Case.Base, Case.Step, Case.WhiteKeys), Case.Expected);
    }
}

struct RangeCase {
    int Count;
    int Base;
    int Step;
    bool WhiteKeys;
    // Whether Count samples mapped from Base fit: the first sample's low key must be at least 0
    // and the last one's high key at most 127.
    bool Fits;
};

TEST(KeymapRule, RangeCheckTestsTheFirstAndLastKeyExactly)
{
    // Row 23, 60, 2: the last root is 60 + 22 * 3 = 126, spanning 125..127, so it fits; a 24th
    // sample would reach 129. A count of 0 still needs the base note itself inside the range.
    const RangeCase Cases[] = {
        {10, 48, 0, false, true},   // 48..57
        {8, 120, 0, false, true},   // 120..127
        {9, 120, 0, false, false},  // the ninth lands on 128
        {1, 127, 0, false, true},
        {1, 128, 0, false, false},
        {0, 131, 0, false, false},  // no sample still needs a base note inside the range
        {0, 48, 0, false, true},
        // half the step on the high side
        {1, 126, 2, false, true},   // 125..127
        {1, 127, 2, false, false},  // 126..128
        {23, 60, 2, false, true},   // last 125..127
        {24, 60, 2, false, false},
        {11, 0, 12, false, false},  // first sample's low key -6
        // and on the low side
        {1, 0, 2, false, false},  // -1..1
        {1, 1, 2, false, true},
        {1, 5, 12, false, false},
        {1, 6, 12, false, true},
        // white keys
        {12, 108, 0, true, true},   // last on 127
        {13, 108, 0, true, false},  // last on 129
        {12, 108, 12, true, true},  // the step does not widen white keys
        {1, 0, 0, true, true},
        // a run far longer than the keyboard
        {1000000, 0, 0, false, false},
        {1000000, 0, 12, true, false},
    };
    for (const RangeCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Count << " samples, base " << Case.Base << ", step "
                                        << Case.Step << (Case.WhiteKeys ? ", white keys" : ""));
        EXPECT_EQ(KeymapInRange(Case.Count, Case.Base, Case.Step, Case.WhiteKeys), Case.Fits);
    }
}

// KeymapBaseNote takes a note index 1..12 and an octave from -2, and gives (Octave + 2) * 12 +
// Index - 1. So C 2 is 48, B 8 is 131 and D -1 is 14.
TEST(KeymapRule, BaseNoteAndNoteNames)
{
    EXPECT_EQ(KeymapBaseNote(1, 2), 48);
    EXPECT_EQ(KeymapBaseNote(12, 8), 131);
    EXPECT_EQ(KeymapBaseNote(1, -2), 0);
    EXPECT_EQ(KeymapBaseNote(3, -1), 14);

    // Index 0 and KeymapNoteCount + 1 lie outside the twelve names and give empty strings, hence
    // the leading and trailing commas.
    QStringList Names;
    for (int Index = 0; Index <= KeymapNoteCount + 1; ++Index)
        Names << KeymapNoteName(Index);
    EXPECT_EQ(Names.join(QLatin1Char(',')), QStringLiteral(",C,C#,D,D#,E,F,F#,G,G#,A,A#,B,"));
}

// ---- the dialog -----------------------------------------------------------------------------------

TKeymapSettings KeymapOf(qint16 Octave, quint8 NoteIndex = 1, qint16 Interval = 0)
{
    // Builds settings for a base note from an octave, a note index (C by default) and an interval,
    // with the name kept in step with the index as the dialog shows it.
    TKeymapSettings Keymap;
    Keymap.NoteIndex = NoteIndex;
    Keymap.NoteName = KeymapNoteName(NoteIndex);
    Keymap.Octave = Octave;
    Keymap.Interval = Interval;
    return Keymap;
}

// One dialog serves each test. SetUp puts the map globals back to C 2 with no step, so values read
// after a show prove the dialog wrote them.
class KeymapDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetDocumentState();
        MapBaseNote = 48;
        MapNoteStep = 0;
    }
    void TearDown() override
    {
        // Rejecting closes any shown dialog. BatchTrans is cleared here because the Batch member
        // it points at is freed only after TearDown.
        Dialog.reject();
        BatchTrans = nullptr;
        ResetDocumentState();
    }

    // A sound of 100-byte segments with Count points strictly inside the loop.
    static void SetLoopPoints(int Count)
    {
        // Points 1..Count sit at 100, 200 and so on, and the loop spans 0..100 * (Count + 1).
        // Count points strictly inside therefore give Count + 1 segments, so SetLoopPoints(9)
        // gives ten.
        for (int Index = 1; Index <= Count; ++Index)
            SegmentList[Index].Position = 100 * Index;
        SegmentListCount = Count;
        SegmentList[Count + 1].Position = 100 * (Count + 1);
        LoopStart = 0;
        LoopEnd = 100 * (Count + 1);
    }

    // Loads Keymap as the Sampler Transfer dialog does and shows the dialog (not modally).
    void ShowWith(const TKeymapSettings& Keymap, int Context = 0)
    {
        // SetKeymap comes before show, so the show maps the segments with the loaded base note and
        // step.
        Dialog.SetKeymap(Keymap, Context);
        Dialog.show();
        ASSERT_TRUE(Dialog.isVisible());
    }

    // Whether the shown dialog accepts the mapping; OK and the warning must agree.
    bool Accepts() const
    {
        // OK enabled, warning hidden and MappingRefused false must all agree, and each mismatch is
        // reported as its own failure.
        const bool Accepted = Dialog.OKButton->isEnabled();
        EXPECT_EQ(Dialog.WarningLabel->isVisible(), !Accepted);
        EXPECT_EQ(Dialog.MappingRefused(), !Accepted);
        return Accepted;
    }

    TKeymapSettingsDialog Dialog;
    std::unique_ptr<TBatchTrans> Batch;  // made by the tests that need it, as BatchTrans
};

TEST_F(KeymapDialogTest, StartsWithTheDefaultsAndOkDisabled)
{
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Keymap settings"));
    EXPECT_FALSE(Dialog.OKButton->isEnabled());
    EXPECT_TRUE(Dialog.WarningLabel->isHidden());
    TKeymapSettings Shown;
    Shown.Name.clear();
    Dialog.GetKeymap(Shown);
    // Name is cleared first, so matching the defaults proves that GetKeymap wrote the name field
    // back.
    EXPECT_EQ(Shown, TKeymapSettings());
    // The tooltip follows the bar's value: it shows 50% at the start and 75% once the value is 45.
    EXPECT_EQ(Dialog.SmoothBar->toolTip(), QStringLiteral("Smooth level (50%)"));
    Dialog.SmoothBar->setValue(45);
    EXPECT_EQ(Dialog.SmoothBar->toolTip(), QStringLiteral("Smooth level (75%)"));
}

TEST_F(KeymapDialogTest, ValuesGoInAndOutWithTheSmoothingFlagOfTheirContext)
{
    TKeymapSettings In;
    In.Name = QStringLiteral("Kit");
    In.NoteName = QStringLiteral("D");
    In.NoteIndex = 3;
    In.Octave = -1;
    In.Interval = 4;
    In.BaseNoteOnly = true;
    In.ReverseNotes = true;
    In.SmoothEndPoints = false;
    In.SmoothBatch = true;
    In.SmoothingLevel = 45;

    // The box loads SmoothEndPoints in context 0 and SmoothBatch in context 1, so with these
    // inputs it is unticked in the first and ticked in the second.
    for (int Context : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "context " << Context);
        Dialog.SetKeymap(In, Context);
        EXPECT_EQ(Dialog.NameEdit->text(), QStringLiteral("Kit"));
        EXPECT_EQ(Dialog.NoteEdit->text(), QStringLiteral("D"));
        EXPECT_EQ(Dialog.NoteSpin->value(), 3);
        EXPECT_EQ(Dialog.OctaveEdit->text(), QStringLiteral("-1"));
        // The octave spin runs two above the octave text, so octave -1 is spin value 1.
        EXPECT_EQ(Dialog.OctaveSpin->value(), 1);
        EXPECT_EQ(Dialog.IntervalEdit->text(), QStringLiteral("4"));
        EXPECT_EQ(Dialog.IntervalSpin->value(), 4);
        EXPECT_EQ(Dialog.SmoothBox->isChecked(), Context == 1);
        EXPECT_EQ(Dialog.SmoothBar->value(), 45);

        // The box writes only its own context's flag.
        TKeymapSettings Out = In;
        Dialog.SmoothBox->setChecked(Context == 0);
        Dialog.GetKeymap(Out);
        // Only the flag of the context being edited takes the box's new state; the other keeps
        // In's value.
        TKeymapSettings Expected = In;
        (Context == 0 ? Expected.SmoothEndPoints : Expected.SmoothBatch) = Context == 0;
        EXPECT_EQ(Out, Expected);
    }

    // A 300-character name comes back cut to 255 characters.
    Dialog.NameEdit->setText(QString(300, QLatin1Char('x')));
    TKeymapSettings Out;
    Dialog.GetKeymap(Out);
    EXPECT_EQ(Out.Name.size(), 255);
}

TEST_F(KeymapDialogTest, ShowingMapsTheSegmentsInsideTheLoop)
{
    SetLoopPoints(9);  // ten segments
    // C 2 with no interval maps the ten segments to 48..57.
    ShowWith(KeymapOf(2, 1, 0));
    EXPECT_EQ(MapBaseNote, 48);
    EXPECT_EQ(MapNoteStep, 0);
    EXPECT_TRUE(Accepts());
    Dialog.reject();

    // Octave 8: ten segments from 120 pass 127; one octave down they fit.
    ShowWith(KeymapOf(8));
    EXPECT_EQ(MapBaseNote, 120);
    EXPECT_FALSE(Accepts());
    // Spin value 9 is octave 7, a base of (7 + 2) * 12 = 108, so the ten segments end on 117.
    Dialog.OctaveSpin->setValue(9);
    EXPECT_EQ(Dialog.OctaveEdit->text(), QStringLiteral("7"));
    EXPECT_EQ(MapBaseNote, 108);
    EXPECT_TRUE(Accepts());
    Dialog.reject();

    // Eight segments from 120 end on 127 exactly.
    SetLoopPoints(7);
    ShowWith(KeymapOf(8));
    EXPECT_TRUE(Accepts());
    Dialog.IntervalSpin->setValue(1);  // now on 120, 122, ... 134
    EXPECT_EQ(MapNoteStep, 1);
    EXPECT_FALSE(Accepts());
    Dialog.OKButton->click();
    EXPECT_TRUE(Dialog.isVisible()) << "a disabled OK must not close the dialog";
}

TEST_F(KeymapDialogTest, SpinsShowTheirValuesAndResetReturnsToC2)
{
    ShowWith(KeymapOf(2));
    // Note 12 is B and spin 10 is octave 8: (8 + 2) * 12 + 11 = 131 is already past 127 before any
    // segment is mapped.
    Dialog.NoteSpin->setValue(12);
    Dialog.OctaveSpin->setValue(10);
    Dialog.IntervalSpin->setValue(4);
    EXPECT_EQ(Dialog.NoteEdit->text(), QStringLiteral("B"));
    EXPECT_EQ(Dialog.OctaveEdit->text(), QStringLiteral("8"));
    EXPECT_EQ(Dialog.IntervalEdit->text(), QStringLiteral("4"));
    EXPECT_EQ(MapBaseNote, 131);
    EXPECT_EQ(MapNoteStep, 4);
    EXPECT_FALSE(Accepts());

    // Reset returns to C, octave 2 (spin value 4) and interval 0, which maps to base 48 with no
    // step.
    Dialog.ResetButton->click();
    EXPECT_EQ(Dialog.NoteEdit->text(), QStringLiteral("C"));
    EXPECT_EQ(Dialog.OctaveEdit->text(), QStringLiteral("2"));
    EXPECT_EQ(Dialog.IntervalEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(Dialog.OctaveSpin->value(), 4);
    EXPECT_EQ(MapBaseNote, 48);
    EXPECT_EQ(MapNoteStep, 0);
    EXPECT_TRUE(Accepts());

    // After the reset, accepting gives back settings equal to KeymapOf(2).
    Dialog.OKButton->click();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    TKeymapSettings Out;
    Dialog.GetKeymap(Out);
    EXPECT_EQ(Out, KeymapOf(2));
}

TEST_F(KeymapDialogTest, WhiteKeysSetCAndZeroAndGiveBackNoteAndInterval)
{
    SetLoopPoints(12);  // 13 segments: from C 7 one key apart they end on 120, on white keys on 129
    // D 7 with interval 4 gives a base of (7 + 2) * 12 + 2 = 110 and a step of 4.
    ShowWith(KeymapOf(7, 3, 4));
    EXPECT_EQ(MapBaseNote, 110);
    EXPECT_EQ(MapNoteStep, 4);

    // Ticking white keys forces C and interval 0, which drops the base to 108. It disables the
    // note and interval controls while the octave stays usable. Thirteen white keys from 108 end
    // on 129, so the mapping is refused.
    Dialog.WhiteKeysBox->click();
    EXPECT_EQ(Dialog.NoteEdit->text(), QStringLiteral("C"));
    EXPECT_EQ(Dialog.IntervalEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(MapBaseNote, 108);
    EXPECT_EQ(MapNoteStep, 0);
    for (QWidget* Control : {static_cast<QWidget*>(Dialog.NoteEdit), static_cast<QWidget*>(Dialog.NoteSpin),
                             static_cast<QWidget*>(Dialog.IntervalEdit), static_cast<QWidget*>(Dialog.IntervalSpin)})
        EXPECT_FALSE(Control->isEnabled());
    EXPECT_TRUE(Dialog.OctaveSpin->isEnabled());
    EXPECT_FALSE(Accepts());

    // Unticking gives back the D and 4 held before the tick, not C and 0.
    Dialog.WhiteKeysBox->click();
    EXPECT_EQ(Dialog.NoteEdit->text(), QStringLiteral("D"));
    EXPECT_EQ(Dialog.NoteSpin->value(), 3);
    EXPECT_EQ(Dialog.IntervalEdit->text(), QStringLiteral("4"));
    EXPECT_EQ(MapBaseNote, 110);
    EXPECT_EQ(MapNoteStep, 4);
    EXPECT_TRUE(Dialog.NoteSpin->isEnabled());
    EXPECT_TRUE(Dialog.IntervalEdit->isEnabled());
    EXPECT_FALSE(Accepts());  // 13 segments 5 keys apart from 110
}

TEST_F(KeymapDialogTest, TransferSmoothingChoiceIsRememberedAcrossShows)
{
    // SmoothEndPoints is false, yet the box shows ticked: in context 0 the show uses the choice
    // remembered across shows.
    TKeymapSettings Keymap;
    Keymap.SmoothEndPoints = false;
    ShowWith(Keymap);
    EXPECT_TRUE(Dialog.SmoothBox->isChecked()) << "the remembered choice starts ticked";
    Dialog.SmoothBox->setChecked(false);
    Dialog.reject();

    Keymap.SmoothEndPoints = true;
    // The unticked choice from the last show wins over SmoothEndPoints being true.
    ShowWith(Keymap);
    EXPECT_FALSE(Dialog.SmoothBox->isChecked());
}

TEST_F(KeymapDialogTest, BatchCountsItsFilesAndLeavesTheTransferChoiceAlone)
{
    // BatchTrans must point at a shown batch dialog. In context 1 the dialog maps as many samples
    // as BatchFileCount returns, read at each show.
    Batch = std::make_unique<TBatchTrans>();
    BatchTrans = Batch.get();
    Batch->show();
    int Files = 9;
    Dialog.BatchFileCount = [&Files] { return Files; };

    TKeymapSettings Keymap = KeymapOf(8);
    Keymap.SmoothBatch = false;
    ShowWith(Keymap, 1);
    EXPECT_FALSE(Dialog.SmoothBox->isChecked());
    EXPECT_FALSE(Accepts());  // nine files from 120
    Dialog.SmoothBox->setChecked(true);
    Dialog.reject();

    // Eight files from 120 end on 127 exactly.
    Files = 8;
    ShowWith(Keymap, 1);
    EXPECT_TRUE(Accepts());
    Dialog.reject();

    // The batch's box did not become the transfer dialog's choice (still the ticked start value).
    Batch->hide();
    Keymap.SmoothEndPoints = false;
    ShowWith(Keymap, 0);
    EXPECT_TRUE(Dialog.SmoothBox->isChecked());
}

TEST_F(KeymapDialogTest, SmoothingBarFollowsTheBoxWhileTheMainWindowExists)
{
    // With no main window the bar stays enabled, whatever the box says.
    Dialog.SmoothBox->setChecked(false);
    EXPECT_TRUE(Dialog.SmoothBar->isEnabled());

    // Once a document window exists, the bar is enabled only while the box is ticked.
    THeadlessDocumentWindow Window;
    Dialog.SmoothBox->setChecked(true);
    EXPECT_TRUE(Dialog.SmoothBar->isEnabled());
    Dialog.SmoothBox->setChecked(false);
    EXPECT_FALSE(Dialog.SmoothBar->isEnabled());
}

TEST_F(KeymapDialogTest, DoubleClickSelectsTheWholeName)
{
    ShowWith(KeymapOf(2));
    Dialog.NameEdit->setText(QStringLiteral("Drum kit one"));
    // Sends a double-click straight to the name field. The whole three-word name must come back
    // selected, not just the word under the click.
    const QPointF At(5, 5);
    QMouseEvent Click(QEvent::MouseButtonDblClick, At, Dialog.NameEdit->mapToGlobal(At), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Dialog.NameEdit, &Click);
    EXPECT_EQ(Dialog.NameEdit->selectedText(), QStringLiteral("Drum kit one"));
}

}  // namespace

namespace {

// Where the style draws Part of Spin when it is Size large.
QRect SpinPart(const QSpinBox& Spin, QStyle::SubControl Part, QSize Size)
{
    // Builds the option as the style would for Spin drawn at Size, so rectangles at the real size
    // and at the size hint can be compared.
    QStyleOptionSpinBox Option;
    Option.initFrom(&Spin);
    Option.rect = QRect(QPoint(), Size);
    Option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
    Option.frame = Spin.hasFrame();
    return Spin.style()->subControlRect(QStyle::CC_SpinBox, &Option, Part, &Spin);
}

TEST_F(KeymapDialogTest, UpDownArrowsShowWholeWithNoEmptyTextBeside)
{
    ShowWith(TKeymapSettings());
    // For each spin, the up and down buttons must lie inside the widget and keep the size they
    // have at the size hint. Their left edge must also be no further right than where the edit
    // field starts at the hint.
    for (const QSpinBox* Spin : {Dialog.NoteSpin, Dialog.OctaveSpin, Dialog.IntervalSpin}) {
        const QRect TextAtHint = SpinPart(*Spin, QStyle::SC_SpinBoxEditField, Spin->sizeHint());
        for (QStyle::SubControl Part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            const QRect Shown = SpinPart(*Spin, Part, Spin->size());
            EXPECT_TRUE(Spin->rect().contains(Shown));
            EXPECT_EQ(Shown.size(), SpinPart(*Spin, Part, Spin->sizeHint()).size()) << "as large as the style makes them";
            EXPECT_LE(Shown.left(), TextAtHint.left()) << "the buttons follow the frame, with no sliver of text box";
        }
    }
}

}  // namespace
