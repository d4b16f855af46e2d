// The commands behind the plug-in menus' items. Main thread only.

#include "shell/MainWindow.h"

void TMainForm::HandlePlugInClick(QObject*)
{
}

void TMainForm::HandleVSTPlugInClick(QObject*)
{
}
