/*
 * Builds and runs the keymap settings tool window, which picks a bank name, a base note and
 * octave, an interval between samples, smoothing and mapping options. Whenever the spins change,
 * the window publishes the chosen base note and step in the globals MapBaseNote and MapNoteStep.
 * Callers load a TKeymapSettings with SetKeymap, show the dialog and read it back with GetKeymap;
 * the Context given to SetKeymap decides whether the smoothing box stands for the end-point
 * setting or the batch setting. Every spin change runs UpDownClick, which refreshes the read-only
 * edits, recomputes the globals and lets CheckRange enable OK only while the sample count fits.
 * The count comes from the batch dialog's files when that dialog is visible, and otherwise from
 * the loop points plus one.
 */
#include "sampler/ui/KeymapSettingsDialog.h"

#include "engine/DocumentState.h"
#include "sampler/ui/BatchTransferDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>

TKeymapSettingsDialog* KeymapSettingsDialog = nullptr;
// The batch send reads these for each sample's keys and for the keymap; RecomputeMapValues
// rewrites both on every spin step, on each show and when white keys toggle.
quint8 MapBaseNote = 48;
quint8 MapNoteStep = 0;

namespace {

// With the spin range 0..10, the shown octave runs from -2 to 8, so spin position 4 shows octave
// 2.
constexpr int OctaveSpinOffset = 2;  // the octave spin shows its position minus this
// This reset position shows octave 2, which matches the octave edit's starting text.
constexpr int ResetOctaveSpin = 4;
// This is the top of the smoothing slider, and the tooltip shows the value as a percentage of it,
// so 30 reads 50%.
constexpr int SmoothingMax = 60;

// A read-only edit that shows a value, with the up-down arrows that step it.
QLineEdit* MakeShownValue(const QString& Text, const QString& Hint)
{
    // The edit is read-only, so its text is written only by code (ShowSpins, WhiteKeysClick,
    // SetKeymap) and a typed value can never disagree with its spin.
    auto* Edit = new QLineEdit(Text);
    Edit->setReadOnly(true);
    Edit->setFixedWidth(40);
    Edit->setToolTip(Hint);
    return Edit;
}

QSpinBox* MakeUpDown(int Min, int Max, int Start)
{
    auto* Spin = new QSpinBox;
    Spin->setRange(Min, Max);
    Spin->setValue(Start);
    // Only the arrows show, whole: the value is shown by the edit beside it, so the box is as wide as
    // its frame and buttons with no room for text.
    if (auto* Text = Spin->findChild<QLineEdit*>())
        Text->hide();
    QStyleOptionSpinBox Option;
    Option.initFrom(Spin);
    Option.rect = QRect(QPoint(), Spin->sizeHint());
    Option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
    Option.frame = Spin->hasFrame();
    const QStyle* Style = Spin->style();
    const QRect Buttons = Style->subControlRect(QStyle::CC_SpinBox, &Option, QStyle::SC_SpinBoxUp, Spin);
    const QRect Text = Style->subControlRect(QStyle::CC_SpinBox, &Option, QStyle::SC_SpinBoxEditField, Spin);
    // Measuring the up button's left edge from the right gives the width of the button column;
    // adding the edit field's left offset keeps the left frame, so the box is just frame and
    // arrows.
    Spin->setFixedWidth(Option.rect.width() - Buttons.left() + Text.left());
    return Spin;
}

// The shown value and its arrows sit in one row with no margins or spacing, so they read as a
// single control.
QWidget* Paired(QLineEdit* Edit, QSpinBox* Spin)
{
    auto* Pair = new QWidget;
    auto* Row = new QHBoxLayout(Pair);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(0);
    Row->addWidget(Edit);
    Row->addWidget(Spin);
    return Pair;
}

void SetPosition(QSpinBox* Spin, int Position)
{
    // Blocking valueChanged stops a programmatic move from running UpDownClick, which would
    // rebuild the edits from the spins and recompute the map; callers that want that run it once
    // themselves.
    const QSignalBlocker Quiet(Spin);
    Spin->setValue(Position);
}

}  // namespace

// Builds a tool window that stays on top and has only a title and a close button. The slider gets
// its value of 30 before its signal is connected, so FormCreate runs last to write the slider's
// first tooltip.
TKeymapSettingsDialog::TKeymapSettingsDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("KeymapSettingsDialog"));
    setWindowTitle(QStringLiteral("Keymap settings"));
    // F1 asks for the keymap help topic.
    setProperty("HelpContext", 3);

    // The name is limited to 255 characters, and the event filter installed below makes a
    // double-click select the whole name.
    NameEdit = new QLineEdit(QStringLiteral("Ostrel"));
    NameEdit->setMaxLength(255);
    NameEdit->setToolTip(QStringLiteral("Change to alter bank name of bank"));
    NameEdit->installEventFilter(this);
    auto* NameGroup = new QGroupBox(QStringLiteral("Bank / Track Name"));
    (new QVBoxLayout(NameGroup))->addWidget(NameEdit);

    NoteEdit = MakeShownValue(QStringLiteral("C"), QStringLiteral("Note to start mapping from"));
    // Note positions run from 1 to KeymapNoteCount, and the starting text C goes with position 1.
    NoteSpin = MakeUpDown(1, KeymapNoteCount, 1);
    OctaveEdit = MakeShownValue(QStringLiteral("2"), QStringLiteral("Octave to start mapping from"));
    OctaveSpin = MakeUpDown(0, 10, ResetOctaveSpin);
    auto* NoteGroup = new QGroupBox(QStringLiteral("Base Note"));
    auto* NoteRow = new QHBoxLayout(NoteGroup);
    NoteRow->addWidget(Paired(NoteEdit, NoteSpin));
    NoteRow->addWidget(Paired(OctaveEdit, OctaveSpin));

    IntervalEdit = MakeShownValue(QStringLiteral("0"),
                                  QStringLiteral("Interval to allow between samples (to allow transposition)"));
    IntervalSpin = MakeUpDown(0, 12, 0);
    auto* IntervalGroup = new QGroupBox(QStringLiteral("Interval"));
    (new QHBoxLayout(IntervalGroup))->addWidget(Paired(IntervalEdit, IntervalSpin));

    auto* NoteGroups = new QHBoxLayout;
    NoteGroups->addWidget(NoteGroup);
    NoteGroups->addWidget(IntervalGroup);

    SmoothBox = new QCheckBox(QStringLiteral("Smooth sample end points"));
    SmoothBox->setChecked(true);
    SmoothBox->setToolTip(QStringLiteral("Smooth end points of samples"));
    SmoothBar = new QSlider(Qt::Horizontal);
    SmoothBar->setRange(0, SmoothingMax);
    SmoothBar->setValue(30);
    auto* SmoothRow = new QHBoxLayout;
    SmoothRow->addWidget(new QLabel(QStringLiteral("Min")));
    SmoothRow->addWidget(SmoothBar);
    SmoothRow->addWidget(new QLabel(QStringLiteral("Max")));

    WhiteKeysBox = new QCheckBox(QStringLiteral("Use white keys only from C"));
    WhiteKeysBox->setToolTip(QStringLiteral("Map samples to white keys (must begin from C)"));
    ReverseBox = new QCheckBox(QStringLiteral("Reverse notes in midi file"));
    ReverseBox->setToolTip(QStringLiteral("Reverse mapping of notes in midi file"));
    BaseNoteBox = new QCheckBox(QStringLiteral("Use base note only"));
    BaseNoteBox->setToolTip(QStringLiteral("Map sample only to base note"));

    // The warning stays hidden until CheckRange finds that the samples do not fit; its visibility
    // is also what MappingRefused reports.
    WarningLabel = new QLabel(QStringLiteral("WARNING! -  Samples exceed available notes"));
    QPalette Red = WarningLabel->palette();
    Red.setColor(QPalette::WindowText, Qt::red);
    WarningLabel->setPalette(Red);
    WarningLabel->hide();

    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setDefault(true);
    // OK stays disabled until CheckRange, run from FormShow, finds that the mapping fits.
    OKButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    ResetButton = new QPushButton(QStringLiteral("Reset"));
    ResetButton->setToolTip(QStringLiteral("Reset base note and interval settings"));
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(ResetButton);
    Buttons->addStretch();
    Buttons->addWidget(OKButton);
    Buttons->addWidget(CancelButton);

    auto* Page = new QVBoxLayout(this);
    Page->addWidget(NameGroup);
    Page->addLayout(NoteGroups);
    Page->addWidget(SmoothBox);
    Page->addLayout(SmoothRow);
    Page->addWidget(WhiteKeysBox);
    Page->addWidget(ReverseBox);
    Page->addWidget(BaseNoteBox);
    Page->addWidget(WarningLabel);
    Page->addLayout(Buttons);

    // All three spins share one handler, so any step refreshes the edits, recomputes the globals
    // and rechecks the range.
    for (QSpinBox* Spin : {NoteSpin, OctaveSpin, IntervalSpin})
        connect(Spin, &QSpinBox::valueChanged, this, [this] { UpDownClick(); });
    connect(ResetButton, &QPushButton::clicked, this, [this] { ResetClick(); });
    // Like the check boxes they stand for, these react to every change of state, also one made by
    // SetKeymap.
    connect(WhiteKeysBox, &QCheckBox::toggled, this, [this] { WhiteKeysClick(); });
    connect(BaseNoteBox, &QCheckBox::toggled, this, [this] { BaseNoteClick(); });
    connect(SmoothBox, &QCheckBox::toggled, this, [this] { SmoothClick(); });
    connect(SmoothBar, &QSlider::valueChanged, this, [this] { SmoothBarChange(); });
    // Both buttons close through done, so FormClose runs after OK and after Cancel alike.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void TKeymapSettingsDialog::FormCreate()
{
    // The remembered smooth choice starts checked, matching the box, for the first show outside a
    // batch.
    FSmoothChoice = true;
    SmoothBarChange();
}

void TKeymapSettingsDialog::SetKeymap(const TKeymapSettings& Keymap, int Context)
{
    // Context 0 binds the smooth box to SmoothEndPoints and any other value binds it to
    // SmoothBatch; GetKeymap writes back to the same field.
    FContext = Context;
    NameEdit->setText(Keymap.Name);
    NoteEdit->setText(Keymap.NoteName);
    // The spins are moved quietly while the edits take the keymap's own text, so the shown note
    // name and octave appear as stored rather than rebuilt from positions.
    SetPosition(NoteSpin, Keymap.NoteIndex);
    OctaveEdit->setText(QString::number(Keymap.Octave));
    // A stored octave of 2 puts the spin at position 4.
    SetPosition(OctaveSpin, Keymap.Octave + OctaveSpinOffset);
    IntervalEdit->setText(QString::number(Keymap.Interval));
    SetPosition(IntervalSpin, Keymap.Interval);
    // This fires WhiteKeysClick when the state changes. Turning white keys on saves the note and
    // interval just set and forces note 1 with interval 0; turning them off puts back the last
    // saved pair in place of the keymap's values.
    WhiteKeysBox->setChecked(Keymap.WhiteKeysOnly);
    ReverseBox->setChecked(Keymap.ReverseNotes);
    BaseNoteBox->setChecked(Keymap.BaseNoteOnly);
    SmoothBox->setChecked(Context == 0 ? Keymap.SmoothEndPoints : Keymap.SmoothBatch);
    SmoothBar->setValue(Keymap.SmoothingLevel);
}

void TKeymapSettingsDialog::GetKeymap(TKeymapSettings& Keymap) const
{
    Keymap.Name = NameEdit->text();
    Keymap.NoteName = NoteEdit->text();
    Keymap.NoteIndex = static_cast<quint8>(NoteSpin->value());
    // Octave and interval come from the edits, which hold the shown values, because the octave
    // spin holds the shown octave plus OctaveSpinOffset.
    Keymap.Octave = static_cast<qint16>(OctaveEdit->text().toInt());
    Keymap.Interval = static_cast<qint16>(IntervalEdit->text().toInt());
    Keymap.WhiteKeysOnly = WhiteKeysBox->isChecked();
    Keymap.ReverseNotes = ReverseBox->isChecked();
    Keymap.BaseNoteOnly = BaseNoteBox->isChecked();
    (FContext == 0 ? Keymap.SmoothEndPoints : Keymap.SmoothBatch) = SmoothBox->isChecked();
    Keymap.SmoothingLevel = SmoothBar->value();
}

bool TKeymapSettingsDialog::MappingRefused() const
{
    // Returns true while the warning shows, that is, when the last range check found more samples
    // than notes.
    return !WarningLabel->isHidden();
}

void TKeymapSettingsDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Centers the dialog on the usable area of its screen, then refreshes the count and the range
    // check for the current use.
    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TKeymapSettingsDialog::FormShow()
{
    // Over a visible batch dialog, the count is the batch's file count, or 0 when BatchFileCount
    // is not set. Otherwise the remembered smooth choice is restored and the count is the loop
    // points plus one, so 3 loop points give 4 samples.
    if (BatchTrans && BatchTrans->isVisible()) {
        FSampleCount = BatchFileCount ? BatchFileCount() : 0;
    } else {
        SmoothBox->setChecked(FSmoothChoice);
        FSampleCount = CountLoopPoints() + 1;
    }
    RecomputeMapValues();
    CheckRange();
    SmoothBarChange();
}

void TKeymapSettingsDialog::done(int Result)
{
    FormClose();
    QDialog::done(Result);
}

// The smooth choice is remembered only outside a batch, so a batch setting loaded through
// SetKeymap never replaces it.
void TKeymapSettingsDialog::FormClose()
{
    if (!BatchTrans || !BatchTrans->isVisible())
        FSmoothChoice = SmoothBox->isChecked();
}

void TKeymapSettingsDialog::UpDownClick()
{
    ShowSpins();
    RecomputeMapValues();
    CheckRange();
}

void TKeymapSettingsDialog::ResetClick()
{
    // Moves quietly back to note 1, octave position 4 and interval 0, then one UpDownClick applies
    // all three at once.
    SetPosition(NoteSpin, 1);
    SetPosition(OctaveSpin, ResetOctaveSpin);
    SetPosition(IntervalSpin, 0);
    UpDownClick();
}

void TKeymapSettingsDialog::WhiteKeysClick()
{
    const bool WhiteKeys = WhiteKeysBox->isChecked();
    // While white keys are on, the note and interval are fixed, so their edits and arrows are
    // disabled.
    for (QWidget* Control : {static_cast<QWidget*>(NoteEdit), static_cast<QWidget*>(IntervalEdit),
                             static_cast<QWidget*>(NoteSpin), static_cast<QWidget*>(IntervalSpin)})
        Control->setEnabled(!WhiteKeys);
    if (WhiteKeys) {
        // The saved pair is what turning white keys off brings back.
        FSavedNoteIndex = NoteSpin->value();
        FSavedInterval = IntervalSpin->value();
        SetPosition(IntervalSpin, 0);
        SetPosition(NoteSpin, 1);
    } else {
        SetPosition(NoteSpin, FSavedNoteIndex);
        SetPosition(IntervalSpin, FSavedInterval);
    }
    // The edits are rewritten here because the quiet moves above did not reach ShowSpins.
    NoteEdit->setText(KeymapNoteName(NoteSpin->value()));
    IntervalEdit->setText(QString::number(IntervalSpin->value()));
    RecomputeMapValues();
    CheckRange();
}

void TKeymapSettingsDialog::BaseNoteClick()
{
    // Only reruns the range check with the current count and map values.
    CheckRange();
}

void TKeymapSettingsDialog::SmoothClick()
{
    // The slider follows the box only while DocWindow is set; otherwise its enabled state is left
    // as it was.
    if (DocWindow)
        SmoothBar->setEnabled(SmoothBox->isChecked());
}

void TKeymapSettingsDialog::SmoothBarChange()
{
    // For example, a slider value of 45 out of 60 gives a tooltip of 75%.
    const int Percent = qRound(SmoothBar->value() * 100.0 / SmoothingMax);
    SmoothBar->setToolTip(QStringLiteral("Smooth level (") + QString::number(Percent) + QStringLiteral("%)"));
}

bool TKeymapSettingsDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    // Consuming the double-click makes it select the whole name instead of QLineEdit's default
    // single-word selection.
    if (Watched == NameEdit && Event->type() == QEvent::MouseButtonDblClick) {
        NameEdit->selectAll();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TKeymapSettingsDialog::ShowSpins()
{
    NoteEdit->setText(KeymapNoteName(NoteSpin->value()));
    OctaveEdit->setText(QString::number(OctaveSpin->value() - OctaveSpinOffset));
    IntervalEdit->setText(QString::number(IntervalSpin->value()));
}

void TKeymapSettingsDialog::RecomputeMapValues()
{
    // The base note combines the note position with the shown octave (spin position less the
    // offset), and the cast to quint8 keeps only the low byte of what KeymapBaseNote returns.
    MapBaseNote = static_cast<quint8>(KeymapBaseNote(NoteSpin->value(), OctaveSpin->value() - OctaveSpinOffset));
    MapNoteStep = static_cast<quint8>(IntervalSpin->value());
}

void TKeymapSettingsDialog::CheckRange()
{
    // OK enabled and warning hidden always go together, so the dialog can only be accepted when
    // FSampleCount samples fit from MapBaseNote at step MapNoteStep.
    const bool Fits = KeymapInRange(FSampleCount, MapBaseNote, MapNoteStep, WhiteKeysBox->isChecked());
    OKButton->setEnabled(Fits);
    WarningLabel->setVisible(!Fits);
}
