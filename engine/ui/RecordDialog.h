#pragma once
// TRecordForm: the recording dialog. It arms, starts and stops the input of the main window's wave
// device component, shows the recorded and the remaining time and the input level, and lets the user
// change the recording format.
//
// Main thread only. The Record command creates the dialog, sets the fields below, shows it modally,
// reads the result and deletes it. While the dialog is shown the component records into a store of
// the dialog's own, a new "CVT" file in TempFolder (its name goes to TempFileName), emptied at each
// press of Record so that it holds the last take; the document's store is never written. When the
// dialog closes, a running input is stopped and closed (everything it recorded is kept) and the
// component gets its former Store back. The command then takes the store with TakeRecording when
// RecordingKept(); a store that is not kept is freed, its file deleted, when the dialog closes, and one
// kept but not taken when the dialog is destroyed.

#include "engine/ui/LedLadder.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QShowEvent;
class TFileAndMemoryStream;
class TMeterData;
class TThreadedTimer;
class TWaveDevice;

// Runs the new-sample dialog for the Change button: called with the format in force; true with the
// format chosen, false (arguments untouched) when the user cancelled.
using TChooseFormat = std::function<bool(quint16& Bits, quint32& Rate, quint8& Channels)>;

class TRecordForm : public QDialog {
    Q_OBJECT

public:
    // Units: the display-units code the times are shown in.
    TRecordForm(QWidget* Owner, int Units);
    ~TRecordForm() override;

    // Given by the creator before the dialog is shown.
    QString TempFolder;                // the recording's file goes here; the free space shown is its
    TWaveDevice* waveAudio1 = nullptr;  // the main window's component; not owned
    quint32 Rate = 44100;              // the recording format
    quint8 Channels = 1;
    quint16 Bits = 16;
    TChooseFormat ChooseFormat;

    // Read by the creator after the dialog closed. The recording is RecordedLength() bytes of 16-bit
    // PCM in Rate and Channels.
    bool RecordingKept() const { return FKeep; }
    qint32 RecordedLength() const { return FRecordedLength; }
    // The kept recording's file-backed store, which the caller then owns (free it with
    // FreeTempStore and delete); null when nothing was kept or it was taken already.
    TFileAndMemoryStream* TakeRecording();

    QLabel* SampleLabel;
    QLabel* RecordedTime;
    QLabel* RemainingTime;
    QLabel* StatusLabel;
    QPushButton* ArmButton;
    QPushButton* RecordButton;
    QPushButton* StopButton;
    QPushButton* ChangeButton;
    QPushButton* CloseButton;
    QCheckBox* MonitorCheckbox;
    TLedLadder* LedLadder1;
    TMeterData* MeterData1;
    TThreadedTimer* supertimer1;

    void FormShow();
    void UpdateSampleTypeLabel();
    // Every 100 ms while the dialog is shown: the input level and, while the input is open, the times;
    // stops the recording when the folder's file system runs out of room.
    void supertimer1Timer(QObject* Sender);
    void ChangeButtonClick(QObject* Sender);
    void MonitorCheckboxClick(QObject* Sender);
    void ArmButtonClick(QObject* Sender);
    void RecordButtonClick(QObject* Sender);
    void StopButtonClick(QObject* Sender);
    // Keeps the recording when anything was recorded, then closes the dialog with the OK result.
    void CloseButtonClick(QObject* Sender);

    // Every way the dialog ends (Close, Esc, the window's close box) comes through here.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormClose();
    void MakeRecordingStore();
    void DropRecording();
    void ShowFreeSpace(qint64 FreeBytes);
    void EnableIdleButtons(bool Enabled);
    // Status " Waiting...", Stop disabled, the other buttons enabled.
    void ShowWaiting();

    int FUnits;
    bool FShown = false;
    bool FKeep = false;
    qint32 FRecordedLength = 0;
    TFileAndMemoryStream* FRecording = nullptr;      // owned until taken
    TFileAndMemoryStream* FDocumentStore = nullptr;  // the component's Store before the dialog showed
};
