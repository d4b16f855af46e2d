#pragma once
// The "Sampler profile manager" dialog: describes how a sampler is reached (type, MIDI ports and
// channel, open loop, SCSI adapter and target, sample-number offset) and stores that description
// under a name as a 16-byte profile in the registry. A MIDI list with no port shows "No devices found";
// a profile whose sampler type uses a MIDI port that is not there is not stored (the box says why).
// Shown with a sampler type that uses MIDI, it gives the missing-MIDI-system notice when it is due
// (MidiSystemNotice.h).
//
// One long-lived instance, created by the program body right after the main window (which must have
// installed SamplerHost) and reached through GeneralProfileManagerForm; main thread only. Its
// creation wires the drivers, binds the SCSI layer and scans the bus: adapters at once, then the
// targets of the selected adapter one INQUIRY at a time on the layer's worker, each answer handed to
// the main thread. In the full edition the configuration wizard is started once, after the first
// target scan (at once when there is no SCSI layer). Destroying it waits for the INQUIRY in flight
// and unbinds the layer.

#include "platform/aspi/AspiLayer.h"

#include <QDialog>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TGeneralProfileManagerForm : public QDialog {
    Q_OBJECT

public:
    explicit TGeneralProfileManagerForm(QWidget* Parent = nullptr);
    ~TGeneralProfileManagerForm() override;

    QComboBox* ProfileCombo;     // stored profile names
    QComboBox* TypeCombo;        // the eight sampler types, in type order
    QComboBox* cmbInput;         // MIDI input devices by index
    QComboBox* cmbOutput;        // MIDI output devices by index
    QSpinBox* ChannelUpDown;     // MIDI channel 1..16 (its text is read-only)
    QSpinBox* OffsetUpDown;      // sample-number offset -1024..1024
    QSpinBox* SysexIdUpDown;     // system-exclusive device id 1..16, hidden
    QCheckBox* OpenLoopBox;      // "Open loop"
    QComboBox* cmbHaid;          // SCSI host adapters the scan found
    QComboBox* cmbDevice;        // SCSI targets of the selected adapter
    QPushButton* StoreButton;
    QPushButton* DeleteButton;
    QPushButton* OKButton;
    QPushButton* HelpButton;
    QLabel* InputLabel;
    QLabel* OutputLabel;
    QLabel* ChannelLabel;
    QLabel* AdapterLabel;
    QLabel* DeviceLabel;

    // Keeps Index (the caller's profile index, read when the dialog is shown) and shows the dialog
    // modally; returns the modal result.
    int DisplayPresets(int* Index);

    // The SCSI layer is bound (its two entries were found).
    bool AspiBound() const { return FAspi.Bound(); }
    // Host adapters the adapter scan found.
    int HostAdapterCount() const { return FAdapterCount; }
    // A target scan is running.
    bool ScanRunning() const { return FScanRunning; }

    // The handlers of the controls, also called by tests.
    void ProfileComboChange();   // loads the selected profile
    void TypeComboChange();
    void cmbHaidChange();
    void cmbOutputChange();      // also the SCSI device list's change
    void StoreButtonClick();
    void DeleteButtonClick();
    void OKButtonClick();
    void HelpButtonClick();

    // Fills the profile list from the registry (see ProfileList.h).
    void FillList();

    // Every way of closing runs FormClose first.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    struct TTargetScan;

    void FormCreate();
    void FormShow();
    void FormClose();
    void FillMidiLists();
    void ScanAdapters();
    void StartTargetScan();
    void SendInquiry(int Target);
    void ScanStep(int Target, quint8 Status, const QByteArray& Answer);
    void StartWizardIfDue();
    void KeepMidiChoice();
    QString ProfilesKey() const;

    plat::TAspiBinding FAspi;
    std::unique_ptr<TTargetScan> FScan;
    bool FWizardStarted = false;
    bool FScanRunning = false;
    bool FRescanQueued = false;   // the adapter changed while a scan ran
    int FScannedAdapter = 255;    // the adapter scanned last
    int FAdapterCount = 0;
    int* FCallerIndex = nullptr;
};

extern TGeneralProfileManagerForm* GeneralProfileManagerForm;

extern qint32 DidValue;  // the last MIDI output index chosen for a SCSI sampler (setting "Did")

// The text of the adapter list when the scan found none.
extern const QString NoHostAdaptorText;
