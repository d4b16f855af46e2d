// Loading a file as the document, the load's main-window steps and completion, and the completion of
// a document made in memory. Main thread; the reading runs in ttload.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/LoadThread.h"
#include "engine/ProgressState.h"
#include "engine/SlicePointFinder.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "shell/Edition.h"
#include "shell/FileCommandSupport.h"
#include "shell/StatusReadouts.h"
#include "shell/ChannelButton.h"
#include "shell/WaveOutputControl.h"
#include "shell/ViewMenu.h"
#include "shell/WaveView.h"

#include <QLabel>

using namespace filecmd;

namespace {

// The main window's share of the load's main-thread steps.
TLoadSteps WindowLoadSteps()
{
    TLoadSteps Steps;
    Steps.Closing = [] {
        TMainForm& Window = *MainForm;
        // The externally edited copy is a temporary file: it stays out of the Reopen list.
        if (!Window.ReloadFromEditor)
            Window.AddToRecentFiles(Window.LoadFileName);
        EnableDocumentFileItems(false);
        if (Window.WaveView != nullptr)
            Window.WaveView->setEnabled(false);
        Window.DocumentName.clear();
    };
    Steps.Reset = [] { MainForm->CloseAndRename(MainForm->LoadFileName); };
    Steps.Title = [] {
        TMainForm& Window = *MainForm;
        Window.setWindowTitle(DocumentCaption(Window.LoadFileName, false, Window.HostProgramMode()));
        Window.SetStatusText(1, SoundFormatText(Window.DocumentBits, SampleRate));
    };
    Steps.Enabling = [] {
        TMainForm& Window = *MainForm;
        Window.DocumentHasOwnFile = true;
        Window.EnableDocumentCommands();
        EnableDocumentFileItems(true);
        Window.UpdateFileMenu();
        if (Window.WaveView != nullptr)
            Window.WaveView->setEnabled(true);
        if (QLabel* Panel = Window.StatusPanel(1))
            Window.SetStatusText(1, Panel->text() + ChannelsText(ChannelCount));
        ShowDocumentChannels(Window);
    };
    return Steps;
}

void ShowLoadError()
{
    plat::MessageDlg(QStringLiteral("Unable to load file;\r\n\r\nFile is corrupted or is in an unrecognised format."),
                     plat::mtError, plat::mbOK);
}

void LoadDone(ttload* Thread)
{
    TMainForm& Window = *MainForm;
    ReleaseProgress();
    const bool FromEditor = Window.ReloadFromEditor;
    Window.ReloadFromEditor = false;
    switch (Thread->Result()) {
    case lrLoaded:
        if (FromEditor) {
            Window.DocumentName = Window.ReloadSavedName;
            Window.DocumentHasOwnFile = Window.ReloadSavedOwnFile;
            Window.setWindowTitle(DocumentCaption(Window.DocumentName, true, Window.HostProgramMode()));
        }
        KeepPoints = false;
        Window.ResetDocumentControls();
        MainForm->UnlockUI();
        WaveNeedsRedraw = true;
        if (Window.ScanWaveOnLoad) {
            ScanPending = true;
            Window.StartSliceScan();
        }
        Window.RequestRepaint();
        return;
    case lrRefused:
        // Nothing of the open document was touched.
        MainForm->UnlockUI();
        if (FileLoaded)
            Window.ShowFormatInStatus();
        else
            Window.SetStatusText(1, QStringLiteral("No File Loaded"));
        ShowLoadError();
        return;
    case lrCancelled:
    case lrFailed:
        // The previous document is gone and the new one did not arrive: no document, no name.
        Window.CancelRequested = false;
        CloseDocument();
        MainForm->UnlockUI();
        if (Thread->Result() == lrFailed)
            ShowLoadError();
        return;
    }
}

}  // namespace

bool TMainForm::LoadFile(const QString& Name)
{
    if (WindowBusy() || !LoadHasRoom(Name, TempFolder)) {
        // A reload of the externally edited copy that does not start must not rename the next load.
        ReloadFromEditor = false;
        if (WindowBusy())
            return false;
        plat::MessageDlg(QStringLiteral("An error occurred whilst opening this file.\r\n\r\nDisk space is low?"),
                         plat::mtWarning, plat::mbOK);
        return false;
    }
    DocumentFileDate = plat::FileDate(Name);
    LoadFileName = Name;
    MainForm->LockUI();
    SetStatusText(1, QStringLiteral("Loading..."));
    ShowProgress(ProgressOperation::Loading);
    auto* Thread = new ttload;
    Thread->LoadFileName = Name;
    Thread->Steps = WindowLoadSteps();
    StartWorker<ttload>(Thread, LoadDone);
    return true;
}

void TMainForm::CloseAndRename(const QString& Name)
{
    CloseFile();
    DocumentName = Name;
    UpdateFileMenu();
}

void TMainForm::ShowFormatInStatus()
{
    SetStatusText(1, SoundFormatText(DocumentBits, SampleRate) + ChannelsText(ChannelCount));
}

void TMainForm::ResetDocumentControls()
{
    Q_ASSERT(plat::IsMainThread());
    SetupSelections(0, 0);
    ZoomFactor = 1.0;
    // The smaller edition has no selection end and length panels; its zoom factor takes panel 3.
    if (QLabel* Panel = StatusPanel(CurrentEdition().SelectionStatusPanels ? 5 : 3))
        Panel->setText(QStringLiteral("x1.0"));
    DragActive = false;
    LoopPlaying = false;
    PlayCursorX = 0;
    ResetBarsAndTempo(SetOneBar ? 1 : 0);
}

void TMainForm::NewDocumentReady()
{
    ReleaseProgress();
    DocumentBits = 16;
    OutputBits = 16;
    EnableUndoItem(UndoDataValid.load());

    ChannelMode = 3;
    SelStart = SelEnd = 0;
    ChannelCount = quint16(NewChannels);
    SampleRate = quint32(NewRate);
    SampleDataLength = NewLength;
    SampleStore->SetSize(NewLength);
    // The new sound is not the file that was open before: it takes its producer's name, and with no
    // file of its own behind it Revert stays off and Save asks for a name.
    LoadFileName = NewDocumentName;
    DocumentName = NewDocumentName;
    DocumentHasOwnFile = false;

    PointsChanged = true;
    LinkedChannels = false;
    SegmentChannel = 1;
    SegmentStart = SegmentEnd = 0;
    SegmentList[0] = TSlicePoint();
    CurrentSegmentIndex = 1;
    SelectedSegmentIndex = 0;
    SegmentListCount = 0;
    BlockSize = 280;
    FindSize = 205;
    lfac = 0.5;
    pfac = 0.495;
    oprec = 0.495;
    nprec = 0.5;
    prevdiv = 2.9;
    lendiv = 3.91;
    sndl = 0.459;
    sndp = 0.4;
    sndp2 = 0.3;

    UpdateFileMenu();
    setWindowTitle(DocumentCaption(DocumentName, true, false));
    SetStatusText(1, SoundFormatText(16, SampleRate) + ChannelsText(ChannelCount));

    EnableDocumentCommands();
    SetItemEnabled(QStringLiteral("Saveitem"), true);
    SetItemEnabled(QStringLiteral("RevertItem"), false);
    SensitivityThreshold = 0x10000;
    FirstChannel = LastChannel = 1;
    LinkedChannels = ChannelCount == 2;
    ShowDocumentChannels(*this);
    UndoChannelCount = quint8(ChannelCount);
    UndoSampleRate = qint32(SampleRate);
    if (WaveView != nullptr)
        WaveView->setEnabled(true);

    LoopStart = 0;
    LoopEnd = quint32(NewLength);
    ViewStart = 0;
    ViewEnd = quint32(NewLength);
    ViewLength = NewLength;
    FileLoaded = true;
    ResetDocumentControls();
    // The output follows the new format, both channels audible.
    CloseWaveOutput(*this);
    OpenWaveOutput(*this);
    SetWaveMonitor(*this, 3);
    WaveNeedsRedraw = true;
    // The producer's busy state ends here; a slice scan may start its own.
    UnlockUI();
    if (ScanWaveOnLoad) {
        ScanPending = true;
        StartSliceScan();
    }
    RequestRepaint();
}
