// The change watch: when the application loses the focus it notes the dates of the document's file and
// of the editor copy and lets go of the wave output; when it gets the focus back it offers to reload
// whichever of the two changed meanwhile and takes the output again. Main thread.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/WaveDevice.h"
#include "platform/files/Files.h"
#include "platform/messages/MessageService.h"

#include <QGuiApplication>

namespace {

bool ProgramEnding()
{
    return MainFormClosing || QCoreApplication::closingDown();
}

// Clears the activation guard however the activation ends.
struct TGuardScope {
    bool& Guard;
    explicit TGuardScope(bool& Flag) : Guard(Flag) { Guard = true; }
    ~TGuardScope() { Guard = false; }
};

bool AskReload(const QString& Text)
{
    return plat::MessageDlg(Text, plat::mtWarning, plat::mbYesNo) == plat::mrYes;
}

}  // namespace

void TMainForm::InstallActivationHandlers()
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this, WasActive = QGuiApplication::applicationState() == Qt::ApplicationActive](
                Qt::ApplicationState State) mutable {
                const bool Active = State == Qt::ApplicationActive;
                if (Active == WasActive)
                    return;
                WasActive = Active;
                if (Active)
                    AppActivate();
                else
                    AppDeActivate();
            });
}

void TMainForm::AppDeActivate()
{
    if (!HasFile())
        return;
    DocumentFileDate = plat::FileDate(DocumentName);
    ExternalEditFileDate = plat::FileDate(ExternalEditFileName);
    OutputWasOpen = ChangeWatchOutput != nullptr && ChangeWatchOutput->OutputOpen;
    if (OutputWasOpen) {
        StopPlayback();
        ChangeWatchOutput->CloseOutput();
    }
    if (SuperTimer1 != nullptr) {
        SuperTimer1->SetEnabled(false);
        SuperTimer1->SetInterval(5);
    }
}

void TMainForm::AppActivate()
{
    if (ProgramEnding() || ActivationGuard)
        return;
    const TGuardScope Guard(ActivationGuard);
    const bool OutputOpen = ChangeWatchOutput != nullptr && ChangeWatchOutput->OutputOpen;
    // The watch does not depend on the output having been open: without a sound card it never is.
    if (!FileLoaded || OutputOpen || ProgressForm != nullptr || IsBusy())
        return;

    const plat::TFileDate DocumentDate = plat::FileDate(DocumentName);
    const plat::TFileDate CopyDate = plat::FileDate(ExternalEditFileName);
    if (DocumentDate != DocumentFileDate) {
        DocumentFileDate = DocumentDate;
        if (AskReload(QStringLiteral("File has changed! Reload?")))
            LoadFile(DocumentName);
    } else if (!ExternalEditFileName.isEmpty() && ExternalEditSource == DocumentName &&
               CopyDate != ExternalEditFileDate) {
        ExternalEditFileDate = CopyDate;
        if (AskReload(QStringLiteral("File being edited externally has changed! Reload?"))) {
            ReloadSavedName = DocumentName;
            ReloadSavedOwnFile = DocumentHasOwnFile;
            ReloadFromEditor = true;
            LoadFile(ExternalEditFileName);
        }
    }

    if (OutputWasOpen && ChangeWatchOutput != nullptr) {
        ChangeWatchOutput->Channels = quint8(ChannelCount);
        ChangeWatchOutput->Bits = 16;
        ChangeWatchOutput->Rate = SampleRate;
        ChangeWatchOutput->OpenOutput();
    }
}
