// The sensitivity slider with its percentage, the bars and beats of the loop region with their
// up-downs, the tempo they give, the tempo check and the time signature. Main thread only.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/Hints.h"
#include "shell/HostDialogRunner.h"
#include "shell/SensitivitySlider.h"
#include "shell/UpDownControl.h"
#include "shell/WaveView.h"
#include "shell/BarsAndBeatsDialog.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// The top of both up-downs' range; CountPanel also sizes the count label from this number's text.
constexpr int UpDownMaximum = 32767;
constexpr int SliderWidth = 120;

// A double click on any of the controls given runs the handler.
class TDoubleClicks : public QObject {
public:
    // Parented to the window, the filter lives as long as the window does and needs no other
    // owner.
    TDoubleClicks(TMainForm& Window, void (TMainForm::*Handler)(QObject*))
        : QObject(&Window)
        , FWindow(Window)
        , FHandler(Handler)
    {
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // A double click is consumed and goes no further to the control, and the watched widget is
        // handed to the handler. Every other event passes through.
        if (Event->type() == QEvent::MouseButtonDblClick) {
            (FWindow.*FHandler)(Watched);
            return true;
        }
        return false;
    }

private:
    TMainForm& FWindow;
    void (TMainForm::*FHandler)(QObject*);
};

void OnDoubleClick(TMainForm& F, std::initializer_list<QWidget*> Controls, void (TMainForm::*Handler)(QObject*))
{
    // One filter serves all the controls given, so a single handler covers a panel and its labels.
    auto* Filter = new TDoubleClicks(F, Handler);
    for (QWidget* Control : Controls)
        Control->installEventFilter(Filter);
}

// A panel holding a count label and its up-down.
QWidget* CountPanel(TMainForm& F, const char* Name, QLabel*& Count, TUpDown*& UpDown, const QString& Hint,
                    void (TMainForm::*Click)(QObject*))
{
    auto* Panel = new QWidget(&F);
    Panel->setObjectName(QString::fromLatin1(Name));
    auto* Layout = new QHBoxLayout(Panel);
    Layout->setContentsMargins(2, 0, 2, 0);
    Layout->setSpacing(1);
    Count = new QLabel(QStringLiteral("0"), Panel);
    Count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Count->setFrameShape(QFrame::Panel);
    Count->setFrameShadow(QFrame::Sunken);
    // Room for the largest count the up-down reaches, inside the frame and the indent a framed label
    // keeps on its text's side, however narrow the toolbar.
    const QFontMetrics Metrics = Count->fontMetrics();
    const int Largest = Metrics.horizontalAdvance(QString::number(UpDownMaximum));
    // The label gets the width of "32767", plus the frame on both sides, plus half an 'x' for the
    // indent, and never less than 24 pixels.
    Count->setMinimumWidth(std::max(24, Largest + 2 * Count->frameWidth() + Metrics.horizontalAdvance(QLatin1Char('x')) / 2));
    UpDown = new TUpDown(Panel);
    UpDown->SetRange(0, UpDownMaximum);
    plat::SetHint(UpDown, Hint);
    TUpDown* Control = UpDown;
    // The up-down is captured by pointer and passed as the handler's sender; the click's direction
    // flag is ignored.
    UpDown->OnClick = [&F, Control, Click](bool) { (F.*Click)(Control); };
    Layout->addWidget(Count);
    Layout->addWidget(UpDown);
    return Panel;
}

// The time signatures of the menu's items, by tag: numerator and denominator.
constexpr quint8 Signatures[4][2] = {{3, 4}, {4, 4}, {6, 8}, {7, 8}};

// The tag of Numerator/Denominator; -1 for none.
int SignatureTag(quint8 Numerator, quint8 Denominator)
{
    for (int Tag = 0; Tag < 4; ++Tag)
        if (Signatures[Tag][0] == Numerator && Signatures[Tag][1] == Denominator)
            return Tag;
    return -1;
}

}  // namespace

void AddSensitivityControls(TMainForm& F, QToolBar* Bar)
{
    F.SensitivityBar = new QSlider(Qt::Horizontal, &F);
    F.SensitivityBar->setObjectName(QStringLiteral("SensitivityBar"));
    F.SensitivityBar->setRange(0, SensitivityMaximum);
    F.SensitivityBar->setFixedWidth(SliderWidth);
    plat::SetHint(F.SensitivityBar, QStringLiteral("Sensitivity slider|Drag (or Ctrl+Y) to adjust sensitivity to segments"));
    // Every value change, whether from a drag or from code, recomputes the threshold and repaints
    // the view.
    QObject::connect(F.SensitivityBar, &QSlider::valueChanged, &F, [&F] { F.SensitivityBarChange(F.SensitivityBar); });
    F.SensitivityLabel = new QLabel(QStringLiteral("0%"), &F);
    F.SensitivityLabel->setObjectName(QStringLiteral("SensitivityLabel"));
    F.SensitivityLabel->setMinimumWidth(34);
    Bar->addWidget(F.SensitivityBar);
    Bar->addWidget(F.SensitivityLabel);
}

void AddTempoControls(TMainForm& F, QToolBar* Bar)
{
    F.BarsPanel =
        CountPanel(F, "BarsPanel", F.BarsLabel, F.BarsUpDown,
                   QStringLiteral("Adjust bars|Click to adjust bars in selected region"), &TMainForm::BarsUpDownClick);
    F.BeatsPanel =
        CountPanel(F, "BeatsPanel", F.BeatsLabel, F.BeatsUpDown,
                   QStringLiteral("Adjust beats|Click to adjust beats in selected region"), &TMainForm::BeatsUpDownClick);
    F.BarsLabel->setObjectName(QStringLiteral("BarsLabel"));
    F.BeatsLabel->setObjectName(QStringLiteral("BeatsLabel"));
    F.TempoLabel = new QLabel(QStringLiteral("0.000 BPM"), &F);
    F.TempoLabel->setObjectName(QStringLiteral("TempoLabel"));
    F.TempoLabel->setMinimumWidth(72);
    F.TempoLabel->setAlignment(Qt::AlignCenter);
    Bar->addWidget(F.BarsPanel);
    Bar->addWidget(F.BeatsPanel);
    Bar->addWidget(F.TempoLabel);
    // The tempo label shares the bars handler, so a double click on the tempo opens the dialog
    // with the bars field focused.
    OnDoubleClick(F, {F.BarsPanel, F.BarsLabel, F.TempoLabel}, &TMainForm::BarsPanelDblClick);
    OnDoubleClick(F, {F.BeatsPanel, F.BeatsLabel}, &TMainForm::BeatsPanelDblClick);
}

// ---- sensitivity ------------------------------------------------------------------------------------------

void TMainForm::SensitivityBarChange(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    // A higher slider value gives a lower threshold: at value 0 the threshold is one below the
    // maximum, and the read-out shows 100/SensitivityMaximum percent, rounded.
    SensitivityThreshold = SensitivityBar->maximum() - SensitivityBar->value() - 1;
    SensitivityLabel->setText(
        QString::number(plat::Round64((double(SensitivityMaximum) - SensitivityThreshold) / SensitivityMaximum * 100))
        + QLatin1Char('%'));
    WaveViewPaint();
    // The segment pop-up item is enabled only while the segment list has entries.
    if (PopUpZts != nullptr)
        PopUpZts->setEnabled(SegmentListCount > 0);
}

void TMainForm::CButtonClick(QObject* Sender)
{
    // Reruns the whole sensitivity update for the current slider value.
    SensitivityBarChange(Sender);
}

// ---- bars, beats and tempo --------------------------------------------------------------------------------

void TMainForm::BarsUpDownClick(QObject*)
{
    // Without a loaded file the up-down moves but neither the label nor the tempo follows it.
    if (!FileLoaded)
        return;
    BarsLabel->setText(QString::number(BarsUpDown->Position()));
    UpdateTempo();
}

void TMainForm::BeatsUpDownClick(QObject*)
{
    if (!FileLoaded)
        return;
    BeatsLabel->setText(QString::number(BeatsUpDown->Position()));
    UpdateTempo();
}

void TMainForm::BarsPanelDblClick(QObject*)
{
    if (!FileLoaded)
        return;
    // The dialog is owned here and freed when RunHostDialog returns; focus is set before it runs,
    // so it opens on the bars field.
    const auto Dialog = std::make_unique<TTpoForm>(*this, this);
    Dialog->BarsEdit->setFocus();
    RunHostDialog(*Dialog);
}

void TMainForm::BeatsPanelDblClick(QObject*)
{
    if (!FileLoaded)
        return;
    const auto Dialog = std::make_unique<TTpoForm>(*this, this);
    Dialog->BeatsEdit->setFocus();
    RunHostDialog(*Dialog);
}

bool TMainForm::CheckTempo()
{
    // Any nonzero bars or beats count counts as tempo information, and the caller may go on.
    if (BarsLabel->text() != QLatin1String("0") || BeatsLabel->text() != QLatin1String("0"))
        return true;
    // Cancel returns false and leaves the counts at zero.
    if (plat::MessageDlg(QStringLiteral("No tempo information has been set!\r\nSet to one bar?"), plat::mtWarning,
                         plat::mbYes | plat::mbCancel)
        != plat::mrYes)
        return false;
    // Both up-downs and labels are set to one bar, so the all-zero guard in UpdateTempo lets the
    // tempo be computed.
    BarsUpDown->SetPosition(1);
    BeatsUpDown->SetPosition(0);
    BarsLabel->setText(QStringLiteral("1"));
    BeatsLabel->setText(QStringLiteral("0"));
    UpdateTempo();
    return true;
}

void TMainForm::UpdateTempo()
{
    // These labels may not exist yet, so the method can run before the tempo controls are made.
    if (BarsLabel == nullptr || BeatsLabel == nullptr || TempoLabel == nullptr)
        return;
    // With both counts at zero, the stored Tempo and its label are left unchanged.
    if (BarsLabel->text() == QLatin1String("0") && BeatsLabel->text() == QLatin1String("0"))
        return;
    bool BarsValid = false;
    bool BeatsValid = false;
    const int Bars = BarsLabel->text().toInt(&BarsValid);
    const int Beats = BeatsLabel->text().toInt(&BeatsValid);
    if (!BarsValid || !BeatsValid || Bars < 0 || Beats < 0)
        return;
    BarCount = static_cast<quint16>(Bars);
    BeatCount = static_cast<quint16>(Beats);
    // A frame's bytes are the sample bytes times the channels; 16-bit stereo gives 4. The loop
    // length in bytes over the frame bytes and the rate gives seconds, so 705600 bytes at 44100 hz
    // comes to 4 s.
    const int FrameBytes = BitsPerSample / 8 * ChannelCount;
    const double Seconds =
        FrameBytes > 0 && SampleRate > 0 ? double(qint64(LoopEnd) - qint64(LoopStart)) / FrameBytes / SampleRate : 0.0;
    // An empty loop region has no tempo.
    if (FileLoaded && Seconds > 0 && TimeSigDenominator > 0)
        Tempo = 4.0 / TimeSigDenominator * 60 / Seconds * (Beats + double(Bars) * TimeSigNumerator);
    else
        Tempo = 0.0;
    // Tempo is shown with three decimals, padded to at least four characters.
    TempoLabel->setText(QStringLiteral("%1 BPM").arg(Tempo, 4, 'f', 3));
}

void TMainForm::ResetBarsAndTempo(int Bars)
{
    Q_ASSERT(plat::IsMainThread());
    // Restores 4/4 and zero beats, and marks the menu item tagged 1. With Bars at 0 the closing
    // UpdateTempo returns early, leaving "0.000 BPM".
    BarCount = quint16(Bars);
    BeatCount = 0;
    TimeSigNumerator = 4;
    TimeSigDenominator = 4;
    Tempo = 0.0;
    if (BarsUpDown != nullptr)
        BarsUpDown->SetPosition(Bars);
    if (BeatsUpDown != nullptr)
        BeatsUpDown->SetPosition(0);
    if (BarsLabel != nullptr)
        BarsLabel->setText(QString::number(Bars));
    if (BeatsLabel != nullptr)
        BeatsLabel->setText(QStringLiteral("0"));
    if (TimeSignatureButton != nullptr)
        TimeSignatureButton->setText(QStringLiteral("4/4"));
    if (TimeSignatureMenu != nullptr)
        for (QAction* Each : TimeSignatureMenu->actions())
            Each->setChecked(Each->data().toInt() == SignatureTag(4, 4));
    if (TempoLabel != nullptr)
        TempoLabel->setText(QStringLiteral("0.000 BPM"));
    UpdateTempo();
}

// ---- time signature ---------------------------------------------------------------------------------------

void TMainForm::n341click(QAction* Item)
{
    if (Item == nullptr || TimeSignatureButton == nullptr || TimeSignatureMenu == nullptr)
        return;
    // With no document the choice is refused: the menu's marks are reset to the current signature
    // and the button keeps its text.
    if (!FileLoaded) {
        // The menu's radio group has moved its mark; it goes back to the signature in force.
        const int Current = SignatureTag(TimeSigNumerator, TimeSigDenominator);
        for (QAction* Each : TimeSignatureMenu->actions())
            Each->setChecked(Each->data().toInt() == Current);
        return;
    }
    // The button shows the item's text before the tag is checked, so a tag outside 0 to 3 changes
    // the text but not the signature.
    TimeSignatureButton->setText(Item->text());
    Item->setChecked(true);
    const int Tag = Item->data().toInt();
    if (Tag >= 0 && Tag < 4) {
        TimeSigNumerator = Signatures[Tag][0];
        TimeSigDenominator = Signatures[Tag][1];
    }
    UpdateTempo();
}
