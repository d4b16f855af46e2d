#pragma once
// Host of the "Open Waveform" dialog for sound files: Qt's own file dialog embedded in this form,
// which adds the format and size read-outs of the file under the cursor, a "Play" button, an
// "Auto Play" check box (the file is previewed as it is selected) and a "Recent:" list of folders.
//
// One long-lived instance, created by the program body and reached through OdForm; main thread only.
// The commands set FileName and InitialDir, run Execute and read FileName (or Files) after OK.

#include "shell/RecentFolderList.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class TWaveDevice;

class TOdForm : public QDialog {
    Q_OBJECT
public:
    explicit TOdForm(QWidget* Parent = nullptr);
    ~TOdForm() override;

    // Runs the dialog modally (through RunHostDialog); true on OK. FileName is then the chosen file,
    // Files every chosen file, and the initial folder and recent list have followed the choice.
    bool Execute();

    QString FileName;     // preset before Execute, the chosen file after OK
    QStringList Files;    // every file chosen when MultiSelect is on
    bool MultiSelect = false;  // switched on by the batch transfer; off again when the dialog closes
    // The folder the dialog opens in; mirrored into MainForm->OpenDir, which the settings keep.
    QString InitialDir() const;
    void SetInitialDir(const QString& Folder);
    // The dialog is up (between showing and closing); the probe then fills the read-outs.
    bool DialogShowing() const { return FShowing; }

    // The file-name box, as the user types into it.
    QString FileNameText() const;
    void SetFileNameText(const QString& Text);
    // The user selects Name in the file list (a full path).
    void SelectFile(const QString& Name);

    // Recent folders.
    void addmrditem(int Index, const QString& Folder);  // appends; Index is not used
    void getmrditem(int Index, QString& Folder) const;
    void clearmrd();
    void GetRecentDirs(TRecentFolders& Dirs) const;

    // Handlers.
    void FormShow();
    void FormClose();
    void OpenDialogShow();
    void OpenDialogClose();
    // Current: the file under the dialog's cursor; empty, the file named in the box.
    void OpenDialogSelectionChange(const QString& Current = QString());
    void OpenDialogFileOK();
    void PlayButtonClick();
    void cmbRecentChange();

    QFileDialog* OpenDialog = nullptr;
    QLabel* FormatLabel = nullptr;  // "Format:" value
    QLabel* SizeLabel = nullptr;  // "Size:" value
    QPushButton* PlayButton = nullptr;  // "Play" / "Stop"
    QCheckBox* Chek = nullptr;  // "Auto Play", checked at start; its state is saved as a setting
    QComboBox* cmbRecent = nullptr;
    QString LastPreviewed;  // the file previewed last
    // The wave device the preview plays through; owned by the form.
    TWaveDevice* WaveAudio = nullptr;

private:
    void FormCreate();
    void StopPreview();
    void ClearReadouts();
    // The form's size and the file list's columns as wide as what they show.
    void FitColumnsToContents();
    // The dialog's current file: the box's text taken in the dialog's folder.
    QString CurrentFile() const;

    QString FInitialDir;
    QString FAccepted;  // the file Qt's dialog accepted, when the user pressed its Open button
    bool FShowing = false;
};

extern TOdForm* OdForm;
