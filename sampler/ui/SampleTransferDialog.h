#pragma once
// The "Sampler Transfer" dialog: sends the sound (the region between the locators, or each segment
// inside it) to a sampler through the driver of the chosen profile, and receives a sample from one
// as the new document.
//
// One long-lived instance, created by the program body and reached through SMDIForm; main thread
// only. Idle (controls enabled) -> sending (from the link's continuation to the sender's end) or
// receiving (to the receive done) -> idle; one operation at a time. "Abort dump" only asks the
// driver to stop: the controls come back when the operation has ended.
//
// A sample is received into a store of its own and becomes the document only when it arrived whole
// (1 or 2 channels, 1,000 to 768,000 Hz, whole frames); otherwise the document stays as it was. With
// undo on, a worker first copies the sound the sample replaces for the undo ("Abort dump" stops it);
// the undo the user had stays until the sample becomes the document. The dialog then closes and the
// main window builds the new document (SamplerHost).
//
// "List samples" on a SCSI profile hides this dialog while the "Request sample" dialog (SReqForm) is
// up and shows it again afterwards, within its own modal run.

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class TReceiveStaging;
class TReceiveUndoCopy;
class TSMDISend;
class TSamplerClass;

class TSMDIForm : public QDialog {
    Q_OBJECT

public:
    explicit TSMDIForm(QWidget* Parent = nullptr);
    ~TSMDIForm() override;

    QComboBox* ProfileCombo;      // stored profile names
    QPushButton* EditButton;      // "Edit": the profile manager
    QSpinBox* PositionUpDown;     // "Position:" 0..32767
    QPushButton* SendRegionButton;
    QPushButton* SendAllButton;   // "Send all in loop"
    QPushButton* SetMappingButton;
    QComboBox* ChannelCombo;      // the channel sent of a stereo sound handled by channel
    QCheckBox* DontPromptBox;     // "Don't prompt ", hidden
    QCheckBox* AutoMapBox;
    QCheckBox* SaveTemplateBox;   // "Save midi template"
    QPushButton* ListButton;      // "List samples", or "Wait For Send" for the MIDI type
    QPushButton* RequestButton;
    QCheckBox* RoundRateBox;      // "Round sample rate"
    QPushButton* OKButton;
    QPushButton* AbortButton;     // "Abort dump"
    QPushButton* HelpButton;

    // Selects profile Index of the list and chooses that profile.
    void SelectProfile(int Index);

    // The handlers of the controls, also called by tests.
    void ProfileComboChange();
    void SendRegionClick();
    void SendAllClick();
    void RequestClick();
    void ListClick();
    void AbortClick();
    void EditClick();
    void SetMappingClick();
    void HelpClick();
    void EnableTransferControls();

    // A transfer runs (from its start until the controls came back).
    bool Transferring() const { return FTransferring; }

    // The receive done procedure: channels, rate in Hz, length in bytes (0 when nothing arrived). When
    // a whole sample needs the undo copy, it starts the copy and runs again when the copy has ended.
    void ReceiveDone(quint8 Channels, quint32 Rate, qint32 Length);

    // Every way of closing runs FormClose first.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void FormShow();
    void FormClose();
    void FillList();
    void StartSend(bool WholeRegion);
    void SendEnd(TSMDISend* Sender);
    void StartReceive(qint32 Number);
    void BeginReceive(TSamplerClass& Driver, qint32 Number);
    void DisableTransferControls();
    bool NumberAllowed(qint32 First, qint32 Count);
    bool TakeUndoSnapshot(quint8 Channels, quint32 Rate, qint32 Length);
    QString ReceivedDocumentName();

    void Inform(const QString& Text);

    bool FTransferring = false;
    bool FClosing = false;  // being destroyed: the end of a transfer shows nothing
    std::unique_ptr<TReceiveStaging> FStaging;
    std::unique_ptr<TReceiveUndoCopy> FUndoCopy;  // from a whole sample's arrival to the end of the receive
};

extern TSMDIForm* SMDIForm;

// Shared with the batch transfer. TransferAbort is set on the main thread and read by the senders.
extern std::atomic<bool> TransferAbort;
extern qint32 ProfileIndex;  // the profile chosen last (setting "PNo")
extern char MapNameLetter;   // letter of the next keymap's sample names
extern bool SampleReceived;  // a received sample waits to become the document
