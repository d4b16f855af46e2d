#pragma once
// TPreferencesDialog: the "Preferences" dialog. It edits, in memory, the main window's settings: general
// switches, the peak block size, the file locations, the display colours with a live preview, and the
// wave devices with their buffers. OK applies everything at once; the main window's close writes the
// settings.
//
// Main thread only. TMainForm::Options1Click creates one for a single showing with the main window as
// owner, hands it the two options with SetOptions, runs ShowModal, takes them back with GetOptions and
// deletes it. Every value the dialog edits lives in MainForm or in the main window's module values.

#include "platform/rtl/Graphics.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPaintEvent;
class QPushButton;
class QSlider;
class QTabWidget;
class TWaveBox;

class TPreferencesDialog : public QDialog {
    Q_OBJECT

public:
    explicit TPreferencesDialog(QWidget* Owner);

    // Runs FormShow, then the dialog modally (through RunHostDialog). True when it was closed with OK.
    bool ShowModal();

    // "Scan sample when loading" from ScanOnLoad; the tool list chooses Tool (0 Segment, 1 Region).
    void SetOptions(bool ScanOnLoad, qint32 Tool);
    // After OK only: the check box and the tool list's index; otherwise both stay as they are.
    void GetOptions(bool& ScanOnLoad, qint32& Tool) const;
    bool Accepted() const { return FAccepted; }

    // The colour preview, drawn into PreviewImage and shown on PreviewBox.
    void updcol();

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormPaint();
    void PagesChange();
    void ColourNameBoxChange();
    void ChangeColourButtonClick();  // "&Change": the colour dialog for the chosen item
    void ControlPanelBrowseButtonClick();  // control panel: "Browse for file"
    void EditorBrowseButtonClick();  // sample editor: "Browse for file"
    void VSTPathBrowseButtonClick();
    void CoolBtn2Click();  // temporary folder; then the free-space label follows the edit
    void OKButtonClick();   // OK
    void CancelButtonClick();   // Cancel
    void HelpButtonClick();   // Help

    // The temporary-path label for Folder: "Temporary File Path (<MB free>MB Free):".
    void ShowFreeSpace(const QString& Folder);

    QTabWidget* Pages;
    QWidget* GeneralPage;  // "General"
    QWidget* LocationsPage;  // "File Locations"
    QWidget* ColoursPage;  // "Colours"
    QWidget* DevicesPage;  // "Devices"
    QPushButton* OKButton;  // "OK"
    QPushButton* CancelButton;  // "Cancel"
    QPushButton* HelpButton;  // "Help"

    // General.
    QComboBox* combocachesize;  // "64" "128" "256" "512"
    QComboBox* DefToolCombo;    // "Segment" "Region"
    QLabel* DefToolLabel;
    QCheckBox* SoundFontFilterBox;  // "Save SoundFont filter enable in *.mid"
    QCheckBox* UndoBox;  // "Enable undo buffer"; disabled when there is no undo store
    QCheckBox* OldRightMenuBox;  // "Use old right mouse menu"
    QCheckBox* PromptBox;  // "Prompt when closing unsaved file"
    QCheckBox* ButtonTextBox;  // "Show legend on transport controls"
    QCheckBox* OpenDialogBox;  // "Show open dialog on startup"
    QCheckBox* OneBarBox;  // "Default to 1 bar on loading"
    QCheckBox* ScanCheckBox;  // "Scan sample when loading"

    // File locations.
    QLineEdit* ControlPanelEdit;  // sound-card control panel
    QPushButton* ControlPanelBrowseButton;
    QLineEdit* EditorEdit;  // sample editor
    QPushButton* EditorBrowseButton;
    QLabel* VSTPathLabel;
    QLineEdit* VSTPathEdit;
    QPushButton* VSTPathBrowseButton;
    QLabel* TempPathCapLabel;
    QLineEdit* PathEdit;  // temporary folder
    QPushButton* CoolBtn2;

    // Colours.
    QComboBox* ColourNameBox;  // the colour names, in the order of DisplayColours
    QFrame* ColourPanel;        // the chosen item's working colour
    QPushButton* ChangeColourButton;
    TWaveBox* PreviewBox;   // the preview
    QImage PreviewImage;   // what updcol drew last

    // Devices.
    QComboBox* ComboWave;  // entry 0 the wave mapper (-1), entry N device N - 1
    QSlider* BlockSecondsBar;  // output block length in seconds, 1..10
    QSlider* BlockCountBar;  // output blocks queued, 1..10
    QLabel* InputLabel;
    QComboBox* InputCombo;
    QSlider* MinInBufferSizeTrackBar;     // shown only
    QSlider* MinInBufferNumbersTrackBar;  // shown only

    // The working copy of DisplayColours (entries 1..11), applied by OK.
    std::array<plat::TColor, 12> WorkingColours{};

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void BrowseForFile(QLineEdit* Edit);
    void BrowseForFolder(QLineEdit* Edit, const QString& Caption);

    bool FAccepted = false;
    // Controls only the full edition shows.
    QList<QWidget*> FVSTControls;
    QList<QWidget*> FToolControls;
    QList<QWidget*> FInputControls;
};
