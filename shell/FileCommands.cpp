// Document file commands of the File menu: the save question, Open, Revert, Close, dropped files and
// the command-line file. Main thread.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "platform/files/Files.h"
#include "platform/messages/MessageService.h"
#include "shell/OpenDialogHost.h"
#include "shell/FileCommandSupport.h"
#include "shell/Edition.h"
#include "shell/FileMenu.h"

#include <QCursor>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

using namespace filecmd;

namespace {

// Longest dropped name taken, as the drop message carried it.
constexpr int MaxDroppedName = 260;

// Hands the files dropped on the main window to WMDropFiles.
class TDropTarget : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched != MainForm)
            return false;
        if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
            auto* Drag = static_cast<QDropEvent*>(Event);
            if (Drag->mimeData()->hasUrls())
                Drag->acceptProposedAction();
            return true;
        }
        if (Event->type() == QEvent::Drop) {
            auto* Drop = static_cast<QDropEvent*>(Event);
            QStringList Names;
            for (const QUrl& Url : Drop->mimeData()->urls())
                if (Url.isLocalFile())
                    Names << Url.toLocalFile();
            Drop->acceptProposedAction();
            MainForm->WMDropFiles(Names);
            return true;
        }
        return false;
    }
};

// Loads Name when it exists and the probe accepts it; the Open dialog then starts in its folder.
void LoadCheckedFile(const QString& Name)
{
    if (!OpenableFile(Name, UnrecognisedTypeText))
        return;
    MainForm->LoadFile(Name);
    OdForm->SetInitialDir(QFileInfo(Name).absolutePath());
}

}  // namespace

// ---- the save question --------------------------------------------------------------------------------

void TMainForm::QuerySaveThen(QObject* Sender, TNotifyEvent Continuation)
{
    // A command that would replace the document waits for the running operation.
    if (WindowBusy())
        return;
    SaveContinuation = std::move(Continuation);
    SaveContinuationSender = Sender;
    if (FileLoaded && CaptionModified() && PromptSave) {
        const plat::TModalResult Answer =
            plat::ShowMessageBox(QStringLiteral("Save changes to ") + DocumentName + QStringLiteral("?"),
                                 QStringLiteral("Current File Not Saved"), plat::mtConfirmation, plat::mbYesNoCancel);
        if (Answer == plat::mrYes)
            SaveBeforeContinuation();
        // Yes runs the continuation from the save's completion; Cancel runs nothing.
        if (Answer != plat::mrNo)
            return;
    }
    RunSaveContinuation();
}

void TMainForm::RunSaveContinuation()
{
    const TNotifyEvent Continuation = std::move(SaveContinuation);
    SaveContinuation = nullptr;
    if (Continuation)
        Continuation(SaveContinuationSender);
}

bool TMainForm::HasFile() const
{
    return !DocumentName.isEmpty();
}

bool TMainForm::HostProgramMode() const
{
    return ProgramArguments.size() >= 2 && ProgramArguments[1].toLower() == QLatin1String("pelmor");
}

// ---- the File menu ------------------------------------------------------------------------------------

void TMainForm::UpdateFileMenu()
{
    const bool Named = HasFile();
    for (const char* Item : {"FileCloseItem", "OpenPoint", "SavePoint"})
        SetItemEnabled(QLatin1String(Item), Named);
}

void TMainForm::CoolMainFileClick(QObject*)
{
    UpdateFileMenu();
    if (CoolFilePopup == nullptr)
        return;
    if (CoolFilePopup->isVisible()) {
        CoolFilePopup->hide();
        return;
    }
    QPoint Below = QCursor::pos();
    if (CoolWindowMain1 != nullptr && CoolMainFile != nullptr)
        Below = CoolWindowMain1->mapToGlobal(CoolWindowMain1->actionGeometry(CoolMainFile).bottomLeft());
    CoolFilePopup->popup(Below);
}

void TMainForm::OpenFile(QObject*)
{
    if (WindowBusy())
        return;
    OdForm->clearmrd();
    for (int N = 0; N < RecentFolderCount && !RecentDirList[std::size_t(N)].isEmpty(); ++N)
        OdForm->addmrditem(N, RecentDirList[std::size_t(N)]);

    if (OdForm->Execute()) {
        TRecentFolders Folders;
        OdForm->GetRecentDirs(Folders);
        std::copy(Folders.begin(), Folders.end(), RecentDirList.begin());
        LoadCheckedFile(OdForm->FileName);
    }
    OdForm->FileName.clear();
}

void TMainForm::RevertItemClick(QObject*)
{
    if (WindowBusy())
        return;
    if (plat::MessageDlg(QStringLiteral("Are you sure you wish to revert to the original sample?"), plat::mtWarning,
                         plat::mbYesNo)
        == plat::mrYes)
        LoadCheckedFile(DocumentName);
    OdForm->FileName = QStringLiteral("*.wav");
}

void TMainForm::CloseFile(QObject*)
{
    if (!HasFile())
        return;
    CloseDocument();
}

void TMainForm::FileExitItemClick(QObject*)
{
    close();
}

// ---- dropped files and the command line ---------------------------------------------------------------

void TMainForm::AcceptDroppedFiles()
{
    setAcceptDrops(true);
    const QString Name = QStringLiteral("FileDropTarget");
    if (findChild<QObject*>(Name, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    auto* Target = new TDropTarget(this);
    Target->setObjectName(Name);
    installEventFilter(Target);
}

void TMainForm::WMDropFiles(const QStringList& Names)
{
    if (Names.isEmpty() || WindowBusy())
        return;
    const QString Name = Names.first().left(MaxDroppedName);
    QuerySaveThen(this, [Name](QObject*) { LoadCheckedFile(Name); });
}

void TMainForm::OpenCommandLineFile()
{
    // The first start that runs the configuration wizard is the wizard's; an edition without the wizard
    // at start opens the file at once.
    if ((WizardOnStartup && CurrentEdition().WizardAtStart) || ProgramArguments.isEmpty())
        return;
    const QString Name = ProgramArguments.first();
    if (!plat::FileExists(Name)) {
        plat::MessageDlg(QStringLiteral("Error opening file - check path!"), plat::mtWarning, plat::mbOK);
        return;
    }
    if (OpenableFile(Name, UnrecognisedTypeText))
        LoadFile(Name);
}
