#include "shell/ProgramBody.h"

#include "platform/messages/ApplicationException.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/WidgetMessageHandler.h"
#include "sampler/ui/GeneralProfileForm.h"
#include "sampler/ui/SMIDIrec.h"
#include "sampler/ui/Unit6.h"
#include "sampler/ui/backscsi.h"
#include "sampler/ui/transferform.h"
#include "shell/EasyOpenDialog.h"
#include "shell/Edition.h"
#include "shell/StartForm.h"
#include "shell/ccursor.h"
#include "shell/savedform.h"
#include "shell/skinunit.h"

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

}  // namespace

bool CreateApplicationForms(const QStringList& Arguments)
{
    const TEdition& Edition = CurrentEdition();
    if (Edition.CursorModuleFirst)
        CreateForm(DataModule1)->DataModule1Create();

    CreateForm(MainForm);
    MainForm->ProgramArguments = Arguments;
    MainForm->FormCreate();
    if (MainForm->CreationFailed) {
        DestroyApplicationForms();
        return false;
    }

    if (!Edition.CursorModuleFirst)
        CreateForm(DataModule1)->DataModule1Create();
    CreateForm(BatchTrans);
    CreateForm(SMDIForm);
    CreateForm(DataModule3);
    CreateForm(Form6);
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
    Application.processEvents();
    MainForm->show();
    const int Status = Application.exec();
    DestroyApplicationForms();
    return Status;
}
