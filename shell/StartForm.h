#pragma once
// The main window: owner of the document, its stores and the settings, host of the engine.
//
// One instance, created by the program body and reached through MainForm (and, for the engine, through
// DocWindow). Everything here runs on the main thread; workers reach the window only through
// plat::RunOnMainThread. The methods are spread over several units named after what they do; this
// header is grouped in sections by unit so that each can grow on its own.

#include "engine/DocumentState.h"
#include "platform/rtl/Graphics.h"
#include "sampler/ui/Unit6.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
namespace plat {
class TRegistry;
}

// A continuation: a method and its object, called with the sender that started the command.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// ---- module values of the main window's unit -----------------------------------------------------

// Display colours, entries 1..11 (0 unused): background, line, wave, divider, disabled, bar, segment,
// region bar, region segment, selected wave, selected background.
constexpr int DisplayColourCount = 11;
extern std::array<plat::TColor, DisplayColourCount + 1> DisplayColours;
// Start values of DisplayColours; also what a colour setting that does not convert resets them to.
extern const std::array<plat::TColor, DisplayColourCount + 1> DefaultDisplayColours;

extern bool ShowPointIcons;
extern bool ShowLockIcons;
extern bool ShowEnableIcons;
extern bool FilterEnable;
extern bool ShowButtonText;  // transport buttons show captions
extern bool OldRightButton;  // the right button opens the wave view's popup menu
extern bool PromptSave;      // ask before a modified document is replaced
extern bool ShowTipsSetting;

extern QString ControlPanelPath;  // setting "CPLoc"
extern QString WaveEditorPath;    // setting "EditLoc"
extern qint32 SdsOffSetting;      // setting "SDSOff", kept and written back
extern qint32 MidiChannelSetting; // setting "MidiChannel": the channel the profile manager starts with
extern quint8 HaidSetting;        // setting "Haid"

// The window's bounds and state as the settings keep them ("Width", "Height", "Top", "Left", "MWS":
// 0 normal, 2 maximised).
extern qint32 WindowWidth;
extern qint32 WindowHeight;
extern qint32 WindowTop;
extern qint32 WindowLeft;
extern qint32 WindowStateSetting;

extern bool MainFormClosing;  // set first thing by FormClose
extern QString StartFolder;   // the process's current folder when the main window was created

// Delphi's window states, as "MWS" keeps them.
constexpr qint32 wsNormal = 0;
constexpr qint32 wsMinimized = 1;
constexpr qint32 wsMaximized = 2;

class TMainForm : public QMainWindow, public TDocumentWindow {
    Q_OBJECT
public:
    // Builds the window's fixed parts (toolbars, status bar) and makes itself MainForm and DocWindow;
    // FormCreate does the rest. The program body calls FormCreate right after construction.
    explicit TMainForm(QWidget* Parent = nullptr);
    // Runs FormDestroy.
    ~TMainForm() override;

    // ================================================================================================
    // Lifecycle (StartForm.cpp)
    // ================================================================================================
    void FormCreate();
    void FormShow();        // first showing
    void FormActivate();
    void FormDeactivate();
    bool FormCloseQuery();  // false refuses this close
    void FormClose();
    void FormDestroy();
    // The continuation of the close query: records the window's bounds and closes again.
    void CloseContinuation(QObject* Sender);
    // Ignores every exception; plug-in runs install it for the length of a run.
    void AppException(QObject* Sender, const QString& Message);
    // Status-bar panel N; null when there is none.
    QLabel* StatusPanel(int N) const;
    // The application's hint handler: the long part of the current hint into status panel 0.
    void ShowHintInStatus(const QString& Hint);

    // The arguments after the program name; the program body sets them before the first showing.
    QStringList ProgramArguments;
    // FormCreate could make no sample store even in the system's temporary folder; the program body
    // then ends with a non-zero status.
    bool CreationFailed = false;
    bool CloseConfirmed = false;       // set by the close continuation; never cleared
    Qt::WindowState StartWindowState = Qt::WindowNoState;  // from "Max"; applied by FormShow
    quint16 SavedFPUControlWord = 0;   // the control word plug-in runs restore
    std::vector<qint16> DisplayBuffer; // 140,000 bytes of samples for the zoomed-in wave view
    QString HelpFile;                  // the program's folder and the edition's help file

    // Fixed parts of the window.
    QToolBar* MenuBar = nullptr;
    QToolBar* Panel1 = nullptr;  // "View"
    QToolBar* Panel2 = nullptr;  // "Edit"
    QToolBar* Panel3 = nullptr;  // "File"
    QToolBar* Panel4 = nullptr;  // "Play"
    QWidget* Paintbox1 = nullptr;  // the wave view

    // Made by FormCreate, freed by FormDestroy (full edition only).
    QMenu* TimeSignatureMenu = nullptr;
    QToolButton* CDExtractButton = nullptr;
    QToolButton* SelectRegionButton = nullptr;
    QToolButton* RecordButton = nullptr;
    QToolButton* LoopButton = nullptr;
    QToolButton* TimeSignatureButton = nullptr;

    // ================================================================================================
    // Engine host (StartForm.cpp)
    // ================================================================================================
    void SetStatusText(int Panel, const QString& Text) override;
    bool CaptionModified() override;
    void SetCaptionModified(bool Modified) override;
    void EnableUndoItem(bool Enabled) override;
    void SetUndoItemCaption(const QString& Caption) override;
    void StopPlayback() override;
    void RequestRepaint() override;

    // ================================================================================================
    // Settings (MainFormSettings.cpp)
    // ================================================================================================
    // Reads every setting, creating a missing one with its default; chooses the temporary folder and
    // makes the undo and sample stores. Part of FormCreate.
    void ReadSettings();
    // Writes every setting back in the write order. Part of FormClose.
    void WriteSettings();
    // The toolbars' docks, rows, positions and visibility under HKEY_CURRENT_USER.
    void RestoreToolbarLayout();
    void SaveToolbarLayout();
    // The undo store and then the sample store on "CVT" files in TempFolder, falling back to the
    // system's temporary folder. Sets CreationFailed when no sample store can be made.
    void MakeTempStores();

    // Dialog folders.
    QString OpenDir;       // Open Waveform dialog
    QString SaveDir;       // wave save dialog
    QString SaveSFDir;     // sound-bank save dialog
    QString SaveMidDir;    // MIDI template save dialog
    QString SaveTrkDir;    // track save dialog
    QString OpenPointDir;  // point-file open dialog
    QString SavePointDir;  // point-file save dialog

    TKeymapSettings KeymapSettings;
    std::array<QString, 4> ReopenCaptions;  // "File1".."File4": the Reopen items, most recent first
    // Entries 0..7 the recent folders ("MRD0".."MRD7"); entry 8 the display units ("Units").
    std::array<QString, 9> RecentDirList;

    qint32 CDDriveNumber = 0;
    qint32 CDJitter = 2;
    QString CDExtractPath;
    QString VSTPath;
    qint32 StripThreshold = 20;  // strip-silence threshold ("THold")
    qint32 StripGap = 10000;     // strip-silence gap ("Gapp")
    qint32 ToolDefault = 0;      // 0 segment tool, 1 region tool
    bool WizardOnStartup = false;
    bool ScanWaveOnLoad = true;
    bool SetOneBar = false;
    bool ShowOpenDialog = true;

    // Until the wave device, the View menu and the profile manager hold them.
    qint32 WaveDeviceID = -1;       // "WaveID"
    qint32 WaveInputDeviceID = -1;  // "WaveInputID"; -1 the wave mapper
    qint32 WaveSeconds = 4;         // "Seconds"
    qint32 WaveBuffers = 6;         // "Buffers"
    bool SelectionBarChecked = true;  // View > "Selection Bar"
    bool RegionBarChecked = true;     // View > "Region Bar"
    qint32 MidiInputChoice = 0;       // written as "MinID"
    qint32 MidiOutputChoice = 0;      // written as "MoutID"

    // ================================================================================================
    // Document file commands (FileMenuCode.cpp)
    // ================================================================================================
    // Offers to save a modified document, then runs Continuation (Sender passed on); Cancel runs
    // nothing.
    void QuerySaveThen(QObject* Sender, TNotifyEvent Continuation);

    QString DocumentName;  // full path of the document's file; empty when none is named
    TNotifyEvent SaveContinuation;
    QObject* SaveContinuationSender = nullptr;

signals:
    // The window has closed (FormClose has run); the program ends.
    void Closed();

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void CreateRunTimeButtons();
    void CreateStatusPanels();
    void RetryHeldClose();

    QList<QLabel*> FStatusPanels;
    QList<QAction*> FRunTimeButtonActions;
    bool FShown = false;
    bool FDestroyed = false;
    QTimer* FHeldCloseTimer = nullptr;  // runs while a close waits for the running worker
};

extern TMainForm* MainForm;
