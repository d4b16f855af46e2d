#pragma once
// The main window: owner of the document, its stores and the settings, host of the engine.
//
// One instance, created by the program body and reached through MainForm (and, for the engine, through
// DocWindow). Everything here runs on the main thread; workers reach the window only through
// plat::RunOnMainThread. The methods are spread over several units named after what they do; this
// header is grouped in sections by unit so that each can grow on its own.

#include "engine/DocumentState.h"
#include "platform/cdrom/CdExtraction.h"
#include "platform/files/Files.h"
#include "engine/ThdTimer.h"
#include "platform/rtl/Graphics.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "shell/WaveView.h"
#include "shell/WaveBox.h"
#include "shell/PlugInDialogAccess.h"

#include <QImage>
#include <QRgb>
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
class QMenuBar;
struct TCommandStart;
enum class TUndoRange;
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
// The DisplayColours entries by what they paint.
enum TDisplayColour {
    dcBackground = 1,
    dcLine = 2,
    dcWave = 3,
    dcDivider = 4,
    dcDisabled = 5,
    dcBar = 6,
    dcSegment = 7,
    dcRegionBar = 8,
    dcRegionSegment = 9,
    dcSelectedWave = 10,
    dcSelectedBackground = 11,
};
// DisplayColours[Index] as an RGB value.
QRgb DisplayColourRgb(int Index);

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

class TWavePopupMenu;
class TMainForm : public QMainWindow, public TDocumentWindow {
    Q_OBJECT
public:
    // Builds the window's fixed parts (toolbars, status bar) and makes itself MainForm and DocWindow;
    // FormCreate does the rest. The program body calls FormCreate right after construction.
    explicit TMainForm(QWidget* Parent = nullptr);
    // Runs FormDestroy.
    ~TMainForm() override;

    // ================================================================================================
    // Lifecycle (MainWindow.cpp)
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
    QToolBar* ViewToolbar = nullptr;  // "View"
    QToolBar* EditToolbar = nullptr;  // "Edit"
    QToolBar* FileToolbar = nullptr;  // "File"
    QToolBar* PlayToolbar = nullptr;  // "Play"
    TWaveBox* WaveView = nullptr;  // the wave view (made by CreateWaveView)

    // Made by FormCreate, freed by FormDestroy (full edition only).
    QMenu* TimeSignatureMenu = nullptr;
    QToolButton* CDExtractButton = nullptr;
    QToolButton* SelectRegionButton = nullptr;
    QToolButton* RecordButton = nullptr;
    QToolButton* LoopButton = nullptr;
    QToolButton* TimeSignatureButton = nullptr;

    // ================================================================================================
    // Engine host (MainWindow.cpp)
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
    plat::HCDROM CDHandle = 0;  // the CD extractor's open drive; 0 when none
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
    // Document file commands (FileCommands.cpp, LoadCommands.cpp, SaveCommands.cpp,
    // RecentFiles.cpp, SaveSliceCommands.cpp). Main thread.
    // ================================================================================================
    // Offers to save a modified document, then runs Continuation (Sender passed on); Cancel runs
    // nothing, and a failed save followed by No runs nothing either.
    void QuerySaveThen(QObject* Sender, TNotifyEvent Continuation);
    bool HasFile() const;  // a document name is set
    // The second argument is "pelmor" (any case): the caption names the host program's file.
    bool HostProgramMode() const;

    // Commands of the File menu and the File toolbar. Each does nothing while the window is busy. The
    // File menu's Open and Close items reach OpenFile and CloseFile through QuerySaveThen; the
    // toolbar's open button calls OpenFile directly. Sender is not used.
    void OpenFile(QObject* Sender = nullptr);
    void CloseFile(QObject* Sender = nullptr);
    void RevertItemClick(QObject* Sender = nullptr);
    void SaveitemClick(QObject* Sender = nullptr);
    void SaveAsitemClick(QObject* Sender = nullptr);
    void FileExitItemClick(QObject* Sender = nullptr);
    // Reopen: the continuation of the save question that the Reopen menu runs with the clicked item as
    // Sender; the item is known by its object name, "SubOpenItem1" to "SubOpenItem4".
    void SubOpenItem1Click(QObject* Sender);
    // Files dropped on the window: the first one is opened after the save question.
    void WMDropFiles(const QStringList& Names);
    // The menu-bar item "&File": refreshes the File menu, then opens or closes it.
    void CoolMainFileClick(QObject* Sender = nullptr);
    // Enables Close, Open Point File and Save Point File exactly when a document is named.
    void UpdateFileMenu();

    // Start-up: the window accepts dropped files; the file named by the first argument is opened.
    void AcceptDroppedFiles();
    void OpenCommandLineFile();
    // Yes to the save question: saves the document (asking for a name when it has no file of its own);
    // the save's completion runs the pending continuation.
    void SaveBeforeContinuation();
    // Runs and forgets the pending continuation of the save question.
    void RunSaveContinuation();

    // Starts loading Name as the new document (the caller has probed it); the load completion ends it.
    // False when the load did not start (busy, or no room for it in the temporary folder).
    bool LoadFile(const QString& Name);
    // Closes the document and names the next one; the load thread's first step.
    void CloseAndRename(const QString& Name);
    // Completion of the commands that make a document in memory (recording, CD import, paste to new,
    // sampler receive): the sound lies in SampleStore, its format in NewRate, NewChannels, NewLength.
    void NewDocumentReady();
    // Status panel 1: "<bits> Bit / <rate> hz" and " mono" or " stereo".
    void ShowFormatInStatus();

    // Reopen list (ReopenCaptions, most recent first). An empty Name only refreshes the items.
    void AddToRecentFiles(const QString& Name);
    // Recent folders, entries 0..7 of RecentDirList.
    void GetRecentDir(int N, QString& Text) const;
    void SetRecentDir(int N, const QString& Text);
    std::array<QString, 8> RecentDirs() const;

    // Save the selected segment (ttseg, under a progress window) or the segment under the wave view's
    // popup menu (tsaveselseg at SaveSegmentIndex, without one) under a name chosen in the wave save
    // dialog. The selected segment is the range highlighted in the view when there is one, else the
    // picked segment; with neither SaveSlice says so and shows no dialog. Done is the completion: it runs
    // on the main thread after the thread ended and must free ProgressForm and unlock the window.
    // Nothing happens when the dialog is cancelled.
    using TSaveDone = std::function<void(class TSaveThread* Thread)>;
    void SaveSlice(TSaveDone Done);
    void SaveSelSeg(TSaveDone Done);

    // ================================================================================================
    // Parts of the sound and the point files (PartSaveCommands.cpp, PointFileCommands.cpp). Main
    // thread; each command does nothing while the window is busy or without a document.
    // ================================================================================================
    // File > Save Region Defined In Loop (ttsregion), Save Selected Segment (SaveSlice) and Save
    // Segments in Loop with the toolbar button SaveWaveB (the keymap dialog, then TCutWave).
    void SaveRegionItemClick(QObject* Sender = nullptr);
    void SaveSelectItemClick(QObject* Sender = nullptr);
    void SplitMenuItemClick(QObject* Sender = nullptr);
    // The completions: the progress window freed, the wave save dialog's folder set to the chosen
    // file's, the format shown, the window unlocked; after a failed write the user may run the same
    // command again under another name. SaveSelSegDone completes the wave view's Save Segment.
    void SaveRegionDone(TSaveThread* Thread);
    void SaveSelectionDone(TSaveThread* Thread);
    void SaveSelSegDone(TSaveThread* Thread);
    void SaveSegmentsDone(TSaveThread* Thread);
    // File > Save Point File and Open Point File (shell/PointFiles.h). A loaded file replaces the slice
    // points without an undo snapshot and without marking the document modified; a file that is not a
    // valid point file is refused with a message and changes nothing.
    void SavePointClick(QObject* Sender = nullptr);
    void OpenPointClick(QObject* Sender = nullptr);

    QString DocumentName;     // full path of the document's file; empty when none is named
    // The document was loaded from DocumentName or saved under it. False for a document made in memory
    // (paste to new, recording, CD import, a sample received), whose name only suggests one: Save then
    // asks for a name, as Save As does.
    bool DocumentHasOwnFile = false;
    QString NewDocumentName;  // the name a document made in memory gets ("Untitled.wav")
    QString LoadFileName;     // the file being loaded
    TNotifyEvent SaveContinuation;
    QObject* SaveContinuationSender = nullptr;
    plat::TFileDate DocumentFileDate;  // the document file's date, taken when a load starts
    // Set by the external editor while its edited copy is reloaded: the load completion gives the
    // document ReloadSavedName back and marks it modified. Cleared by every load's end.
    bool ReloadFromEditor = false;
    QString ReloadSavedName;
    bool ReloadSavedOwnFile = false;  // DocumentHasOwnFile, given back with ReloadSavedName
    qint32 SaveSegmentIndex = 0;  // pixel column at which the wave view's popup menu was opened
    // Notified whenever ReopenCaptions change; the Reopen menu installs it to refresh its items.
    std::function<void()> ReopenListChanged;

    // ================================================================================================
    // Wave view (WaveViewCreate.cpp, WavePainter.cpp, MarkerPainter.cpp, WaveBox.cpp). Main thread.
    // ================================================================================================
    // Makes the image panel with the strip, the wave view, the bar, the locator buttons, the off-screen
    // images, the icons, the zoom items and the play-cursor timer. Run by the constructor.
    void CreateWaveView();
    // The view's OnPaint: nothing while a slice scan runs; a pending scan starts instead of a paint.
    void WaveViewPaint();
    // Renders the sound layer (when WaveNeedsRedraw is set and the window is idle) or restores it from
    // CleanWaveImage, then PaintMarkers. While Busy or ScanRunning the last image stays.
    void PaintWave();
    // The same render restricted to columns X1..X2 (selection drags).
    void PaintWaveColumns(int X1, int X2);
    // Marker layer and SegmentList build over WaveImage, then WaveImage onto the view.
    void PaintMarkers();
    void FormResize();

    TImagePanel* epImagePanel1 = nullptr;
    TWaveBox* SelectedSegmentStrip = nullptr;    // selected-segment strip, above the view
    static constexpr int SelectedSegmentStripHeight = 9;
    TWaveBox* SegmentAndRegionBars = nullptr;    // segment and region bar, below the view
    QToolButton* LeftLocatorButton = nullptr;  // L locator
    QToolButton* RightLocatorButton = nullptr;  // R locator
    QImage WaveImage;       // what the view shows; each side rounded up past the next multiple of 4
    QImage CleanWaveImage;  // the sound layer alone, the view's size
    QImage ViewBitmap;      // 1 x H: the screen column under the play cursor
    QImage CursorColumnBitmap;    // 1 x H: the column under the add-point guide line
    QImage DisabledColumnBitmap;  // 1 x H
    QImage Image1;  // 15 x 16 icon: segment boundary
    QImage Image2;  // locked point
    QImage Image3;  // disabled point
    bool LayoutChanged = false;  // the next render resizes the images and recomputes the geometry
    qint16 DragMode = 0;         // 1 while the mouse drags a selection in the view
    // The full point array was reported for the current point count; cleared when the count drops.
    bool PointCapacityWarned = false;

    // ================================================================================================
    // Visible range and zoom (ZoomCommands.cpp, ImagePanelLayout.cpp). Main thread.
    // ================================================================================================
    // Zoom commands of the wave popup, the View toolbar, the bars and the mouse tools. Each needs a
    // loaded document; without one they do nothing.
    void PopUpZtsClick();          // Zoom To Segment: the segment under SegmentPickX
    void PopupZinClick();          // Zoom In: factor x 2 around ClickSoundX, at most 512
    void PopUpZoutClick();         // Zoom Out: factor / 2 around ClickSoundX, at least 1
    void PopUp11Click();           // Zoom (1:1): the whole sound
    void ToolbarButton973Click();  // the View toolbar's Zoom (1:1)
    // The wheel: the range moves by 1000 x bytes per column, forward for up.
    void FormMouseWheelUp();
    void FormMouseWheelDown();
    void ScrollView(bool Forward);
    // Lays out the controls of the image panel and asks for a full render.
    void epImagePanel1Resize();
    // A toolbar docked elsewhere: layout and render.
    void EditToolbarDockChanged();
    // L and R buttons at their locators' columns; hidden while the locator lies outside the view.
    // FrameAlignedEnd compares the R locator and the view's end each rounded down to a multiple of 4.
    void PlaceLocatorButtons(bool FrameAlignedEnd = false);

    // The zoom items ("Zoom To Segment", "Zoom In", "Zoom Out", "Zoom (1:1)"), owned by the window and
    // wired to the commands above; menus and toolbars add them. Disabled until a document is ready.
    QAction* PopUpZts = nullptr;
    QAction* PopupZin = nullptr;
    QAction* PopUpZout = nullptr;
    QAction* PopUp11 = nullptr;
    // The wave view's popup menu, made with the view (WavePopupMenu.h).
    TWavePopupMenu* PopupMenu1 = nullptr;
    // The play-cursor timer: made disabled with the view; the zoom commands set its interval, the
    // transport owns its tick.
    TThreadedTimer* SuperTimer1 = nullptr;
    static constexpr quint16 CursorIdleInterval = 5;  // SuperTimer1's interval in ms while no cursor runs
    int WheelDeltaRemainder = 0;  // wheel movement short of a whole notch

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

public:
    // ================================================================================================
    // Command pattern (CommandPattern.cpp). Main thread.
    // ================================================================================================
    // A long command: its handler tests its guard, then BeginCommand (or a TCommandScope,
    // CommandPattern.h), hands the worker its parameters and starts it with StartCommandWorker; the
    // worker's completion ends with CompleteCommand. A failure in between rolls back with
    // RollBackCommand, which returns the window to idle.
    bool IsBusy() const;
    // Busy, or a worker, the slice finder or a scan runs.
    bool WorkerRunning() const;
    // Busy flag; while it is set the play cursor stands.
    void SetBusy(bool Value);
    // The whole window disabled, and busy; UnlockUI undoes both.
    void LockUI();
    void UnlockUI();
    // EditStart..EditEnd := the selection, or the whole sound when nothing is selected.
    void SetEditRange();
    // EditStart..EditEnd lies inside the sound (a range of one stereo channel may end on the right
    // sample of the last frame, 2 bytes past it).
    bool EditRangeInsideSound() const;
    // The undo snapshot (the data side, SetupUndoData, makes UndoStore the work store).
    void SetupUndo(const TUndoRequest& Request);
    // The request the commands pass: the selection saved, the document's channels, the range from
    // EditStart/EditEnd as Range says.
    TUndoRequest EditUndoRequest(quint8 Kind, TUndoRange Range) const;
    // Undo item caption "&Undo"; WasUnmodified := the caption carries no "*".
    void ResetUndoItem();
    // After a command changed the length from LengthBefore to SampleDataLength: the visible range,
    // zoom factor and locators (ViewAfterLengthChange), then the locator buttons.
    void UpdateView(qint32 LengthBefore);
    // Whole-document snapshot (undo kind 2), in two steps so that the window answers while the sound
    // is copied. StartWholeSoundCopy: a new store beside UndoStore (a "CVT" file in TempFolder, or in
    // memory as UndoStore is) and a worker (TSoundCopyThread) that copies the sound into it, kept in
    // CurrentThread under the running command's progress window, which says "Creating undo file...".
    // Done runs on the main thread when the worker has ended: with the copy when it is whole; else with
    // null (the store is gone) and the message of the store error that ended it, empty after a stop.
    // Until DoUndo takes the copy, UndoStore and every undo value are as they were. Throws, starting
    // nothing, when the store or the worker cannot be made.
    void StartWholeSoundCopy(std::function<void(TFileAndMemoryStream* Copy, const QString& Failure)> Done);
    // Takes Copy over as the snapshot: it replaces UndoStore (and EditScratchStream when that was
    // UndoStore), with the document's values. Nothing but freeing Copy while undo is off or the Undo item
    // is disabled.
    void DoUndo(TFileAndMemoryStream* Copy);
    // Starts the slice finder under a locked window and a progress window; SliceScanDone is its
    // completion. False (nothing started) while busy or while a scan runs.
    bool StartSliceScan();
    void SliceScanDone(plat::TThread* Sender);
    // A new document is ready (Enabled) or the document is closed: its commands in the menus, the zoom
    // items, the locators, the edit buttons and the sensitivity slider. Closing also disables Undo and
    // the play buttons.
    void EnableDocumentCommands(bool Enabled = true);
    // What every new document starts from, loaded or made in memory: an empty selection (the cursor at
    // 0), zoom factor 1.0 and its readout, no drag and no loop playing, no play cursor, and the bars and
    // tempo fields reset (ResetBarsAndTempo, one bar when "Default to 1 bar on loading" is on).
    void ResetDocumentControls();

    // ================================================================================================
    // Plug-in processing (PlugInRunCommands.cpp). Main thread.
    // ================================================================================================
    // Completion of a DirectX run: the document takes the result over, the effect is torn down, then
    // FinishPlugInRun.
    void EndDXProcThread(plat::TThread* Sender);
    // The last steps of a plug-in run: selection, output, window, progress window, the error box of a
    // failed run and the undo of a run that asked for it.
    void FinishPlugInRun();
    // Completion of a VST run: the effect removed and the library unloaded, then FinishPlugInRun.
    void EndVSTThread(plat::TThread* Sender);
    // Makes the plug-in dialog of a click instead of the real one (MakePlugInForm): for tests.
    TPlugInDialogFactory PlugInDialogFactory;
    void BeginPlugInCommand(quint8 Operation, const QString& Prefix);
    void RollBackPlugInCommand();
    void EndPlugInRunCommon();

    // Steps 2 to 7 of a command's start (stop, busy or lock, hourglass, range, snapshot or scratch
    // store, progress window); rolls back and passes the exception on when one fails.
    void BeginCommand(const TCommandStart& Start);
    // The last step: Worker at normal priority, freeing itself, Completion as its OnTerminate (after
    // CurrentThread is cleared), kept in CurrentThread, started. Deletes Worker and passes the
    // exception on when it cannot start.
    void StartCommandWorker(plat::TThread* Worker, std::function<void(plat::TThread*)> Completion);
    // Back to idle after a failed start: progress window, scratch store, dropped snapshot, hourglass,
    // busy flag and lock.
    void RollBackCommand();
    // With undo off: a new "CVRND" store in TempFolder becomes EditScratchStream (name in
    // TempFileName); throws when it cannot be made. FreeScratchStore releases the one this command made.
    void MakeScratchStore();
    void FreeScratchStore();
    // The completion: abort flag cleared, Undo item from UndoDataValid, progress window released,
    // TakeOver (the command's results; true when the document changed, which marks the caption), the
    // scratch store freed, busy or lock undone, hourglass gone, format shown, the view rendered anew.
    // An exception from TakeOver passes on after the window is idle again.
    void CompleteCommand(const std::function<bool()>& TakeOver);

    // The snapshot a command started with SnapshotByWorker still owes: taken when its worker calls
    // this (main thread); does nothing when none is pending.
    void TakePendingSnapshot();

    // What the running command's start did, for its completion or roll-back.
    bool CommandSnapshotPending = false;
    TUndoRequest PendingSnapshot;
    bool UndoItemEnabledBefore = false;  // the Undo item while a snapshot is pending
    bool CommandLockedWindow = false;
    bool CommandMadeScratch = false;
    bool CommandTookSnapshot = false;
    bool CommandShowsHourglass = false;

    // ================================================================================================
    // Process commands (ProcessCommands.cpp, ChannelModes.cpp). Main thread. Every command does
    // nothing while the window is busy. Sender is the item, button or tool that started the command;
    // Randomise1Click and Recut1Click tell their invokers apart by it (the Process menu's Randomise1
    // and Recut1 items, by object name).
    // ================================================================================================
    // Reverse and Silence on the selection (channel mode picks the channel) or on the segment under
    // the pointer (SegmentChannel picks it).
    void ReverseSelectionClick(QObject* Sender = nullptr);
    void mnuReverseClick(QObject* Sender = nullptr);
    void SilenceSelectionClick(QObject* Sender = nullptr);
    void mnuSilenceClick(QObject* Sender = nullptr);
    // Quantise, Normalise, Invert, Randomise and Convert Channels: a dialog where there is one, then a
    // worker under a locked window; the completion takes the result over.
    void Bitreduction1Click(QObject* Sender = nullptr);
    void Normalise1Click(QObject* Sender = nullptr);
    void Invert1Click(QObject* Sender = nullptr);
    void Randomise1Click(QObject* Sender = nullptr);
    void Convert1Click(QObject* Sender = nullptr);
    // The rate only, no worker; undo kind 18.
    void Adjustsamplerate1Click(QObject* Sender = nullptr);
    // A new slice scan; from Recut1 (and the randomise and strip-silence completions) with undo of
    // the points.
    void Recut1Click(QObject* Sender = nullptr);
    // The Remove silence dialog, modally; its OK runs the strip.
    void StripSilence1Click(QObject* Sender = nullptr);
    void chopbutClick(QObject* Sender = nullptr);
    // Channel modes of a stereo sound: "L / R" (separate, points doubled per channel) and "L + R"
    // (linked, points merged); the View menu's channel switches; the Process menu's Smooth switch.
    void LR1Click(QObject* Sender = nullptr);
    void LR2Click(QObject* Sender = nullptr);
    void LeftChannelClick(QObject* Sender = nullptr);
    void RightChannelClick(QObject* Sender = nullptr);
    void Smooth1Click(QObject* Sender = nullptr);
    // Who asks for a re-cut: the Process menu's Re-cut (its own undo of the points), the randomise or
    // strip-silence completion (the locators stay and the undo stays the run's), or any other invoker.
    enum class TRecutBy { Other, RecutItem, Randomise, StripSilence };
    void RecutPoints(TRecutBy By);
    // L + R as the slice finder's closing step (FinderCall: the layout is left to the scan's completion)
    // and the conversion's completion apply it, also while the window is busy.
    void ApplyLinkedChannels(bool FinderCall);
    // The conversion's completion once the channel count changed: view, locators, selection, channel
    // items and mode, then a slice scan.
    void ChannelsConverted();
    // The point array is full: the grid and the doubling of points stopped at its limit.
    void ReportPointLimit();
    // The snapshot of a change without undo data (kind 14 the points, 18 the rate): the kind, the points,
    // the rate, the locators and the channel mode as they are now; the Undo item enabled. The caller has
    // reset the Undo item.
    void SetupNoDataUndo(quint8 Kind);

    qint32 QuantiseLevel = 4;                        // the Quantise dialog's level, kept between runs
    QString NormalisePercent = QStringLiteral("100"); // the Normalise dialog's values, kept between runs
    bool NormaliseRecut = true;
    bool NormaliseDCCentre = true;
    bool RandomiseRecut = false;  // the running randomise came from Randomise1: a re-cut follows
    qint32 StripPointsMode = 0;   // the Remove silence dialog's "Points:" choice
    QString SavedStatusText;      // status panel 1 while a strip-silence run shows its own text

    // ================================================================================================
    // Grid slicing and the sensitivity and tempo dialogs (GridSlicing.cpp). Main thread; each does
    // nothing while the window is busy.
    // ================================================================================================
    // The Cut Loop To items: an even grid of locked points over the loop; Sender's tag (QAction data)
    // 0 eighths, 1 sixteenths, 2 thirty-seconds.
    void N8ths1Click(QObject* Sender);
    // The Edit menu's "Show Sensitivity" and "Show Tempo": the dialogs, modally, with a document.
    void SensItemClick(QObject* Sender = nullptr);
    void TempoItemClick(QObject* Sender = nullptr);

    // ================================================================================================
    // Clipboard, undo and edit commands (EditCommands.cpp, EditToolbar.cpp, ClipboardImage.cpp).
    // Main thread. Every command does nothing while the window is busy. Sender is the item, button or
    // tool that started it, known by its object name: mnuCutclick copies first only for the Edit
    // menu's "Cut" item (Cut1), and mnuPasteAllKeepClick keeps the points only for "Paste And &Keep"
    // (mnuPasteAllKeep); every other sender clears, respectively finds new points.
    // ================================================================================================
    void mnuCutclick(QObject* Sender = nullptr);           // Cut (Cut1) and Clear / Delete
    void CutButtonClick(QObject* Sender = nullptr);        // Clear / Delete with the toolbar's guards
    void mnuCopyAllClick(QObject* Sender = nullptr);       // the selection (or one channel of it)
    void CopyButtonClick(QObject* Sender = nullptr);
    void CopySegment1Click(QObject* Sender = nullptr);     // the segment under SegmentPickX
    void mnuPasteAllKeepClick(QObject* Sender = nullptr);  // over the selection, or at the cursor
    void PasteButtonClick(QObject* Sender = nullptr);
    void mnuPasteToNewClick(QObject* Sender = nullptr);    // the caller has asked the save question
    void PasteIntoSegment2Click(QObject* Sender = nullptr);
    void CropRegion1Click(QObject* Sender = nullptr);
    void mnuUndoClick(QObject* Sender = nullptr);          // undo or redo; nothing while the item is disabled
    void mnuLockAllClick(QObject* Sender = nullptr);
    void mnuUnlockAllClick(QObject* Sender = nullptr);
    // The Edit menu is about to open (the menu bar's "&Edit"): enables its items for the document, the
    // selection, playback and the clipboard.
    void EditMenuPopup(QObject* Sender = nullptr);
    // The paste, cut, copy, crop and clear items enabled as the document, the selection, the clipboard
    // and playback allow; run whenever one of these changes and before a key reaches the shortcuts, so
    // that a shortcut acts exactly when its item would.
    void UpdateEditItems();
    // The segment under SegmentPickX (Copy Segment, Paste Into Segment, the segment Silence and
    // Reverse): its start and end; sets SelectedSegmentIndex and CurrentSegmentIndex and the channel
    // bytes and positions of SegmentList's first and end entries.
    void SegmentUnderPointer(qint32& Start, qint32& End);
    // The Cut, Copy, Paste, Crop, Undo, Lock all and Unlock all buttons of the Edit toolbar; part of
    // the window's construction.
    void CreateEditToolbarButtons();

    // Completions, run as the workers' OnTerminate. Each trusts only the worker's outcome and the
    // sample store's size, shows a store error, clears the abort flag and returns the window to idle.
    void CutDone(plat::TThread* Sender);
    void CopyDone(plat::TThread* Sender);
    void CopyThenCutDone(plat::TThread* Sender);  // a complete copy goes on to the cut
    void PasteDone(plat::TThread* Sender);
    void PasteToNewDone(plat::TThread* Sender);   // then NewDocumentReady
    void PasteIntoSegmentDone(plat::TThread* Sender);
    void CropDone(plat::TThread* Sender);
    void UndoDone(plat::TThread* Sender);

    // The image a copy fills (header and data), owned here until its completion hands it to the
    // clipboard; CopyBuffer is its first data byte, written by the copy worker.
    QByteArray ClipboardHandle;
    char* CopyBuffer = nullptr;
    bool PasteKeepsPoints = false;  // the running paste came from "Paste And &Keep" (undo kind 11)
    quint8 RunningUndoKind = 0;     // UndoKind when the running undo started
    QToolButton* UndoButton = nullptr;
    QToolButton* CutButton = nullptr;
    QToolButton* CopyButton = nullptr;
    QToolButton* PasteButton = nullptr;
    QToolButton* CropButton = nullptr;
    QToolButton* LockAllButton = nullptr;
    QToolButton* UnlockAllButton = nullptr;

    // ================================================================================================
    // Selection model and keyboard (SelectionModel.cpp, MainKeyboard.cpp). Main thread.
    // ================================================================================================
    void FreeList();   // SelectionList emptied
    void SetupList();  // the two ends: 0 and SampleDataLength
    // A cursor at A (B 0 or equal to A), or a selection A..B; SelStart and SelEnd follow.
    void SetupSelections(qint32 A, qint32 B);
    void InsertOneOff();           // a cursor at 0 after the first end (the load's last step)
    void SaveSelectionsForUndo();  // SavedSelectionList := copies of SelectionList
    // Exchanges SelectionList with SavedSelectionList, then SelStart and SelEnd from the list.
    void RestoreSelections();
    // SelStart and SelEnd from SelectionList's entries 1 and 2 (entry 1 alone for a cursor).
    void TakeSelectionFromList();
    // The selection changed: the readout and the edit items follow.
    void SelectionChanged();
    // Status panels 2, 3 and 4: start (or cursor), end and length in the display units; the cut
    // edition shows "s: " and the position under the mouse in panel 2 alone.
    void ShowSelectionInStatus();
    // The form's keys, seen before its controls: digits choose tools, "-" and "+" step through the
    // segments with audition, Enter plays the selected segment, Space the selection.
    void FormKeyPress(QChar Key);
    void FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void FormKeyUp(int Key, Qt::KeyboardModifiers Shift);
    // Routes the keys of the window and its controls to the three handlers above; part of the
    // window's construction.
    void InstallKeyPreview();

    qint32 KeySegmentIndex = 0;  // the segment the step keys start from (1-based; 0 read as 1)
    bool CtrlHeld = false;       // a key went down with Ctrl and no key has come up without it since

    // ================================================================================================
    // Mouse tools on the wave view (ToolButtons.cpp, MouseTools.cpp, PointEditing.cpp,
    // SelectionDrag.cpp; their module values and the tool table are in MouseTools.h). Main thread.
    // None of the mouse handlers starts anything while the window is locked or busy.
    // ================================================================================================
    // The tool buttons the Edit toolbar lacks, the mouse handlers of the view, the bars and the image
    // panel, and SelectTimer; part of the window's construction, after CreateWaveView and before the
    // edit buttons.
    void CreateMouseTools();
    // The region tool's button, made by FormCreate, joins the tool group; part of FormCreate.
    void JoinSelectRegionTool();
    // The view's mouse events in view pixels; a press or release names its button.
    void WaveViewMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void WaveViewMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void WaveViewMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // SelectTimer's tick: a selection drag resting at an edge of a zoomed view scrolls it.
    void SelectTimerTimer();
    // The tool buttons' clicks: the tool's cursor, then the status readouts. AddPointToolButtonClick (add
    // point) also readies the guide line.
    void SelectToolButtonClick();
    void spd_SelectClick();
    void AddPointToolButtonClick();
    void EnablePointToolButtonClick();
    void spdisClick();
    void bzoomClick();
    void breverseClick();
    void bcopyClick();
    void bssegClick();
    // A mouse move over the image panel: the add-point guide line is erased.
    void epImagePanel1MouseMove();
    // The view's popup menu opens: the column under the mouse is kept, the cross cursor shown.
    void PopupMenu1Popup();
    // Edit > "Add At Current Length": toggles its check mark.
    void PopUpAddCurClick(QObject* Sender = nullptr);
    // Save Segment: with a named document, the segment under SegmentPickX is saved under a name
    // chosen in the wave save dialog.
    void PopUpSaveClick(QObject* Sender = nullptr);

    class QButtonGroup* ToolGroup = nullptr;  // the tool buttons; exactly one is down
    qint32 DragBoundaryIndex = 0;    // SelectionList index of the boundary that follows the mouse
    qint32 AnchorBoundaryIndex = 0;  // SelectionList index of the other one
    qint16 SnapStartIndex = 0;       // SegmentList indices of the segment around the press ("Snap To")
    qint16 SnapEndIndex = 0;
    bool ScrollRight = false;        // the auto-scroll runs to the right
    qint32 AddLineHeight = 0;        // the view's height when the guide line was last drawn
    TThreadedTimer* SelectTimer = nullptr;  // 20 ms, made disabled; the selection drag's auto-scroll

    // ================================================================================================
    // Segment bar, region bar and selected-segment strip (SegmentBar.cpp, RegionBar.cpp; the region
    // gesture's module values are in RegionBar.h). Main thread.
    // ================================================================================================
    // Both bars on SegmentAndRegionBars and the strip SelectedSegmentStrip, from the selected segment and the
    // visible range. BarsPaint is the OnPaint of SegmentAndRegionBars and SelectedSegmentStrip.
    void PaintBars();
    // The wave view's height in pixels; 0 without a view.
    int WaveViewHeight() const;
    int WaveViewWidth() const;
    void BarsPaint();
    // SegmentBarHeight and SegmentAndRegionBars's height from the View items "Selection Bar" and "Region
    // Bar", then the image panel's layout and the bars. The two items' clicks toggle their mark first.
    void LayoutBars();
    void SelectionBar1Click(QObject* Sender = nullptr);
    void Regionbar1Click(QObject* Sender = nullptr);
    // SegmentAndRegionBars: a click in the segment bar zooms; the region bar pages, moves (left button) or
    // redraws (right button) the visible range. SelectedSegmentStrip shares the move handler; its click zooms
    // to the segment of the upper channel.
    void SegmentAndRegionBarsMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void SegmentAndRegionBarsMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void SegmentAndRegionBarsMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void SelectedSegmentStripMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    qint32 SegmentBarHeight = 9;  // the segment bar's bottom row in SegmentAndRegionBars: 9 shown, 1 hidden
    bool PaintingBars = false;    // PaintBars runs
    qint32 RegionEdgeX = 0;       // bar column of the edge a right-button drag keeps
    bool RegionCaptured = false;  // a right-button drag of the region bar runs

    // ================================================================================================
    // External editor, change watch, control panel, help and about box (ExternalEditor.cpp,
    // ChangeWatch.cpp, ControlPanelCommand.cpp, HelpCommands.cpp). Main thread.
    // ================================================================================================
    // Edit > Edit Externally: the document written to a new ".wav" copy in TempFolder under a progress
    // window; when that succeeded, WaveEditorPath is started with the copy's name as its one argument.
    void Editexternally1Click(QObject* Sender = nullptr);
    // The toolbar's ControlPanelButton and View > Control Panel: ControlPanelPath started without arguments.
    void ControlPanel1Click(QObject* Sender = nullptr);
    // The application's deactivate and activate handlers: the change watch of the document's file and
    // of the editor copy. InstallActivationHandlers makes them the handlers (part of FormCreate).
    void AppDeActivate();
    void AppActivate();
    void InstallActivationHandlers();
    // Deletes every file Edit Externally made in this run; part of FormClose.
    void DeleteExternalEditFiles();

    // The application's help handler (Command 1: the topic of context Data; any other: the default
    // topic). Sets CallHelp false; does nothing while the program ends. InstallHelpHandler makes it the
    // handler (part of FormCreate).
    bool DoHelp(quint16 Command, qintptr Data, bool& CallHelp);
    void InstallHelpHandler();
    // Help menu: Help (F1), the home page, Tips, About.
    void HelpFileItemClick(QObject* Sender = nullptr);
    void h1Click(QObject* Sender = nullptr);
    void TipItemClick(QObject* Sender = nullptr);
    void HelpAboutItemClick(QObject* Sender = nullptr);
    // The configuration wizard (WizardCommand.cpp): Help > Configuration Wizard, and once at start when
    // "ShowWizardOnStartup" is on. ShowWiz runs it modally; after Finish it applies the wave devices,
    // the VST and CD folders (full edition) and stores the sampler profile made in it. Cancel applies
    // nothing.
    void ConfigWizardItemClick(QObject* Sender = nullptr);
    void ShowWiz();

    QString ExternalEditFileName;          // the copy handed to the editor; empty until the first use
    QString ExternalEditSource;            // DocumentName when that copy was written
    plat::TFileDate ExternalEditFileDate;  // taken when the copy is written and at each deactivation
    // Every file Edit Externally made: the reserved "CVT" names and the copies. Deleted at close.
    QStringList ExternalEditFiles;
    bool OutputWasOpen = false;    // the wave output was open at the last deactivation
    bool ActivationGuard = false;  // AppActivate runs (its message boxes must not start a second check)
    // The wave output the change watch closes at deactivation and reopens at activation: waveAudio1
    // once the window owns one. Not owned; null counts as a closed output.
    class TWaveDevice* ChangeWatchOutput = nullptr;

    // ================================================================================================
    // Drop-down menus, menu bar and toolbar popup (MainMenus.cpp, EditMenu.cpp,
    // SamplerMenu.cpp; the menus are CoolFilePopup ... CoolViewPopup). Main thread.
    // ================================================================================================
    // The menu bar's items, the nine menus in their creation order and the toolbar popup; part of
    // FormCreate. FreeMenus frees them in their order; part of FormDestroy.
    void CreateMenus();
    void FreeMenus();
    // The Edit menu's Undo item (EnableUndoItem and SetUndoItemCaption set it).
    bool UndoItemEnabled() const;
    QString UndoItemCaption() const;
    // Toolbar popup: each shows or hides its toolbar (FileToolbar, EditToolbar, ViewToolbar), sets its own
    // and the View menu's check mark to match and lays the view out again.
    void FilePopClick();
    void EditPopClick();
    void ViewPopClick();
    // Sampler menu: the transfer, profile manager and batch dialogs, modally.
    void SMIDITransfer1Click();
    void Transmit1Click();
    void BatchTransfer1Click();

    QMenuBar* CoolWindowMain1 = nullptr;  // inside the MenuBar toolbar
    QAction* CoolMainFile = nullptr;
    QAction* CoolMainEdit = nullptr;
    QAction* CoolMainView = nullptr;
    QAction* CoolMainProcess = nullptr;
    QAction* CoolMainSampler = nullptr;
    QAction* CoolMainHelp = nullptr;
    QMenu* PopupMenu2 = nullptr;  // the docks' and toolbars' popup
    QAction* FilePop = nullptr;
    QAction* EditPop = nullptr;
    QAction* ViewPop = nullptr;

    // ================================================================================================
    // Preferences (PreferencesDialog.cpp). Main thread.
    // ================================================================================================
    // File > Options: the Preferences dialog (TPreferencesDialog), created, run modally and deleted here.
    // When its OK changed the peak block size while a document is loaded, the peak cache is rebuilt on a
    // worker under a locked window and a progress window; otherwise the wave view is rendered at once.
    void Options1Click(QObject* Sender = nullptr);

    // ================================================================================================
    // Transport (Transport.cpp, PlayCursor.cpp, RecordCommand.cpp, MainWaveDevice.cpp). Main thread.
    // Every play command only stops while the window is busy, has no document or the region to play
    // is empty. A play command given while the device plays is kept in PendingPlay (one slot: a later
    // one replaces it), playback stops, and the device's done notice runs it.
    // ================================================================================================
    // Part of FormCreate once the sample store exists: waveAudio1 with the device settings and the
    // sample store as its source, its done notice, the play-cursor tick and the change watch's output.
    void CreateWaveDevice();
    // Device numbers, block length and block count from the settings fields onto waveAudio1.
    void ApplyWaveDeviceSettings();
    // The output open in the document's format, reopened when it is open in another one; false
    // without a document or when it cannot be opened (the component has shown why).
    bool OpenDocumentOutput();
    // The close query's first step: the volume as the output found it, playback stopped, output closed.
    void ReleaseWaveDevice();
    // Captions and widths of Play, Loop, Selected and Stop from ShowButtonText.
    void SetTransportCaptions();

    void StopButtonClick(QObject* Sender = nullptr);             // Stop; also ends a recording
    void PlayButtonClick(QObject* Sender = nullptr);              // Play: the visible range
    void SelectedButtonClick(QObject* Sender = nullptr);              // Selected: the selected segment
    void PlaySelection(QObject* Sender = nullptr);
    void PlaySegment();                                        // no play cursor for a segment
    void PlaySelectionButtonClick(QObject* Sender = nullptr);  // the selection (the whole sound if none)
    void CallPlaySelection(QObject* Sender = nullptr);
    void LocatorLoopButtonClick(QObject* Sender = nullptr);             // Loop: the locators' region, repeated
    void PlayLoop(QObject* Sender = nullptr);
    void LoopSelectionButtonClick(QObject* Sender = nullptr);  // the selection, repeated
    void CallLoopSelection(QObject* Sender = nullptr);
    void waveAudio1Waveoutput(QObject* Sender);                // the device's done notice
    void SuperTimer1Timer(QObject* Sender);                    // the play-cursor tick
    // Wave popup "Play Sample": the segment under SegmentPickX becomes the current one; Selected plays it.
    void PopUpPlayClick(QObject* Sender = nullptr);
    // Record: refused while a worker runs; after the save question the recording dialog, modally; a
    // kept recording becomes the new document ("Untitled.wav") once its peak cache is built.
    void DoRecord(QObject* Sender = nullptr);
    // CD Extract (CDExtractButton): the CD extractor, modally (CDExtractCommand.cpp). Its reading mode,
    // drive and rip folder are kept for the next time; a track it imported becomes a new document
    // ("Track n.wav", no undo) once its peak cache is built. Nothing while a worker runs.
    void CDExtractButtonClick(QObject* Sender = nullptr);

    // Parent of waveAudio1 and context of the toolbars' visibility watches. A member, so both end
    // before the window's children are destroyed, which may still run queued calls and emit signals.
    QObject MemberScope;
    class TWaveDevice* waveAudio1 = nullptr;
    // Play, Selected, the play-selection button, Loop and LoopButton form one group: at most one of
    // them is down, and a click on the one that is down releases it.
    QToolButton* PlayButton = nullptr;
    QToolButton* SelectedButton = nullptr;
    QToolButton* PlaySelectionButton = nullptr;
    QToolButton* LocatorLoopButton = nullptr;
    QToolButton* StopButton = nullptr;         // Stop
    bool LoopPlaying = false;                // a loop plays
    // A segment was picked with the mouse after the selection last changed: Save Selected Segment
    // writes that segment, the one the user sees highlighted last, rather than the selection.
    bool SegmentPickedLast = false;
    quint32 PlayRegionStart = 0;             // the region the play cursor maps the device position into
    qint32 PlayRegionLength = 0;
    quint32 LoopPlayStart = 0;               // the repeated region
    quint32 LoopPlayEnd = 0;
    TNotifyEvent PendingPlay;                // empty when nothing waits

    // ================================================================================================
    // Toolbars, locators, sensitivity, bars and beats, time signature and icon toggles (Toolbars.cpp,
    // Locators.cpp, TempoControls.cpp). Main thread.
    // ================================================================================================
    // The controls of the File, View and Play toolbars, the strip-silence button of the Edit toolbar
    // and the locator and panel mouse handlers; part of the window's construction.
    void CreateToolbarButtons();
    // Part of FormCreate after the settings are read and the menus made: the run-time buttons wired,
    // the icon toggles pressed as the settings say, the toolbars' check marks made to follow them.
    void ConnectToolbarButtons();

    void ViewFTItemClick(QObject* Sender = nullptr);  // View > "&File Toolbar"
    void ViewETItemClick(QObject* Sender = nullptr);  // View > "&Edit Toolbar"
    // A toolbar was hidden (not through its check marks): the marks follow, the view is laid out.
    void FileToolbarClose(QObject* Sender = nullptr);
    void EditToolbarClose(QObject* Sender = nullptr);
    void ViewToolbarClose(QObject* Sender = nullptr);
    // The icon toggles: sample, lock and disabled icons on the wave view.
    void SampleIconsButtonClick(QObject* Sender = nullptr);
    void LockIconsButtonClick(QObject* Sender = nullptr);
    void DisabledIconsButtonClick(QObject* Sender = nullptr);
    void ToolbarButton971Click(QObject* Sender = nullptr);  // Sample Transfer
    // Shows or hides every plug-in column of the menu bar.
    void SetPluginVisible(bool Value);

    // The locator buttons L (LeftLocatorButton) and R (RightLocatorButton): dragged with the left button,
    // each snaps to a segment boundary on release and never crosses the other. X is relative to the button.
    void LeftLocatorButtonMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void LeftLocatorButtonMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void LeftLocatorButtonMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void RightLocatorButtonMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void RightLocatorButtonMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void RightLocatorButtonMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // A click in the image panel below the bars: with Ctrl, R (right button) or L (left) moves there.
    void epImagePanel1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

    // The sensitivity slider: SensitivityThreshold, the percentage label, the segments painted anew.
    void SensitivityBarChange(QObject* Sender = nullptr);
    void CButtonClick(QObject* Sender = nullptr);  // the "L + R" button
    // Bars and beats: the up-downs' positions into the labels; the panels' double clicks open the
    // "Change bars and beats" dialog. Each needs a document.
    void BarsUpDownClick(QObject* Sender = nullptr);
    void BeatsUpDownClick(QObject* Sender = nullptr);
    void BarsPanelDblClick(QObject* Sender = nullptr);
    void BeatsPanelDblClick(QObject* Sender = nullptr);
    // True when the loop region has bars or beats; otherwise asks whether to set one bar.
    bool CheckTempo();
    // Tempo and its label from the bars and beats, the time signature and the loop region.
    void UpdateTempo();
    // Bars Bars and beats 0 in the up-downs and labels, the time signature 4/4, and the tempo computed
    // again ("0.000 BPM" without bars).
    void ResetBarsAndTempo(int Bars);
    // A time-signature item (tag 0 3/4, 1 4/4, 2 6/8, 3 7/8); needs a document.
    void n341click(QAction* Item);

    bool LocatorDrag = false;  // a locator button is dragged with the left button
    class QSlider* SensitivityBar = nullptr;  // 0..65535
    QLabel* SensitivityLabel = nullptr;            // the sensitivity in percent
    QToolButton* CButton = nullptr;      // "L + R" / "L / R", its menu holds LR1 and LR2
    QAction* LR1 = nullptr;              // "L / R"
    QAction* LR2 = nullptr;              // "L + R"
    QLabel* BarsLabel = nullptr;             // bars
    QLabel* BeatsLabel = nullptr;             // beats
    class TUpDown* BarsUpDown = nullptr;
    class TUpDown* BeatsUpDown = nullptr;
    QWidget* BarsPanel = nullptr;           // holds BarsLabel and BarsUpDown
    QWidget* BeatsPanel = nullptr;           // holds BeatsLabel and BeatsUpDown
    QLabel* TempoLabel = nullptr;            // the tempo, "0.000 BPM"
    QToolButton* SampleIconsButton = nullptr;   // sample icons
    QToolButton* LockIconsButton = nullptr;   // lock icons
    QToolButton* DisabledIconsButton = nullptr;   // disabled icons
    QToolButton* OpenButton = nullptr;  // open (without the save question)
    QToolButton* SaveWaveB = nullptr;      // save segments in the loop
    QToolButton* SaveMidB = nullptr;
    QToolButton* SaveSFB = nullptr;
    QToolButton* SaveSFMB = nullptr;
    QToolButton* ToolbarButton971 = nullptr;  // Sample Transfer
    QToolButton* ToolbarButton973 = nullptr;  // Zoom (1:1)
    QToolButton* ControlPanelButton = nullptr;     // sound card control panel
    QToolButton* chopbut = nullptr;           // strip silence
    quint8 TimeSigNumerator = 4;
    quint8 TimeSigDenominator = 4;
    quint16 BarCount = 0;
    quint16 BeatCount = 0;
    double Tempo = 0.0;  // beats per minute of the loop region

    // ================================================================================================
    // Plug-in menus and commands (PlugInMenuCommands.cpp, PlugInCommands.cpp). Main thread.
    // ================================================================================================
    // The DirectX columns, then (full edition) the VST column; part of the first showing.
    void AddPlugInMenus();
    // Builds the VST column again from VSTPath, leaving the DirectX columns as they are.
    void AddVSTPlugsToMenus();
    // The menu-bar toolbar docks to Area (and at creation, to the dock it starts in): in a side dock the
    // menu window fills the toolbar's height; in any dock it may be narrower than its menus.
    void MenuBarDockChangingEx(Qt::ToolBarArea Area);
    // The click handlers of the DirectX and VST items; Sender is the item (effects/ui/PlugInMenus.h
    // reads its tag, caption and plug-in path).
    void HandlePlugInClick(QObject* Sender);
    void HandleVSTPlugInClick(QObject* Sender);

    class TDLib* DXLib = nullptr;                // libMarnex.so; made by FormCreate, freed last
    class TPlugInMenus* PlugInMenus = nullptr;   // the plug-in columns; made with the menus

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
