// Edit Externally: the document written to a ".wav" copy in the temporary folder and handed to the
// wave editor chosen in Preferences ("EditLoc"). The change watch offers the copy for reloading when
// the editor changed it. Main thread; the copy is written by tsaveas.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "engine/SaveAsSaver.h"
#include "platform/files/Files.h"
#include "platform/messages/MessageService.h"
#include "shell/FileCommandSupport.h"
#include "shell/OutsidePrograms.h"
#include "shell/WaveFileProbe.h"

#include <QFile>

using namespace filecmd;

namespace {

void ShowCopyFailed()
{
    plat::MessageDlg(QStringLiteral("An error occurred whilst saving the temporary file for editing."),
                     plat::mtError, plat::mbCancel);
}

// Completion of the copy's save: the window back to idle, then the editor started on the copy. Source
// is the document the copy was made from.
void EditorCopyDone(tsaveas* Thread, const QString& Source)
{
    TMainForm& Window = *MainForm;
    ReleaseProgress();
    Window.UnlockUI();
    FileReadOnly = false;
    SetItemEnabled(QStringLiteral("Saveitem"), true);
    SetItemEnabled(QStringLiteral("RevertItem"), true);
    Window.ShowFormatInStatus();
    if (Thread->SaveFailed()) {
        WriteFailed = false;
        ShowCopyFailed();
        return;
    }
    const QString Copy = Thread->WrittenNames().value(0, Thread->FileName);
    Window.ExternalEditFileName = Copy;
    Window.ExternalEditSource = Source;
    Window.ExternalEditFileDate = plat::FileDate(Copy);
    if (!StartOutsideProgram(WaveEditorPath, {Copy}))
        plat::MessageDlg(
            QStringLiteral("Error opening sample editor -\r\n\r\nCheck sample editor location is correct in options"),
            plat::mtError, plat::mbOK);
}

}  // namespace

void TMainForm::Editexternally1Click(QObject*)
{
    if (WindowBusy() || !FileLoaded)
        return;
    if (WaveEditorPath.isEmpty()) {
        plat::MessageDlg(QStringLiteral("No wave editor specified!"), plat::mtError, plat::mbOK);
        return;
    }
    // Checked before a name is reserved, so that a refusal leaves no file behind.
    if (plat::DiskFreeSpace(TempFolder) < SampleDataLength) {
        plat::MessageDlg(QStringLiteral("Insufficent free space!\r\n\r\nCheck your temporary file drive."),
                         plat::mtError, plat::mbOK);
        return;
    }
    // The reserved "CVT....tmp" file keeps the copy's number from being handed out again while the copy
    // exists; both go at close.
    const QString Reserved = plat::GetTempFileName(TempFolder, QStringLiteral("CVT"));
    if (Reserved.isEmpty()) {
        ShowCopyFailed();
        return;
    }
    const QString Copy = Reserved.left(Reserved.size() - 4) + QStringLiteral(".wav");
    ExternalEditFiles << Reserved << Copy;

    auto* Thread = new tsaveas(Copy);
    Thread->SaveExtension = QStringLiteral(".wav");
    LockUI();
    StopPlayback();
    EndPointSmoothing = 0;
    SetStatusText(1, QStringLiteral("Saving..."));
    ShowProgress(ProgressOperation::Saving);
    StartWorker<tsaveas>(Thread, [Source = DocumentName](tsaveas* Done) { EditorCopyDone(Done, Source); });
}

void TMainForm::DeleteExternalEditFiles()
{
    for (const QString& Name : std::as_const(ExternalEditFiles))
        QFile::remove(Name);
    ExternalEditFiles.clear();
    ExternalEditFileName.clear();
    ExternalEditSource.clear();
}
