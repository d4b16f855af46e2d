#pragma once
// The CD extractor: lists the CD drives, opens one, shows the disc's tracks with their times and sizes,
// previews a track, and starts the extraction thread to import one track (a new document), to rip the
// checked tracks into WAV files in the rip folder, or to rip the whole disc into one WAV or AIFF file.
// Data tracks are listed as such and never read: they cannot be checked, imported or previewed, and
// the whole-disc rip holds the audio tracks around them.
//
// Main thread only. The CD Extract command creates the dialog with the remembered reading mode, drive
// and rip folder and the main window's share (Steps), shows it modally, reads those three values back,
// and, when a track was imported, takes the import store (TakeImport) and makes it the new document;
// then it deletes the dialog. While a thread runs the dialog is disabled and its progress window
// (owned by the dialog) stands over it; the thread's completion enables it again, or closes it after an
// import. The import goes into a store of its own: the document changes only when a track arrived whole.

#include "effects/CdDiscReader.h"
#include "effects/CdPreview.h"
#include "effects/RipThread.h"
#include "platform/cdrom/CdExtraction.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFileAndMemoryStream;

// The main window's share of the CD extractor.
struct TCDExtractSteps {
    // The main window's drive handle: opened and closed by the dialog, used by its threads.
    plat::HCDROM* CDHandle = nullptr;
    // The save question for the open document, then Continuation; nothing when the user cancels.
    std::function<void(std::function<void()> Continuation)> QuerySaveThen;
    // The wave save dialog, prepared with the recent folders, 16 bits and 44,100 Hz, offering
    // "AIFF (Apple) (*.aif)" and "Wave (Microsoft) (*.wav)". True on OK, with the chosen file and bits
    // (8 or 16); the recent folders are taken back either way.
    std::function<bool(QString& FileName, quint8& Bits)> RunSaveDialog;
    // The folder browser with Title; true on OK, with the chosen folder.
    std::function<bool(const QString& Title, QString& Folder)> BrowseForFolder;
    // The help topic with this context number.
    std::function<void(int Context)> ShowHelp;
    // The wave output device the preview plays on (-1 the default).
    int WaveOutputDevice = -1;
};

// A packed preview position: minutes in the low byte, then seconds, then frames.
// Address: the 4 address bytes of a table-of-contents entry in minute/second/frame form. StepBack moves
// one frame earlier (0:00:00 stays).
qint32 MsfToMciPosition(const std::array<quint8, 4>& Address, bool StepBack);
// The block a packed preview position stands for.
qint32 MciPositionToBlock(qint32 Position);

class TCDExtractForm : public QDialog {
    Q_OBJECT

public:
    static constexpr int HelpContext = 50;

    TCDExtractForm(QWidget* Owner, quint8 DeJitter, quint8 DriveNumber, const QString& Path, TCDExtractSteps Steps);
    ~TCDExtractForm() override;

    QString GetRipPath() const;
    quint8 GetDriveIndex() const { return DriveIndex; }
    quint8 GetDeJitterIndex() const;
    // A track was imported; the import store then holds it.
    bool Imported = false;
    // The imported track's document name ("Track 3.wav").
    QString ImportName;
    // Hands over the import store (file-backed, on a temporary file that goes with the store).
    std::unique_ptr<TFileAndMemoryStream, void (*)(TFileAndMemoryStream*)> TakeImport();

    QComboBox* cmbDevice;
    QComboBox* DeJitterCombo;
    QLabel* TempPathCapLabel;
    QTreeWidget* TrackList;
    QLineEdit* Pathedit;
    QPushButton* ImportButton;
    QPushButton* RipButton;
    QPushButton* RefreshButton;
    QPushButton* BrowseButton;
    QPushButton* RipEntireButton;
    QPushButton* PreviewButton;
    QPushButton* StopButton;
    QPushButton* OkButton;
    QPushButton* HelpButton;

    QStringList CdLetters;  // the names of the CD drives, in list order
    QString PreviewLetter;  // the drive that plays the opened disc; empty when none
    quint8 DriveIndex = 0;
    std::array<TCDTrackInfo, 101> Tracks;  // entries 1..100: track n
    std::array<bool, 101> DataTracks{};    // entry n: track n is a data track (never read as audio)
    std::array<TCDTrackInfo, TRipThread::MaxTracks> Selection;
    plat::TCDList Drives;
    plat::TCDToc Toc;

    void FormShow();
    void FormClose();
    void OpenDrive();
    void RefreshTracks();
    // Lists the tracks of Disc, read from the drive in Handle().
    void ShowDisc(const TCdDisc& Disc);
    // The CDDB disc identifier of the disc in drive Letter, computed from its tracks' positions and
    // lengths as a CD-audio device reports them; 0 when the drive cannot be opened.
    quint32 GetMciDiscId(const QString& Letter);
    void PlayPreview();
    void StopPreview();
    void DoImport();
    void EndRip();
    void EndDiscRip();

    // Starts the change to the drive chosen in cmbDevice: the dialog is disabled until the drive is
    // open and its tracks are listed.
    void cmbDeviceChange();
    void TrackListClick();
    void BrowseButtonClick();
    void RefreshButtonClick();
    void HelpButtonClick();
    void ImportButtonClick();
    void RipButtonClick();
    void RipEntireButtonClick();
    void PreviewButtonClick();
    void StopButtonClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void done(int Result) override;

private:
    void ShowFreeSpace();
    // The drive chosen in cmbDevice; false when it is none of the list.
    bool ChosenDrive(plat::TCDHandleParams& Params) const;
    // The completion of a change of drive to row Index of cmbDevice.
    void DriveChanged(const TDriveChangeThread& Change, int Index);
    int TrackRows() const;
    // The row lists an audio track (not "No tracks found", not a data track).
    bool AudioRow(int Row) const;
    // Fills Selection with the audio of the listed tracks, each run of adjacent audio tracks as one
    // range; the number of ranges.
    int AudioRanges();
    // A question when the rip folder's file system has less than Bytes free (or cannot say); false
    // when the user declines.
    bool EnoughSpaceFor(const QString& Path, qint64 Bytes);
    void ShowProgress(const QString& Message);
    void ReleaseProgress();
    // Starts Thread as the current worker, with Done as its completion.
    void StartThread(TRipThread* Thread, void (TCDExtractForm::*Done)());
    plat::HCDROM& Handle();
    // Reports a failure of the thread (or of its start) that showed no box of its own, and clears it.
    void ReportFailure(const QString& Text);

    TCDExtractSteps FSteps;
    plat::HCDROM FOwnHandle = 0;
    TCdPreview FPreview;
    bool FBusyCursor = false;
    TFileAndMemoryStream* FImportStore = nullptr;
    bool FShown = false;
};
