// The sensitivity slider with its percentage, the bars and beats of the loop region with their
// up-downs, the tempo they give, the tempo check and the time signature. Main thread only.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/Hints.h"
#include "shell/HostDialogRunner.h"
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

#include <memory>

namespace {

constexpr int SensitivityMaximum = 65535;
constexpr int UpDownMaximum = 32767;
constexpr int SliderWidth = 120;

void SetHint(QWidget* Control, const QString& Hint)
{
    Control->setToolTip(plat::GetShortHint(Hint));
    Control->setStatusTip(plat::GetLongHint(Hint));
}

// A double click on any of the controls given runs the handler.
class TDoubleClicks : public QObject {
public:
    TDoubleClicks(TMainForm& Window, void (TMainForm::*Handler)(QObject*))
        : QObject(&Window)
        , FWindow(Window)
        , FHandler(Handler)
    {
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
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
    Count->setMinimumWidth(24);
    Count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Count->setFrameShape(QFrame::Panel);
    Count->setFrameShadow(QFrame::Sunken);
    UpDown = new TUpDown(Panel);
    UpDown->SetRange(0, UpDownMaximum);
    SetHint(UpDown, Hint);
    TUpDown* Control = UpDown;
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
    F.TrackBar1 = new QSlider(Qt::Horizontal, &F);
    F.TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    F.TrackBar1->setRange(0, SensitivityMaximum);
    F.TrackBar1->setFixedWidth(SliderWidth);
    SetHint(F.TrackBar1, QStringLiteral("Sensitivity slider|Drag (or Ctrl+Y) to adjust sensitivity to segments"));
    QObject::connect(F.TrackBar1, &QSlider::valueChanged, &F, [&F] { F.TrackBar1Change(F.TrackBar1); });
    F.Label2 = new QLabel(QStringLiteral("0%"), &F);
    F.Label2->setObjectName(QStringLiteral("Label2"));
    F.Label2->setMinimumWidth(34);
    Bar->addWidget(F.TrackBar1);
    Bar->addWidget(F.Label2);
}

void AddTempoControls(TMainForm& F, QToolBar* Bar)
{
    F.Panel8 =
        CountPanel(F, "Panel8", F.edit1, F.UpDown1,
                   QStringLiteral("Adjust bars|Click to adjust bars in selected region"), &TMainForm::UpDown1Click);
    F.Panel5 =
        CountPanel(F, "Panel5", F.edit2, F.UpDown2,
                   QStringLiteral("Adjust beats|Click to adjust beats in selected region"), &TMainForm::UpDown2Click);
    F.edit1->setObjectName(QStringLiteral("edit1"));
    F.edit2->setObjectName(QStringLiteral("edit2"));
    F.Label3 = new QLabel(QStringLiteral("0.000 BPM"), &F);
    F.Label3->setObjectName(QStringLiteral("Label3"));
    F.Label3->setMinimumWidth(72);
    F.Label3->setAlignment(Qt::AlignCenter);
    Bar->addWidget(F.Panel8);
    Bar->addWidget(F.Panel5);
    Bar->addWidget(F.Label3);
    OnDoubleClick(F, {F.Panel8, F.edit1, F.Label3}, &TMainForm::Panel8DblClick);
    OnDoubleClick(F, {F.Panel5, F.edit2}, &TMainForm::Panel5DblClick);
}

// ---- sensitivity ------------------------------------------------------------------------------------------

void TMainForm::TrackBar1Change(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    SensitivityThreshold = TrackBar1->maximum() - TrackBar1->value() - 1;
    Label2->setText(
        QString::number(plat::Round64((double(SensitivityMaximum) - SensitivityThreshold) / SensitivityMaximum * 100))
        + QLatin1Char('%'));
    Paintbox1Paint();
    if (PopUpZts != nullptr)
        PopUpZts->setEnabled(SegmentListCount > 0);
}

void TMainForm::CButtonClick(QObject* Sender)
{
    TrackBar1Change(Sender);
}

// ---- bars, beats and tempo --------------------------------------------------------------------------------

void TMainForm::UpDown1Click(QObject*)
{
    if (!FileLoaded)
        return;
    edit1->setText(QString::number(UpDown1->Position()));
    UpdateTempo();
}

void TMainForm::UpDown2Click(QObject*)
{
    if (!FileLoaded)
        return;
    edit2->setText(QString::number(UpDown2->Position()));
    UpdateTempo();
}

void TMainForm::Panel8DblClick(QObject*)
{
    if (!FileLoaded)
        return;
    const auto Dialog = std::make_unique<TTpoForm>(*this, this);
    Dialog->Edit1->setFocus();
    RunHostDialog(*Dialog);
}

void TMainForm::Panel5DblClick(QObject*)
{
    if (!FileLoaded)
        return;
    const auto Dialog = std::make_unique<TTpoForm>(*this, this);
    Dialog->Edit2->setFocus();
    RunHostDialog(*Dialog);
}

bool TMainForm::CheckTempo()
{
    if (edit1->text() != QLatin1String("0") || edit2->text() != QLatin1String("0"))
        return true;
    if (plat::MessageDlg(QStringLiteral("No tempo information has been set!\r\nSet to one bar?"), plat::mtWarning,
                         plat::mbYes | plat::mbCancel)
        != plat::mrYes)
        return false;
    UpDown1->SetPosition(1);
    UpDown2->SetPosition(0);
    edit1->setText(QStringLiteral("1"));
    edit2->setText(QStringLiteral("0"));
    UpdateTempo();
    return true;
}

void TMainForm::UpdateTempo()
{
    if (edit1 == nullptr || edit2 == nullptr || Label3 == nullptr)
        return;
    if (edit1->text() == QLatin1String("0") && edit2->text() == QLatin1String("0"))
        return;
    bool BarsValid = false;
    bool BeatsValid = false;
    const int Bars = edit1->text().toInt(&BarsValid);
    const int Beats = edit2->text().toInt(&BeatsValid);
    if (!BarsValid || !BeatsValid || Bars < 0 || Beats < 0)
        return;
    BarCount = static_cast<quint16>(Bars);
    BeatCount = static_cast<quint16>(Beats);
    const int FrameBytes = BitsPerSample / 8 * ChannelCount;
    const double Seconds =
        FrameBytes > 0 && SampleRate > 0 ? double(qint64(LoopEnd) - qint64(LoopStart)) / FrameBytes / SampleRate : 0.0;
    // An empty loop region has no tempo.
    if (FileLoaded && Seconds > 0 && TimeSigDenominator > 0)
        Tempo = 4.0 / TimeSigDenominator * 60 / Seconds * (Beats + double(Bars) * TimeSigNumerator);
    else
        Tempo = 0.0;
    Label3->setText(QStringLiteral("%1 BPM").arg(Tempo, 4, 'f', 3));
}

// ---- time signature -----------------------------------------------------------------------------------------

void TMainForm::n341click(QAction* Item)
{
    if (Item == nullptr || TimeSignatureButton == nullptr || TimeSignatureMenu == nullptr)
        return;
    if (!FileLoaded) {
        // The menu's radio group has moved its mark; it goes back to the signature in force.
        const int Current = SignatureTag(TimeSigNumerator, TimeSigDenominator);
        for (QAction* Each : TimeSignatureMenu->actions())
            Each->setChecked(Each->data().toInt() == Current);
        return;
    }
    TimeSignatureButton->setText(Item->text());
    Item->setChecked(true);
    const int Tag = Item->data().toInt();
    if (Tag >= 0 && Tag < 4) {
        TimeSigNumerator = Signatures[Tag][0];
        TimeSigDenominator = Signatures[Tag][1];
    }
    UpdateTempo();
}
