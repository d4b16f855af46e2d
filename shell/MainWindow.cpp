// The main window's life: construction of its run-time buttons and status panels, FormCreate, FormShow,
// activation, the close query and its wait for a running worker, FormClose and FormDestroy; the engine
// host's status text, caption mark, repaint and stop; the window events. Main thread only.

#include "shell/MainWindow.h"

#include "effects/DirectXLibrary.h"
#include "effects/PlugInRun.h"
#include "platform/ui/QtColors.h"
#include "shell/Edition.h"
#include "shell/MouseTools.h"
#include "shell/WavePopupMenu.h"
#include "shell/StatusReadouts.h"
#include "shell/WindowBounds.h"
#include "platform/files/Files.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/Hints.h"
#include "platform/wavedev/WaveDevices.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "shell/MainBatchTransferHost.h"
#include "shell/MainSamplerHost.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cfenv>

TMainForm* MainForm = nullptr;

const std::array<plat::TColor, DisplayColourCount + 1> DefaultDisplayColours = {
    0,
    plat::MakeColor(0x804000),  // background
    plat::MakeColor(0x000000),  // line
    plat::MakeColor(0x0080FF),  // wave
    plat::MakeColor(0x0000FF),  // divider
    plat::MakeColor(0x808080),  // disabled
    plat::MakeColor(0x804000),  // bar
    plat::MakeColor(0xC08000),  // segment
    plat::MakeColor(0xA04000),  // region bar
    plat::MakeColor(0x0080FF),  // region segment
    plat::MakeColor(0xA04000),  // selected wave
    plat::MakeColor(0x0080FF),  // selected background
};
std::array<plat::TColor, DisplayColourCount + 1> DisplayColours = DefaultDisplayColours;

QRgb DisplayColourRgb(int Index)
{
    return plat::ToQColor(DisplayColours[Index]).rgb();
}

bool ShowPointIcons = true;
bool ShowLockIcons = true;
bool ShowEnableIcons = true;
bool FilterEnable = false;
bool ShowButtonText = true;
bool OldRightButton = false;
bool PromptSave = true;
bool ShowTipsSetting = true;

QString ControlPanelPath;
QString WaveEditorPath;
qint32 SdsOffSetting = 0;
qint32 MidiChannelSetting = 1;
quint8 HaidSetting = 0;

qint32 WindowWidth = 640;
qint32 WindowHeight = 480;
qint32 WindowTop = 104;
qint32 WindowLeft = 54;
qint32 WindowStateSetting = wsNormal;

bool MainFormClosing = false;
QString StartFolder;

namespace {

constexpr int DisplayBufferBytes = 140000;
// The run-time library's default floating-point control word: every exception masked.
constexpr quint16 DefaultFPUControlWord = 0x1332;
// How often a close that waits for the running worker looks again.
constexpr int HeldCloseRetryMs = 100;

// A toolbar's object name is the registry key its layout is saved under: "Panel" and the toolbar's
// number in the stored layout (1 View, 2 Edit, 3 File, 4 Play).
QString StoredToolbarName(int Number)
{
    return QStringLiteral("Panel%1").arg(Number);
}

QToolBar* MakeToolBar(QMainWindow* Window, const QString& Name, const QString& Title)
{
    auto* Bar = new QToolBar(Title, Window);
    Bar->setObjectName(Name);
    // The saved layout knows docks, rows and positions; a toolbar is never left floating.
    Bar->setFloatable(false);
    return Bar;
}

qint32 StoredWindowState(Qt::WindowStates State)
{
    return State.testFlag(Qt::WindowMaximized) ? wsMaximized : wsNormal;
}

}  // namespace

TMainForm::TMainForm(QWidget* Parent)
    : QMainWindow(Parent)
{
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setCentralWidget(new QWidget(this));
    CreateWaveView();

    MenuBar = MakeToolBar(this, QStringLiteral("MenuBar"), QStringLiteral("Menu Bar"));
    FileToolbar = MakeToolBar(this, StoredToolbarName(3), QStringLiteral("File"));
    EditToolbar = MakeToolBar(this, StoredToolbarName(2), QStringLiteral("Edit"));
    ViewToolbar = MakeToolBar(this, StoredToolbarName(1), QStringLiteral("View"));
    PlayToolbar = MakeToolBar(this, StoredToolbarName(4), QStringLiteral("Play"));
    addToolBar(Qt::TopToolBarArea, MenuBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, FileToolbar);
    addToolBar(Qt::TopToolBarArea, EditToolbar);
    addToolBar(Qt::TopToolBarArea, ViewToolbar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, PlayToolbar);
    MenuBar->hide();
    CreateMouseTools();
    CreateEditToolbarButtons();
    CreateToolbarButtons();
    InstallKeyPreview();

    // Panels 0 to 3; the full edition adds two more at creation.
    for (int N = 0; N < 4; ++N) {
        auto* Panel = new QLabel(this);
        Panel->setObjectName(QStringLiteral("StatusPanel%1").arg(N));
        if (N == 0)
            statusBar()->addWidget(Panel, 1);
        else
            statusBar()->addWidget(Panel);
        FStatusPanels.append(Panel);
    }
    // Panel 1 has room for the longest document format, panel 2 for the selection start (in the smaller
    // edition the position under the mouse) in any unit: no read-out is cut short, and together with
    // the full edition's panels they fit a window of the default width.
    StatusPanel(1)->setMinimumWidth(ReadoutWidth(*StatusPanel(1), {LongestSoundFormatText()}));
    QStringList Positions = LongestPositionTexts();
    if (!CurrentEdition().SelectionStatusPanels) {
        for (QString& Text : Positions)
            Text.prepend(MousePositionPrefix);
    }
    StatusPanel(2)->setMinimumWidth(ReadoutWidth(*StatusPanel(2), Positions));

    FHeldCloseTimer = new QTimer(this);
    FHeldCloseTimer->setInterval(HeldCloseRetryMs);
    connect(FHeldCloseTimer, &QTimer::timeout, this, &TMainForm::RetryHeldClose);
}

TMainForm::~TMainForm()
{
    FormDestroy();
    if (MainForm == this)
        MainForm = nullptr;
}

// ---- FormCreate -------------------------------------------------------------------------------------

void TMainForm::CreateRunTimeButtons()
{
    TimeSignatureMenu = new QMenu(this);
    auto* Group = new QActionGroup(TimeSignatureMenu);
    const QStringList Signatures = {QStringLiteral("3/4"), QStringLiteral("4/4"), QStringLiteral("6/8"),
                                    QStringLiteral("7/8")};
    for (int Tag = 0; Tag < Signatures.size(); ++Tag) {
        QAction* Item = TimeSignatureMenu->addAction(Signatures[Tag]);
        Item->setData(Tag);
        Item->setCheckable(true);
        Item->setChecked(Tag == 1);
        Group->addAction(Item);
    }

    auto Place = [this](QToolBar* Bar, QToolButton* Button, int Position) {
        const QList<QAction*> Existing = Bar->actions();
        QAction* Before = Position < Existing.size() ? Existing[Position] : nullptr;
        FRunTimeButtonActions.append(Bar->insertWidget(Before, Button));
    };
    auto Make = [this](const QString& Name, const QString& Hint) {
        auto* Button = new QToolButton(this);
        Button->setObjectName(Name);
        plat::SetHint(Button, Hint);
        return Button;
    };

    CDExtractButton = Make(QStringLiteral("CDExtractButton"),
                           QStringLiteral("CD Extract|Click here to digitally extract CD tracks"));
    Place(FileToolbar, CDExtractButton, 1);

    SelectRegionButton = Make(QStringLiteral("SelectRegionButton"),
                              QStringLiteral("Select region|Select audio region process tool"));
    SelectRegionButton->setCheckable(true);
    SelectRegionButton->setAutoExclusive(true);
    Place(EditToolbar, SelectRegionButton, 1);

    RecordButton = Make(QStringLiteral("RecordButton"), QStringLiteral("Record|Record new audio data"));
    RecordButton->setFixedHeight(28);
    Place(PlayToolbar, RecordButton, 0);

    LoopButton = Make(QStringLiteral("LoopButton"), QStringLiteral("Loop|Click to loop the selected region"));
    LoopButton->setFixedSize(54, 28);
    LoopButton->setCheckable(true);
    LoopButton->setEnabled(false);
    Place(PlayToolbar, LoopButton, 1);

    TimeSignatureButton = Make(QStringLiteral("TimeSignatureButton"),
                               QStringLiteral("Time signature| Select a time signature"));
    TimeSignatureButton->setText(QStringLiteral("4/4"));
    TimeSignatureButton->setMenu(TimeSignatureMenu);
    TimeSignatureButton->setPopupMode(QToolButton::InstantPopup);
    TimeSignatureButton->setFixedWidth(35);
    Place(PlayToolbar, TimeSignatureButton, 14);
}

void TMainForm::CreateStatusPanels()
{
    // The selection end and length, and the zoom factor, each with room for its longest text.
    const QStringList Positions = LongestPositionTexts();
    StatusPanel(3)->setFixedWidth(ReadoutWidth(*StatusPanel(3), Positions));
    for (int N = 4; N <= 5; ++N) {
        auto* Panel = new QLabel(this);
        Panel->setObjectName(QStringLiteral("StatusPanel%1").arg(N));
        Panel->setAlignment(Qt::AlignCenter);
        Panel->setFixedWidth(ReadoutWidth(*Panel, N == 4 ? Positions : LongestZoomTexts()));
        statusBar()->addWidget(Panel);
        FStatusPanels.append(Panel);
    }
    StatusPanel(5)->setText(QStringLiteral("x 1.0"));
}

void TMainForm::FormCreate()
{
    Q_ASSERT(plat::IsMainThread());
    const TEdition& Edition = CurrentEdition();

    DXLib = new TDLib(this);
    if (Edition.RunTimeToolButtons) {
        CreateRunTimeButtons();
        CreateStatusPanels();
    }
    JoinSelectRegionTool();
    CreateMenus();

    setWindowTitle(Edition.Product());
    DisplayBuffer.assign(DisplayBufferBytes / sizeof(qint16), 0);
    CDDriveNumber = 0;
    CDJitter = 0;
    CDExtractPath.clear();
    CDHandle = 0;
    WizardOnStartup = false;
    DocumentName.clear();
    WaveCacheSize = 128;

    MenuBar->show();
    CloseConfirmed = false;
    InstallHelpHandler();

    SelectionList.clear();
    SavedSelectionList.clear();

    std::feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    SavedFPUControlWord = DefaultFPUControlWord;

    ScanRunning = false;
    UndoKind = 0;
    TransferAbort = false;
    EnableUndo = false;
    UndoRangeStart = 0;
    UndoRangeEnd = 0;
    MapNameLetter = 'a';
    ChannelCount = 1;
    BitsPerSample = 16;
    ControlPanelPath.clear();
    WaveEditorPath.clear();

    DisplayColours = DefaultDisplayColours;
    ShowPointIcons = true;
    ShowLockIcons = true;
    ShowEnableIcons = true;
    FilterEnable = false;

    ReadSettings();
    if (CreationFailed)
        return;
    CreateWaveDevice();
    InstallMainSamplerHost(*this);
    InstallMainBatchTransferHost(*this);
    ConnectToolbarButtons();

    try {
        AddToRecentFiles(QString());
        StartFolder = QDir::currentPath();
        HelpFile = QCoreApplication::applicationDirPath() + QLatin1Char('/') + Edition.HelpFile.toString();
        MapBaseNote = 48;
        MapNoteStep = 0;
        InstallActivationHandlers();
        WaveNeedsRedraw = true;
        SegmentList[0] = TSlicePoint();
        CurrentSegmentIndex = 1;
        SelectedSegmentIndex = 0;
        UpdateFileMenu();
        StatusPanel(1)->setText(QStringLiteral("No File Loaded"));
        StatusPanel(0)->clear();
        SensitivityThreshold = 0xFFFF;
        ClipboardStream = new TFileAndMemoryStream(true, 0, QString());
    } catch (...) {
        plat::MessageDlg(QStringLiteral("An error occurred when initialising %1!").arg(Edition.Product()),
                         plat::mtError, plat::mbOK);
    }
}

// ---- FormShow, activation ---------------------------------------------------------------------------

void TMainForm::FormShow()
{
    MenuBar->show();
    AddPlugInMenus();
    SetTransportCaptions();

    FitWindowBoundsToScreen(*this);
    resize(WindowWidth, WindowHeight);
    move(WindowLeft, WindowTop);

    if (plat::WaveOutGetNumDevs() == 0)
        plat::MessageDlg(QStringLiteral("Error! - no soundcard found - check system control panel"), plat::mtError,
                         plat::mbOK);

    RestoreToolbarLayout();
    ApplyRightButtonMenu(*this, OldRightButton);
    AcceptDroppedFiles();
    if (CurrentEdition().DefaultToolSetting)
        PressDefaultTool(*this);
    OpenCommandLineFile();

    setWindowState(StartWindowState);
}

void TMainForm::FormActivate()
{
    setWindowState(WindowStateSetting == wsMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TMainForm::FormDeactivate()
{
    // A minimised window is not remembered: the next start would open minimised.
    if (!isMinimized())
        WindowStateSetting = StoredWindowState(windowState());
}

// ---- closing ----------------------------------------------------------------------------------------

bool TMainForm::FormCloseQuery()
{
    ReleaseWaveDevice();
    // The stores, the document and the progress window must outlive a running worker: the close waits
    // until its completion has run, then goes on by itself.
    if (Busy || CurrentThread != nullptr) {
        FHeldCloseTimer->start();
        return false;
    }
    if (CloseConfirmed)
        return true;
    QuerySaveThen(this, [this](QObject* Sender) { CloseContinuation(Sender); });
    return false;
}

void TMainForm::RetryHeldClose()
{
    if (Busy || CurrentThread != nullptr)
        return;
    FHeldCloseTimer->stop();
    close();
}

void TMainForm::CloseContinuation(QObject*)
{
    if (!isMaximized() && !isMinimized()) {
        WindowWidth = width();
        WindowHeight = height();
        WindowTop = y();
        WindowLeft = x();
    }
    if (!isMinimized())
        WindowStateSetting = StoredWindowState(windowState());
    CloseConfirmed = true;
    // A close cannot be started from inside the close it answers; it follows from the event loop.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::FormClose()
{
    Q_ASSERT(plat::IsMainThread());
    MainFormClosing = true;
    WriteSettings();
    SaveToolbarLayout();
    FreeTempStore(ClipboardStream);
    delete ClipboardStream;
    ClipboardStream = nullptr;
    FreeTempStore(UndoStore);
    delete UndoStore;
    UndoStore = nullptr;
    if (!TempFileName.isEmpty())
        QFile::remove(TempFileName);
    DeleteExternalEditFiles();
}

void TMainForm::FormDestroy()
{
    Q_ASSERT(plat::IsMainThread());
    if (FDestroyed)
        return;
    FDestroyed = true;

    for (QAction* Action : FRunTimeButtonActions)
        delete Action;  // deletes its button
    FRunTimeButtonActions.clear();
    CDExtractButton = SelectRegionButton = RecordButton = LoopButton = TimeSignatureButton = nullptr;
    delete TimeSignatureMenu;
    TimeSignatureMenu = nullptr;
    SelectionList.clear();
    SavedSelectionList.clear();

    if (SampleStore != nullptr) {
        try {
            SampleStore->SetSize(0);
        } catch (...) {
        }
        FreeTempStore(SampleStore);
        delete SampleStore;
        SampleStore = nullptr;
    }
    // A window destroyed without having closed still leaves no store behind.
    for (TFileAndMemoryStream** Store : {&UndoStore, &ClipboardStream}) {
        FreeTempStore(*Store);
        delete *Store;
        *Store = nullptr;
    }

    // A window that never showed has no layout of its own to keep.
    if (FShown)
        SaveToolbarLayout();
    DisplayBuffer.clear();
    DisplayBuffer.shrink_to_fit();
    FreeMenus();
    // What a plug-in command still holds of the window goes with it.
    PlugInRun.ReleaseCommand();
    delete DXLib;
    DXLib = nullptr;
}

void TMainForm::AppException(QObject*, const QString&)
{
}

// ---- status bar -------------------------------------------------------------------------------------

QLabel* TMainForm::StatusPanel(int N) const
{
    return N >= 0 && N < FStatusPanels.size() ? FStatusPanels[N] : nullptr;
}

void TMainForm::ShowHintInStatus(const QString& Hint)
{
    if (QLabel* Panel = StatusPanel(0))
        Panel->setText(Hint);
}

// ---- engine host ------------------------------------------------------------------------------------

void TMainForm::SetStatusText(int Panel, const QString& Text)
{
    if (QLabel* Label = StatusPanel(Panel))
        Label->setText(Text);
}

bool TMainForm::CaptionModified()
{
    return windowTitle().contains(QLatin1Char('*'));
}

void TMainForm::SetCaptionModified(bool Modified)
{
    QString Caption = windowTitle();
    if (!Modified) {
        Caption.remove(QLatin1Char('*'));
    } else if (!Caption.contains(QLatin1Char('*'))) {
        const QString Tail = QStringLiteral(" - ") + CurrentEdition().Product();
        if (Caption.endsWith(Tail))
            Caption.insert(Caption.size() - Tail.size(), QLatin1Char('*'));
        else
            return;  // no document: nothing to mark
    }
    setWindowTitle(Caption);
}

void TMainForm::StopPlayback()
{
    StopButtonClick(this);
}

void TMainForm::RequestRepaint()
{
    if (WaveView != nullptr)
        WaveView->RequestRepaint();
}

// ---- Qt events onto the handlers ----------------------------------------------------------------------

bool TMainForm::event(QEvent* Event)
{
    if (Event->type() == QEvent::StatusTip) {
        ShowHintInStatus(static_cast<QStatusTipEvent*>(Event)->tip());
        return true;
    }
    // A key no control took for itself is about to be matched against the shortcuts: playback may have
    // started or stopped since the edit items were last enabled. Their keys all go with Ctrl; other
    // keys leave the clipboard unasked.
    if (Event->type() == QEvent::ShortcutOverride
        && (static_cast<QKeyEvent*>(Event)->modifiers() & Qt::ControlModifier))
        UpdateEditItems();
    return QMainWindow::event(Event);
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    if (!FShown && !Event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // A close request that arrives after the window has closed finds nothing left to do.
    if (MainFormClosing) {
        Event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
    emit Closed();
}

void TMainForm::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && FShown && !MainFormClosing) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}
