#pragma once
// The "Batch sample transfer" dialog: sends a list of WAV and AIFF files from disk to a sampler, one
// sample per file, numbered upward from a chosen position, and can end with a keymap over the sent
// samples. One long-lived instance, created by the program body and reached through BatchTrans; shown
// modally from the Sampler menu; main thread only. It reaches the main window through
// SamplerHost and BatchTransferHost, and the sampler through the driver of the chosen profile
// (CurrentDriver).
//
// A batch runs from Batch Send to the batch end (BatchTransferSending.cpp): the link is made ready,
// then the sequencer BatchSendNext sends one file per step; the driver ends each send with the next
// step or the error step, which this dialog runs on the main thread. Only 16-bit PCM files are sent;
// one file stream is open at a time and every way the batch ends closes it. While a batch runs the
// dialog's controls stay disabled, except "Abort dump", until the driver has ended.

#include <QDialog>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TSamplerClass;
namespace plat {
class TFileStream;
}

class TBatchTrans : public QDialog {
    Q_OBJECT
public:
    explicit TBatchTrans(QWidget* Parent = nullptr);
    ~TBatchTrans() override;

    QComboBox* ProfileList;        // hint "Select sampler profile"
    QPushButton* EditButton;       // "Edit": the profile manager
    QTreeWidget* FileList;         // "Name" (full path), "Size" ("N kb"), in send order
    QSpinBox* PositionSpin;        // "Position:" 0..32767
    QCheckBox* AutoMapBox;         // "Auto map"
    QPushButton* AddButton;
    QPushButton* RemoveButton;
    QPushButton* ClearAllButton;
    QPushButton* SortButton;
    QPushButton* PlayButton;       // "Play" / "Stop"
    QPushButton* SetMappingButton;
    QPushButton* BatchSendButton;
    QPushButton* AbortButton;      // "Abort dump"
    QPushButton* OKButton;
    QPushButton* HelpButton;

    // The files in the list, in send order.
    QStringList Files() const;
    // The batch is running (from Batch Send to the batch end).
    bool Sending() const { return FSending; }

    // ---- list handlers ----
    void FormShow();
    void AddClick();
    // Files dropped on the dialog: only the first counts.
    void FilesDropped(const QStringList& Names);
    void RemoveClick();
    void ClearAllClick();
    void SortClick();
    // An entry dragged onto another: the two exchange their places.
    void SwapEntries(int From, int To);
    void PlayClick();
    void FileDoubleClicked(QTreeWidgetItem* Item);
    void SetMappingClick();
    void EditClick();
    void ProfileChange();
    void HelpClick();

    // ---- the batch (BatchTransferSending.cpp) ----
    void BatchSendClick();
    void AbortClick();
    // The sequencer: one step per file, then the end stage.
    void BatchSendNext();
    // Re-enables the dialog after a batch.
    void BatchControlsOn();

    // Every way of closing goes through here; Escape and the title bar abort a running batch instead.
    void done(int Result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void AppendEntry(const QString& Name, quint32 DataBytes);
    void EnableListButtons(bool Enabled);
    void StopAudition();
    bool OpenStep(const QString& Name);

    void StartStep();
    void SendStep();
    void EndStage();
    void ErrorStep();
    void BatchComplete();
    void BatchEnd();
    void StopBatch(const QString& Text, int Type);
    void CloseBatchStream();
    void SetControlsWhileSending();

    bool FSending = false;
    // The run: first sample number, the number of the file in progress, the 1-based counter, the
    // files whose send completed, and the names of the samples sent.
    qint32 FFirstNumber = 0;
    qint32 FSampleNumber = 0;
    int FFileCounter = 0;
    int FSentCount = 0;
    QStringList FSentNames;
    std::unique_ptr<plat::TFileStream> FBatchStream;
    TSamplerClass* FDriver = nullptr;  // the driver of the run
};

extern TBatchTrans* BatchTrans;
