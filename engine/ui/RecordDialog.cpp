/*
 * Runs the Record dialog over the shared wave device waveAudio1. The first show makes a temporary
 * recording store, swaps it in for the document's store and starts a 100 ms timer that drives the
 * meter, the recorded and remaining times and a low-space stop. Arm opens the input, Record
 * empties the store and starts, and Stop ends both; failures fall back to Waiting. Closing gives
 * the document's store back and keeps the take only when Close is pressed with bytes recorded, for
 * TakeRecording.
 */
#include "engine/ui/RecordDialog.h"

#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/ThdTimer.h"
#include "engine/WaveDevice.h"
#include "engine/PeakMeterData.h"
#include "platform/files/Files.h"
#include "platform/messages/ApplicationException.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"

#include <QCheckBox>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <cstdlib>
#include <utility>

namespace {

// Below this many free bytes in the recording's folder a recording stops by itself.
constexpr qint64 LowSpaceBytes = 65536;

QLabel* MakeLabel(const QString& Text, QWidget* Parent, int Left, int Top, int Width)
{
    auto* Label = new QLabel(Text, Parent);
    Label->setGeometry(Left, Top, Width, 16);
    return Label;
}

}  // namespace

TRecordForm::TRecordForm(QWidget* Owner, int Units)
    : QDialog(Owner, Qt::Tool | Qt::WindowStaysOnTopHint)
    , FUnits(Units)
{
    setWindowTitle(QStringLiteral("Record"));
    QFont FormFont(QStringLiteral("Tahoma"));
    FormFont.setPixelSize(11);
    setFont(FormFont);
    setFixedSize(266, 286);

    SampleLabel = MakeLabel(QStringLiteral("Sample Type:"), this, 12, 12, 242);

    LedLadder1 = new TLedLadder(this);
    LedLadder1->setGeometry(17, 38, 232, 18);
    LedLadder1->SetOrientation(TLadderOrientation::Horizontal);
    // 77 LEDs with no spacing across 232 pixels, against Max 50 until FormShow takes the meter
    // control's own maximum.
    LedLadder1->SetLedCount(77);
    LedLadder1->SetBorderStyle(TLadderBorder::None);
    LedLadder1->SetSpacing(0);
    LedLadder1->SetMin(0);
    LedLadder1->SetMax(50);

    MonitorCheckbox = new QCheckBox(QStringLiteral("Monitor Input"), this);
    MonitorCheckbox->setGeometry(12, 64, 150, 18);
    MonitorCheckbox->setChecked(true);

    MakeLabel(QStringLiteral("Recorded:"), this, 12, 102, 74);
    RecordedTime = MakeLabel(QString(), this, 90, 102, 164);
    MakeLabel(QStringLiteral("Remaining:"), this, 12, 126, 74);
    RemainingTime = MakeLabel(QString(), this, 90, 126, 164);
    MakeLabel(QStringLiteral("Status:"), this, 12, 150, 74);
    StatusLabel = MakeLabel(QStringLiteral(" Waiting..."), this, 90, 150, 164);

    const auto MakeButton = [this](const QString& Caption, int Left, int Top) {
        auto* Button = new QPushButton(Caption, this);
        Button->setGeometry(Left, Top, 75, 25);
        // Not auto-default, so Enter does not press a button in this dialog.
        Button->setAutoDefault(false);
        return Button;
    };
    ArmButton = MakeButton(QStringLiteral("Arm"), 12, 192);
    RecordButton = MakeButton(QStringLiteral("Record"), 95, 192);
    StopButton = MakeButton(QStringLiteral("Stop"), 178, 192);
    StopButton->setEnabled(false);
    ChangeButton = MakeButton(QStringLiteral("Change"), 12, 244);
    CloseButton = MakeButton(QStringLiteral("Close"), 178, 244);

    MeterData1 = new TMeterData(this);
    supertimer1 = new TThreadedTimer(this);
    // Stays off until FormShow has swapped the stores, and FormClose turns it off again.
    supertimer1->SetEnabled(false);
    supertimer1->SetInterval(100);
    supertimer1->SetThreadPriority(plat::tpLowest);
    supertimer1->SetOnTimer([this](QObject* Sender) { supertimer1Timer(Sender); });

    connect(ArmButton, &QPushButton::clicked, this, [this] { ArmButtonClick(ArmButton); });
    connect(RecordButton, &QPushButton::clicked, this, [this] { RecordButtonClick(RecordButton); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(StopButton); });
    connect(ChangeButton, &QPushButton::clicked, this, [this] { ChangeButtonClick(ChangeButton); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(CloseButton); });
    // Also when the box is unticked by the program, as the meters must follow it.
    connect(MonitorCheckbox, &QCheckBox::toggled, this, [this] { MonitorCheckboxClick(MonitorCheckbox); });

    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

TRecordForm::~TRecordForm()
{
    // FormClose returns the document store to the device if the dialog is still shown.
    // DropRecording then frees a take that was not handed out.
    FormClose();
    DropRecording();
}

TFileAndMemoryStream* TRecordForm::TakeRecording()
{
    // Ownership passes only for a kept take. The exchange nulls FRecording so the destructor no
    // longer frees it. Returns null when nothing was kept.
    return FKeep ? std::exchange(FRecording, nullptr) : nullptr;
}

void TRecordForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show, such as a restore from the window system, skips setup; FShown also stops
    // a second program show from repeating it.
    if (!Event->spontaneous())
        FormShow();
}

void TRecordForm::FormShow()
{
    Q_ASSERT(plat::IsMainThread());
    Q_ASSERT(waveAudio1);
    if (FShown)
        return;
    FShown = true;
    // Saved so FormClose can give the device the document's store back.
    FDocumentStore = waveAudio1->Store;
    // A store that cannot be made is reported and disables Arm and Record, so no take can start,
    // but the dialog still opens.
    try {
        MakeRecordingStore();
    } catch (...) {
        plat::HandleApplicationException(plat::CurrentExceptionMessage());
        ArmButton->setEnabled(false);
        RecordButton->setEnabled(false);
    }
    ShowFreeSpace(plat::DiskFreeSpace(TempFolder));
    // Four record buffers, the dialog's channels and rate, and a zero byte count go to the device
    // before its store becomes the take.
    waveAudio1->RecordBufferCount = 4;
    waveAudio1->RecordChannels = Channels;
    waveAudio1->RecordRate = Rate;
    waveAudio1->RecordedBytes = 0;
    waveAudio1->Store = FRecording;
    FKeep = false;
    UpdateSampleTypeLabel();
    MeterData1->SetActive(MonitorCheckbox->isChecked());
    if (MonitorCheckbox->isChecked()) {
        LedLadder1->SetMin(0);
        // Without a meter control the box is unticked and disabled. The untick runs
        // MonitorCheckboxClick, which deactivates the meter data, and the timer then holds the
        // ladder at 0.
        if (TMeterControl* Meter = MeterData1->GetControl(0)) {
            LedLadder1->SetMax(Meter->GetMaximum());
        } else {
            MonitorCheckbox->setChecked(false);
            MonitorCheckbox->setEnabled(false);
        }
    }
    LedLadder1->SetPosition(0);
    supertimer1->SetEnabled(true);
}

void TRecordForm::MakeRecordingStore()
{
    FRecording = MakeTempStore(TempFolder, QStringLiteral("CVT"));
}

void TRecordForm::DropRecording()
{
    FreeTempStore(FRecording);
    delete FRecording;
    FRecording = nullptr;
}

void TRecordForm::UpdateSampleTypeLabel()
{
    SampleLabel->setText(QStringLiteral("Sample Type: ") + plat::IntToStr(Bits) + QStringLiteral(" Bit / ")
                         + plat::IntToStr(Rate) + QStringLiteral(" hz")
                         + (Channels == 1 ? QStringLiteral(" mono") : QStringLiteral(" stereo")));
}

void TRecordForm::ShowFreeSpace(qint64 FreeBytes)
{
    // A negative count means the free space could not be read, and the previous text stays.
    if (FreeBytes < 0)
        return;
    QString Text;
    // Free bytes are shown as the time they would hold at the current bits, rate and channels, in
    // FUnits.
    FormatPosition(FreeBytes, FUnits, Bits, Text, Rate, Channels);
    RemainingTime->setText(Text);
}

void TRecordForm::supertimer1Timer(QObject*)
{
    TMeterControl* Meter = MeterData1->GetControl(0);
    // Only the left level is shown. A disabled monitor box, meaning no meter control, keeps the
    // ladder at 0.
    if (MeterData1->Active() && MonitorCheckbox->isEnabled() && Meter) {
        qint32 Left = 0;
        qint32 Right = 0;
        Meter->ReadLevel(Left, Right);
        LedLadder1->SetPosition(std::abs(Left));
    } else {
        LedLadder1->SetPosition(0);
    }
    if (!waveAudio1->InputOpen) {
        // The input closed by itself (a failed write to the store, a full disk): back to waiting.
        if (StopButton->isEnabled())
            ShowWaiting();
        return;
    }
    QString Text;
    FormatPosition(waveAudio1->RecordedBytes, FUnits, Bits, Text, Rate, Channels);
    RecordedTime->setText(Text);
    const qint64 FreeBytes = plat::DiskFreeSpace(TempFolder);
    ShowFreeSpace(FreeBytes);
    // A recording stops below 65536 free bytes; a failed read, which is negative, never stops it.
    if (FreeBytes >= 0 && FreeBytes < LowSpaceBytes)
        waveAudio1->StopRecording();
}

void TRecordForm::ChangeButtonClick(QObject*)
{
    quint16 NewBits = Bits;
    quint32 NewRate = Rate;
    quint8 NewChannels = Channels;
    // Without ChooseFormat, or when it is declined, the format stays, but the label and the device
    // are refreshed all the same.
    if (ChooseFormat && ChooseFormat(NewBits, NewRate, NewChannels)) {
        Bits = NewBits;
        Rate = NewRate;
        Channels = NewChannels;
    }
    UpdateSampleTypeLabel();
    waveAudio1->RecordChannels = Channels;
    waveAudio1->RecordRate = Rate;
}

void TRecordForm::MonitorCheckboxClick(QObject*)
{
    const bool Ticked = MonitorCheckbox->isChecked();
    MeterData1->SetActive(Ticked);
    if (Ticked) {
        LedLadder1->SetMin(0);
        if (TMeterControl* Meter = MeterData1->GetControl(0))
            LedLadder1->SetMax(Meter->GetMaximum());
    }
    LedLadder1->SetPosition(0);
}

void TRecordForm::ArmButtonClick(QObject*)
{
    StatusLabel->setText(QStringLiteral(" Armed"));
    ArmButton->setEnabled(false);
    ChangeButton->setEnabled(false);
    // With the input open, Arm closes it. Either way Stop ends up enabled while Arm and Change
    // stay disabled.
    if (waveAudio1->InputOpen) {
        waveAudio1->CloseInput();
    } else {
        waveAudio1->OpenInput();
        // The device said why in its error box.
        if (!waveAudio1->InputOpen) {
            ShowWaiting();
            return;
        }
    }
    StopButton->setEnabled(true);
}

void TRecordForm::RecordButtonClick(QObject*)
{
    // An enabled Arm means the input was not armed, so Record opens it here. A failed open returns
    // with status and buttons as they were.
    if (ArmButton->isEnabled()) {
        waveAudio1->OpenInput();
        if (!waveAudio1->InputOpen)
            return;
    }
    StatusLabel->setText(QStringLiteral(" Recording"));
    EnableIdleButtons(false);
    // Each take starts the store afresh.
    if (FRecording) {
        FRecording->SetSize(0);
        FRecording->Seek(0, plat::soFromBeginning);
    }
    waveAudio1->RecordedBytes = 0;
    waveAudio1->StartRecording();
    // A start that fails leaves Recording false and puts the buttons back to Waiting.
    if (!waveAudio1->Recording) {
        ShowWaiting();
        return;
    }
    StopButton->setEnabled(true);
}

void TRecordForm::StopButtonClick(QObject*)
{
    waveAudio1->StopRecording();
    waveAudio1->CloseInput();
    ShowWaiting();
}

void TRecordForm::ShowWaiting()
{
    StatusLabel->setText(QStringLiteral(" Waiting..."));
    EnableIdleButtons(true);
    StopButton->setEnabled(false);
}

void TRecordForm::EnableIdleButtons(bool Enabled)
{
    for (QPushButton* Button : {CloseButton, RecordButton, ArmButton, ChangeButton})
        Button->setEnabled(Enabled);
}

void TRecordForm::CloseButtonClick(QObject*)
{
    // Only Close keeps a take, and only a non-empty one. Esc and the window's close button reject
    // the dialog with FKeep still false, and the take is freed.
    FKeep = waveAudio1->RecordedBytes != 0;
    accept();
}

void TRecordForm::done(int Result)
{
    // Every way the dialog ends passes here, so the device has its document store back before the
    // modal call returns.
    FormClose();
    QDialog::done(Result);
}

void TRecordForm::FormClose()
{
    // The timer stops even for a dialog never shown. FShown lets the rest run once, whether from
    // done or from the destructor.
    supertimer1->SetEnabled(false);
    if (!FShown)
        return;
    FShown = false;
    // Recording ends while the device still points at the take's store, before the document's
    // store is put back.
    if (waveAudio1->InputOpen) {
        waveAudio1->StopRecording();
        waveAudio1->CloseInput();
    }
    // Read before the swap, this is the length of the take.
    FRecordedLength = waveAudio1->RecordedBytes;
    waveAudio1->Store = FDocumentStore;
    // An unkept take is freed at once, so the destructor has nothing left to free.
    if (!FKeep)
        DropRecording();
}
