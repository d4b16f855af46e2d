#include "shell/ProgramBody.h"

#include "platform/messages/ApplicationException.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/TerminationSignals.h"
#include "platform/ui/WidgetMessageHandler.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SampleRequestDialog.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/BatchTransferDialog.h"
#include "shell/OpenDialogHost.h"
#include "shell/Edition.h"
#include "shell/MainWindow.h"
#include "shell/ToolCursors.h"
#include "shell/SaveDialogHost.h"
#include "shell/ImageListModule.h"

#include <QApplication>

#include <functional>
#include <vector>

namespace {

// An exception that leaves an event handler goes to the application's exception handler instead of
// ending the program.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* Receiver, QEvent* Event) override
    {
        try {
            return QApplication::notify(Receiver, Event);
        } catch (...) {
            plat::HandleApplicationException(plat::CurrentExceptionMessage());
            return false;
        }
    }
};

// Frees the forms, the last made first.
std::vector<std::function<void()>> FormReleasers;

// Makes one form through the application: the global refers to it before its creation handler runs.
template <class TForm>
TForm* CreateForm(TForm*& Global)
{
    Global = new TForm();
    FormReleasers.push_back([&Global] {
        delete Global;
        Global = nullptr;
    });
    return Global;
}

// Set once a signal asked the program to end; the process's exit status then.
int SignalExitStatus = 0;

// A request from outside to end (a kill, the end of the session, Ctrl+C): nobody is there to answer a
// question any more, so every later box takes the answer of a closed box and the close asks nothing;
// a running worker is asked to stop; every event loop ends, modal ones too, and the program body then
// closes the window as any close does, deleting the stores.
void EndOnSignal(int Signal)
{
    if (SignalExitStatus != 0)
        return;
    SignalExitStatus = 128 + Signal;
    plat::SetMessageHandler({});
    if (MainForm != nullptr) {
        MainForm->CancelRequested = true;
        MainForm->CloseConfirmed = true;
    }
    QCoreApplication::exit(SignalExitStatus);
}

}  // namespace

bool CreateApplicationForms(const QStringList& Arguments)
{
    const TEdition& Edition = CurrentEdition();
    if (Edition.CursorModuleFirst)
        CreateForm(ToolCursors)->ToolCursorsCreate();

    CreateForm(MainForm);
    MainForm->ProgramArguments = Arguments;
    MainForm->FormCreate();
    if (MainForm->CreationFailed) {
        DestroyApplicationForms();
        return false;
    }

    if (!Edition.CursorModuleFirst)
        CreateForm(ToolCursors)->ToolCursorsCreate();
    CreateForm(BatchTrans);
    CreateForm(SMDIForm);
    CreateForm(ImageListModule);
    CreateForm(KeymapSettingsDialog);
    CreateForm(SaveForm);
    CreateForm(GeneralProfileManagerForm);
    CreateForm(SReqForm);
    CreateForm(OdForm);
    return true;
}

void DestroyApplicationForms()
{
    while (!FormReleasers.empty()) {
        const std::function<void()> Release = std::move(FormReleasers.back());
        FormReleasers.pop_back();
        Release();
    }
}

int RunProgram(const TEdition& Edition, int& argc, char** argv)
{
    SetEdition(Edition);
    TApplication Application(argc, argv);
    Application.setApplicationName(Edition.Product());
    plat::InstallWidgetMessageHandler();

    if (!CreateApplicationForms(Application.arguments().mid(1)))
        return 1;
    // Closing the main window ends the program, whatever other window is open.
    QObject::connect(MainForm, &TMainForm::Closed, &Application, &QCoreApplication::quit, Qt::QueuedConnection);
    plat::HandleTerminationSignals(EndOnSignal);
    Application.processEvents();
    MainForm->show();
    // A signal handled in a modal loop of the first showing (a message box) already ended the loops.
    int Status = SignalExitStatus == 0 ? Application.exec() : 0;
    if (SignalExitStatus != 0) {
        // The close waits for a running worker's completion, which needs the event loop.
        if (!MainFormClosing) {
            QMetaObject::invokeMethod(MainForm, &QWidget::close, Qt::QueuedConnection);
            Application.exec();
        }
        Status = SignalExitStatus;
    }
    DestroyApplicationForms();
    return Status;
}
