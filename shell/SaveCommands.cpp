// Saving the whole document: Save, Save As, the save before a pending command and their completions
// with the retry under another name after a failed write. Main thread; the writing runs in tmainsave
// and tsaveas.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/DocumentSaver.h"
#include "engine/ProgressState.h"
#include "engine/SaveAsSaver.h"
#include "shell/FileCommandSupport.h"
#include "shell/WaveFileProbe.h"
#include "shell/SaveDialogHost.h"

#include <QFileInfo>

using namespace filecmd;

namespace {

// Where a whole-document save was started from: File > Save or Save As, or the save question (whose
// completion always shows the plain caption and then runs the pending continuation).
enum class TSaveOrigin { Command, Question };

void StartSaveAs(const QString& Name, TSaveOrigin Origin);

void BeginDocumentSave()
{
    MainForm->LockUI();
    MainForm->StopPlayback();
    EndPointSmoothing = 0;
    MainForm->SetStatusText(1, QStringLiteral("Saving..."));
    ShowProgress(ProgressOperation::Saving);
}

// The retry after a failed write: the dialog offers the document's name without its extension; a
// cancelled dialog drops the pending continuation.
void SaveUnderAnotherName(TSaveOrigin Origin)
{
    SaveForm->SaveDialog->FileName = SaveNamePreset(MainForm->DocumentName);
    if (RunWaveSaveDialog())
        StartSaveAs(SaveForm->SaveDialog->FileName, Origin);
    else
        MainForm->SaveContinuation = nullptr;
}

// After a failed write: the failure is taken in and the user asked whether to save under another name;
// No drops the pending continuation.
bool OfferRetry()
{
    WriteFailed = false;
    if (AskSaveUnderDifferentName())
        return true;
    MainForm->SaveContinuation = nullptr;
    return false;
}

bool CaptionFollowsHost(TSaveOrigin Origin)
{
    return Origin == TSaveOrigin::Command && MainForm->HostProgramMode();
}

// The file now holds what the window shows: the caption loses its "*", and the state before the last
// edit, which an undo brings back, no longer matches the file.
void MarkSaved(TMainForm& Window, const QString& Caption)
{
    Window.setWindowTitle(Caption);
    WasUnmodified = false;
}

// Completion of Save and of the save before a pending command.
void DocumentSaveDone(TSaveThread* Thread, TSaveOrigin Origin)
{
    TMainForm& Window = *MainForm;
    ReleaseProgress();
    Window.ShowFormatInStatus();
    SaveForm->SaveDialog->FileName = QStringLiteral("*.wav");
    Window.UnlockUI();
    if (!Thread->SaveFailed()) {
        Window.DocumentHasOwnFile = true;
        MarkSaved(Window, DocumentCaption(Window.DocumentName, false, CaptionFollowsHost(Origin)));
        if (Origin == TSaveOrigin::Question)
            Window.RunSaveContinuation();
        return;
    }
    if (!OfferRetry())
        return;
    if (Origin == TSaveOrigin::Command)
        Window.SaveAsitemClick();
    else
        SaveUnderAnotherName(Origin);
}

void StartDocumentSave(const QString& Name, TSaveOrigin Origin)
{
    BeginDocumentSave();
    auto* Thread = new tmainsave(Name);
    Thread->SaveExtension = QStringLiteral(".wav");
    StartWorker<tmainsave>(Thread, [Origin](tmainsave* Done) { DocumentSaveDone(Done, Origin); });
}

// Completion of Save As and of the retry after the save question failed.
void SaveAsDone(tsaveas* Thread, TSaveOrigin Origin)
{
    TMainForm& Window = *MainForm;
    ReleaseProgress();
    Window.UnlockUI();
    Window.ShowFormatInStatus();
    const QString Written = Thread->WrittenNames().value(0, Thread->FileName);
    SaveForm->SaveDialog->SetInitialDir(QFileInfo(Written).absolutePath());
    // A failed write leaves Save and Revert as they were: a document without a file of its own still
    // has none.
    if (Thread->SaveFailed()) {
        if (OfferRetry())
            SaveUnderAnotherName(Origin);
        return;
    }
    FileReadOnly = false;
    SetItemEnabled(QStringLiteral("Saveitem"), true);
    SetItemEnabled(QStringLiteral("RevertItem"), true);
    Window.AddToRecentFiles(Written);
    Window.DocumentName = Written;
    Window.DocumentHasOwnFile = true;
    MarkSaved(Window, DocumentCaption(Written, false, CaptionFollowsHost(Origin)));
    SaveForm->SaveDialog->FileName = QStringLiteral("*.wav");
    if (Origin == TSaveOrigin::Question)
        Window.RunSaveContinuation();
}

void StartSaveAs(const QString& Name, TSaveOrigin Origin)
{
    auto* Thread = new tsaveas(Name);
    Thread->SaveExtension = ExtensionOf(Name);
    BeginDocumentSave();
    if (Origin == TSaveOrigin::Command)
        MainForm->AddToRecentFiles(Name);
    StartWorker<tsaveas>(Thread, [Origin](tsaveas* Done) { SaveAsDone(Done, Origin); });
}

}  // namespace

void TMainForm::SaveBeforeContinuation()
{
    if (RefuseEmptySound()) {
        SaveContinuation = nullptr;
        return;
    }
    QString Name = DocumentName;
    if (DocumentHasOwnFile && ItemEnabled(QStringLiteral("Saveitem"))) {
        SaveForm->SaveDialog->SetInitialDir(QFileInfo(DocumentName).absolutePath());
        SaveForm->SaveDialog->FileName = FileNameOnly(DocumentName);
    } else {
        SaveForm->SaveDialog->FileName = QStringLiteral("Untitled.wav");
        if (!RunWaveSaveDialog()) {
            SaveContinuation = nullptr;
            return;
        }
        Name = SaveForm->SaveDialog->FileName;
        DocumentName = Name;
    }
    StartDocumentSave(Name, TSaveOrigin::Question);
}

void TMainForm::SaveitemClick(QObject* Sender)
{
    if (WindowBusy() || !HasFile() || RefuseEmptySound())
        return;
    // A document with no file of its own (made in memory) or a read-only one is saved under a name
    // the user chooses.
    if (!DocumentHasOwnFile || !ItemEnabled(QStringLiteral("Saveitem"))) {
        SaveAsitemClick(Sender);
        return;
    }
    StartDocumentSave(DocumentName, TSaveOrigin::Command);
}

void TMainForm::SaveAsitemClick(QObject*)
{
    if (WindowBusy() || RefuseEmptySound())
        return;
    SaveForm->SaveDialog->FileName = SaveNamePreset(DocumentName);
    if (RunWaveSaveDialog())
        StartSaveAs(SaveForm->SaveDialog->FileName, TSaveOrigin::Command);
}
