/*
 * Shared helpers for the main window's document file commands, all acting on MainForm. A long
 * operation runs in a fixed order: ShowProgress makes the progress window, StartWorker or
 * StartRegisteredWorker records the thread in CurrentThread and starts it, and the completion
 * calls ReleaseProgress, which frees the window and forgets both. File menu items are reached by
 * object name through CoolFilePopup, and every such call does nothing while that menu does not
 * exist. CloseDocument resets the document state, the menus and the view in one pass, and the save
 * dialog helpers copy the dialog's recent folders back into the window.
 */
#include "shell/FileCommandSupport.h"

#include "engine/DocumentState.h"
#include "engine/ui/ProgressWindow.h"
#include "platform/messages/MessageService.h"
#include "platform/files/Files.h"
#include "platform/streams/Streams.h"
#include "shell/Edition.h"
#include "shell/FileMenu.h"
#include "shell/MainWindow.h"
#include "shell/SensitivitySlider.h"
#include "shell/WaveOutputControl.h"
#include "shell/ViewMenu.h"
#include "shell/WaveView.h"
#include "shell/WaveFileProbe.h"
#include "shell/SaveDialogHost.h"

#include <QAction>
#include <QFileInfo>

#include <algorithm>

namespace filecmd {

const QString UnrecognisedTypeText = QStringLiteral("File type is unrecognised;\r\nMust be 16bit uncompressed format");

namespace {

// The File menu's commands that need a document; Save is enabled apart.
const QStringList DocumentFileItems = {
    QStringLiteral("SaveAsitem"),     QStringLiteral("RevertItem"),     QStringLiteral("FileCloseItem"),
    QStringLiteral("OpenPoint"),      QStringLiteral("SavePoint"),      QStringLiteral("SaveSelectItem"),
    QStringLiteral("SaveRegionItem"), QStringLiteral("SplitMenuItem"),  QStringLiteral("SaveMidMenuItem"),
    QStringLiteral("SaveSFItem"),     QStringLiteral("SaveTrackItem"),  QStringLiteral("SaveSFM"),
};

}  // namespace

bool WindowBusy()
{
    // False while there is no main window, so callers may test it before MainForm exists.
    return MainForm != nullptr && MainForm->IsBusy();
}

void ShowProgress(quint8 Operation)
{
    // The window has MainForm as its parent, and ReleaseProgress frees it after the operation.
    auto* Progress = new TProcessForm(MainForm);
    MainForm->ProgressForm = Progress;
    Progress->SetOperation(Operation);
    Progress->show();
}

void ReleaseProgress()
{
    // The window is hidden at once and freed later through deleteLater. CurrentThread is cleared
    // even when there was no progress window.
    if (MainForm->ProgressForm != nullptr) {
        MainForm->ProgressForm->hide();
        MainForm->ProgressForm->deleteLater();
        MainForm->ProgressForm = nullptr;
    }
    MainForm->CurrentThread = nullptr;
}

void StartRegisteredWorker(plat::TThread* Thread)
{
    // CurrentThread is set before Start, so it already names the worker when the worker finishes.
    MainForm->CurrentThread = Thread;
    Thread->Start();
}

void SetItemEnabled(const QString& Name, bool Enabled)
{
    if (CoolFilePopup != nullptr)
        CoolFilePopup->EnableItem(Name, Enabled);
}

bool ItemEnabled(const QString& Name)
{
    QAction* Item = CoolFilePopup != nullptr ? CoolFilePopup->Item(Name) : nullptr;
    return Item != nullptr && Item->isEnabled();
}

void EnableDocumentFileItems(bool Enabled)
{
    for (const QString& Name : DocumentFileItems)
        SetItemEnabled(Name, Enabled);
    // Save also needs a writable file: with Enabled true and FileReadOnly set, every other
    // document item is enabled but Save stays off.
    SetItemEnabled(QStringLiteral("Saveitem"), Enabled && !FileReadOnly);
}

QString FileNameOnly(const QString& Name)
{
    return QFileInfo(Name).fileName();
}

QString DocumentCaption(const QString& Name, bool Modified, bool HostForm)
{
    const QString Base = HostForm ? QStringLiteral("Editing Pelmor File") : FileNameOnly(Name);
    // Example: "C:/x/loop.wav", modified, not HostForm, gives "loop.wav* - Ostrel" under the
    // Ostrel edition.
    return Base + (Modified ? QStringLiteral("*") : QString()) + QStringLiteral(" - ") + CurrentEdition().Product();
}

QString SaveNamePreset(const QString& Name)
{
    const QString File = FileNameOnly(Name);
    const qsizetype Dot = File.lastIndexOf(QLatin1Char('.'));
    // "loop.wav" gives "loop" and "a.b.wav" gives "a.b"; ".cfg" has its dot at 0 and is kept
    // whole.
    return Dot > 0 ? File.left(Dot) : File;
}

bool OpenableFile(const QString& Name, const QString& UnsupportedText)
{
    if (!plat::FileExists(Name)) {
        plat::MessageDlg(QStringLiteral("File not found - file may have been moved or deleted"), plat::mtWarning,
                         plat::mbOK);
        return false;
    }
    switch (ProbeWaveFile(Name)) {
    case prAcceptable:
        return true;
    case prUnreadable:
        plat::MessageDlg(QStringLiteral("Unable to load file;\r\n\r\nFile is corrupted or is in an unrecognised format."),
                         plat::mtError, plat::mbOK);
        return false;
    case prUnsupported:
        plat::MessageDlg(UnsupportedText, plat::mtWarning, plat::mbOK);
        return false;
    }
    // Reached only for a probe result outside the three cases, which counts as not openable.
    return false;
}

void CloseDocument()
{
    TMainForm& Window = *MainForm;
    SetWaveMonitor(Window, 3);
    // Clears entries 0 to SlicePointCount + 1, kept inside the array: with 5 points, entries 0 to
    // 6 are cleared.
    const qint32 Last = std::clamp<qint32>(SlicePointCount + 1, 0, SlicePointEntries - 1);
    for (qint32 Entry = 0; Entry <= Last; ++Entry) {
        SlicePoints[Entry].Position = 0;
        SlicePoints[Entry].Level = 0;
    }
    SlicePointCount = 0;
    // The caption goes back to the Undo row's own "&Undo", and the undo store is emptied.
    Window.SetUndoItemCaption(QStringLiteral("&Undo"));
    UndoRangeEnd = 0;
    if (UndoStore != nullptr)
        UndoStore->SetSize(0);
    Window.SetStatusText(1, QStringLiteral("No File Loaded"));
    EnableDocumentFileItems(false);
    // No command of the closed document stays live: the menus, the edit and play buttons, Undo.
    Window.EnableDocumentCommands(false);
    if (CoolViewPopup != nullptr)
        for (QAction* Item : {CoolViewPopup->LeftChannel, CoolViewPopup->RightChannel})
            if (Item != nullptr) {
                Item->setChecked(true);
                Item->setEnabled(false);
            }
    FileLoaded = false;
    Window.DocumentHasOwnFile = false;
    DragActive = false;
    Window.LoopPlaying = false;
    // No document is left to scan.
    ScanPending = false;
    SegmentSelected = false;
    SegmentListCount = 0;
    CurrentSegmentIndex = 1;
    SetSensitivityPosition(Window, 0);
    Window.StopPlayback();
    CloseWaveOutput(Window);
    Window.DocumentName.clear();
    Window.UpdateFileMenu();
    Window.AddToRecentFiles(QString());
    if (Window.WaveView != nullptr)
        Window.WaveView->setEnabled(false);
    if (SampleStore != nullptr)
        SampleStore->Clear();
    SampleDataLength = 0;
    Window.SelStart = Window.SelEnd = 0;
    Window.SelectionList.clear();
    // PeakCache may already be null; deleting null does nothing, and the pointer is cleared so it
    // is never freed twice.
    delete Window.PeakCache;
    Window.PeakCache = nullptr;
    // The view is drawn again, empty: the clean image still holds the closed sound.
    WaveNeedsRedraw = true;
    Window.RequestRepaint();
    Window.setWindowTitle(CurrentEdition().Product());
    Window.ResetBarsAndTempo(0);
    Window.UpdateEditItems();
    Window.ShowSelectionInStatus();
}

bool RunWaveSaveDialog()
{
    TMainForm& Window = *MainForm;
    quint8 Bits = Window.OutputBits;
    // Bits starts at OutputBits, and OutputBits changes only on OK.
    if (!RunWaveSaveDialogWith(Window.OutputBits, qint32(SampleRate), Bits))
        return false;
    Window.OutputBits = Bits;
    return true;
}

bool RunWaveSaveDialogWith(quint8 PresetBits, qint32 Rate, quint8& Bits)
{
    TMainForm& Window = *MainForm;
    SaveForm->Prepare(Window.RecentDirs(), PresetBits, Rate);
    if (!SaveForm->SaveDialog->Execute())
        return false;
    Bits = SaveForm->GetBits();
    TRecentFolders Folders;
    SaveForm->GetRecentDirs(Folders);
    // All RecentFolderCount folders are written back, empty ones included.
    for (int N = 0; N < RecentFolderCount; ++N)
        Window.SetRecentDir(N, Folders[std::size_t(N)]);
    return true;
}

bool RefuseEmptySound()
{
    // Nothing is refused without a document; only a loaded document with no samples is.
    if (!FileLoaded || SampleDataLength > 0)
        return false;
    plat::MessageDlg(QStringLiteral("The sound is empty: there is nothing to save."), plat::mtWarning, plat::mbOK);
    return true;
}

bool AskSaveUnderDifferentName()
{
    return plat::MessageDlg(QStringLiteral("Error saving file!\r\n\r\nA file of that name may be open in another program, "
                                           "or its read only file attribute set.\r\n\r\nSave under a different name?"),
                            plat::mtError, plat::mbYesNo)
        == plat::mrYes;
}

}  // namespace filecmd
