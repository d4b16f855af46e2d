#pragma once
// Host of the save dialogs (wave files, sound banks, MIDI templates, track files): Qt's own file
// dialog embedded in this form, which adds a "Recent:" list of folders and, for wave files, a
// "Format:" list of bit depth and rate. The file-name box follows the chosen file type.
//
// One long-lived instance, created by the program body and reached through SaveForm; owned by the
// program body, used on the main thread only. A command prepares the host (Prepare), sets the
// dialog's FileName, runs the dialog's Execute and reads FileName and GetBits after OK.

#include "shell/RecentFolderList.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QFileDialog;
class QLabel;
class TMainForm;
class TSaveForm;

// One of the four save dialogs of the host.
class TSaveDialog {
public:
    enum TKind { dkWave, dkSoundBank, dkMidiTemplate, dkTrack };

    TSaveDialog(TSaveForm& Host, TKind Kind, QString TMainForm::*FolderSetting);

    // Runs the dialog modally in the host (through RunHostDialog); true on OK, FileName then being the
    // chosen file's full path.
    bool Execute();

    const TKind Kind;
    QString Title;        // the dialog's own title; the host's caption names the dialog while it runs
    QStringList Filters;  // "Description (*.ext)", type 1 first
    QString DefaultExt;   // appended to a chosen name without an extension
    QString FileName;     // preset before Execute (a name, or a full path); the chosen file after OK
    int FilterIndex = 1;  // the chosen type, 1-based
    // The folder the dialog opens in; mirrored into the main window's setting for this dialog.
    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString& Folder);

private:
    TSaveForm& FHost;
    QString TMainForm::*FFolderSetting;
    QString FInitialDir;
};

class TSaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveForm(QWidget* Parent = nullptr);
    ~TSaveForm() override;

    TSaveDialog* SaveDialog = nullptr;       // wave files
    TSaveDialog* SaveFontDialog = nullptr;   // "Save Sound Bank"
    TSaveDialog* SaveMidDialog = nullptr;    // "Save Template File"
    TSaveDialog* SaveTrackDialog = nullptr;  // track files
    TSaveDialog* CurrentDialog = nullptr;    // the dialog shown last

    qint32 DocumentRate = 0;
    quint8 Bits = 16;            // the bits chosen, 8 or 16
    QStringList TypeExtensions;  // extension of each file type of the current dialog, type 1 first

    // Sets the rate and bits the "Format:" list offers and fills the recent list with the non-empty
    // entries of RecentDirs, in order.
    void Prepare(const TRecentFolders& RecentDirs, quint8 PresetBits, qint32 Rate);
    void GetRecentDirs(TRecentFolders& Dirs) const;
    quint8 GetBits() const { return Bits; }

    // What the user does while a dialog runs: type into the file-name box, choose a file type (the box
    // follows it), choose a "Format:" entry.
    QString FileNameText() const;
    void SetFileNameText(const QString& Text);
    void SelectType(int FilterIndex);
    void SelectFormat(int Index);

    // Handlers.
    void SaveDialogShow();
    void SaveDialogClose();
    void SaveFontDialogShow();
    void SaveMidDialogShow();
    void SaveTrackDialogShow();
    void SaveDialogSelectionChange();
    void OnOK();
    void SaveTrackDialogFileOK();
    void cmbRecentChange();

    QFileDialog* FileDialog = nullptr;
    QLabel* FormatLabel = nullptr;
    QComboBox* FormatCombo = nullptr;
    QComboBox* cmbRecent = nullptr;

private:
    friend class TSaveDialog;
    bool Run(TSaveDialog& Dialog);
    int CurrentFilterIndex() const;
    // The box's text as a full path in the dialog's folder, with DefaultExt when it has no extension.
    QString ChosenFile(const TSaveDialog& Dialog) const;

    QString FAccepted;  // the file Qt's dialog accepted, when the user pressed its Save button
};

extern TSaveForm* SaveForm;
