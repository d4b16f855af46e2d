// The sound card's control panel ("CPLoc"), started from the toolbar and the View menu. Main thread.

#include "shell/MainWindow.h"

#include "platform/messages/MessageService.h"
#include "shell/OutsidePrograms.h"

void TMainForm::ControlPanel1Click(QObject*)
{
    if (ControlPanelPath.isEmpty()) {
        plat::MessageDlg(QStringLiteral("No control panel specified!"), plat::mtError, plat::mbOK);
        return;
    }
    if (!StartOutsideProgram(ControlPanelPath))
        plat::MessageDlg(QStringLiteral("Error opening control panel; check path in options"), plat::mtError,
                         plat::mbOK);
}
