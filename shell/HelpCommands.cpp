// The application's help handler and the Help menu's commands: help by topic and by context number,
// the maker's home page and the about box. Main thread.

#include "shell/MainWindow.h"

#include "platform/messages/MessageService.h"
#include "shell/ApplicationHelp.h"
#include "shell/EditMenu.h"
#include "shell/FileMenu.h"
#include "shell/HelpMenu.h"
#include "shell/LoopDivisionMenu.h"
#include "shell/ProcessMenu.h"
#include "shell/HostDialogRunner.h"
#include "shell/HtmlHelp.h"
#include "shell/OstrelAboutBox.h"
#include "shell/OutsidePrograms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString HomePageAddress = QStringLiteral("https://www.quorvel.example/");

// The main window's own context, asked for by F1 anywhere on it that carries none of its own.
constexpr qint32 MainWindowHelpContext = 34;
constexpr qint32 TipsHelpContext = 41;

void SetHelpContext(QWidget* Control, qint32 Context)
{
    if (Control != nullptr)
        Control->setProperty(HelpContextProperty, Context);
}

// The help is reachable only through the desktop's opener: a file that is not there is reported.
bool HelpFileThere(const QString& HelpFile)
{
    if (QFileInfo::exists(HelpFile))
        return true;
    plat::MessageDlg(QStringLiteral("Unable to open help;\r\n\r\nThe help file ") + HelpFile
                         + QStringLiteral(" was not found."),
                     plat::mtError, plat::mbOK);
    return false;
}

}  // namespace

void TMainForm::InstallHelpHandler()
{
    SetApplicationHelpHandler([Window = QPointer<TMainForm>(this)](quint16 Command, qintptr Data, bool& CallHelp) {
        return Window != nullptr && Window->DoHelp(Command, Data, CallHelp);
    });
    setProperty(HelpContextProperty, MainWindowHelpContext);
    SetHelpContext(CoolFilePopup, 32);
    SetHelpContext(CoolEditOstrelPopup, 33);
    SetHelpContext(CoolProcessPopup, 35);
    SetHelpContext(CoolCutPopup, 35);
    SetHelpContext(CoolHelpPopup, 18);
}

bool TMainForm::DoHelp(quint16 Command, qintptr Data, bool& CallHelp)
{
    if (MainFormClosing || QCoreApplication::closingDown())
        return false;
    CallHelp = false;
    if (!HelpFileThere(HelpFile))
        return true;
    if (Command == HELP_CONTEXT)
        ShowHelpContext(HelpFile, quint16(Data));
    else
        ShowHelpTopic(HelpFile);
    return true;
}

void TMainForm::HelpFileItemClick(QObject*)
{
    ApplicationHelpCommand(HELP_CONTENTS, 0);
}

void TMainForm::TipItemClick(QObject*)
{
    ApplicationHelpContext(TipsHelpContext);
}

void TMainForm::h1Click(QObject*)
{
    if (!OpenWithDesktop(QUrl(HomePageAddress)))
        plat::MessageDlg(QStringLiteral("Error opening homepage\r\nCheck browser is installed, and go to\r\n") +
                             HomePageAddress,
                         plat::mtError, plat::mbOK);
}

void TMainForm::HelpAboutItemClick(QObject*)
{
    TOstrelAboutForm Box(this);
    RunHostDialog(Box);
}
