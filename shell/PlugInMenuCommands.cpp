// The plug-in columns of the main window's menu bar: built on the first showing, the VST column again
// when the VST folder changes; the menu window's alignment in the menu-bar toolbar. Main thread only.

#include "shell/MainWindow.h"

#include "effects/VSTLibrary.h"
#include "effects/ui/PlugInMenus.h"
#include "platform/files/Files.h"
#include "platform/threads/MainThread.h"
#include "shell/Edition.h"

#include <QMenuBar>
#include <QSizePolicy>

void TMainForm::AddPlugInMenus()
{
    Q_ASSERT(plat::IsMainThread());
    if (PlugInMenus == nullptr)
        return;
    if (DXLib != nullptr)
        PlugInMenus->AddDXPlugsToMenus(*DXLib, plat::UserDataFolder());
    PlugInMenus->FirstVSTColumn = quint8(PlugInMenus->PlugInColumnCount + 1);
    if (CurrentEdition().VSTPlugins)
        AddVSTPlugsToMenus();
}

void TMainForm::AddVSTPlugsToMenus()
{
    Q_ASSERT(plat::IsMainThread());
    if (PlugInMenus != nullptr)
        PlugInMenus->AddVSTPlugsToMenus(VSTPath, TVSTLib::LibraryPath(), FileLoaded);
}

void TMainForm::MenuBarDockChangingEx(Qt::ToolBarArea Area)
{
    const bool Side = Area == Qt::LeftToolBarArea || Area == Qt::RightToolBarArea;
    // A menu bar's own policy lets it grow but never shrink below the width of all its menus, and the
    // toolbar and the window take that as their least width: with many plug-in columns, wider than
    // the screen. One that may shrink keeps to the width it is given and shows the menus that do not
    // fit under its extension button.
    CoolWindowMain1->setSizePolicy(QSizePolicy::Preferred, Side ? QSizePolicy::Expanding : QSizePolicy::Preferred);
}
