/*
 * Builds the View menu from a row table: five check rows for the toolbars and bars, two channel
 * rows that start disabled (Ctrl+1, Ctrl+2), the control panel row and the Units submenu row.
 * Clicks go to the main window's handlers, except View Toolbar, which calls ViewPopClick. Before
 * each showing, the marks are read again from the toolbars' visibility and the main window's bar
 * flags. The constructor hangs the menu on the main window's View button and attaches the Units
 * menu when that menu already exists.
 */
#include "shell/ViewMenu.h"

#include "shell/MainWindow.h"
#include "shell/UnitsMenu.h"

#include <QToolBar>

TCoolViewPopup* CoolViewPopup = nullptr;

namespace {

using TViewRow = TCoolItem<TCoolViewPopup>;
using TViewMenu = TCoolViewPopup;
// Flags shared by the check rows; the channel, separator and submenu rows add to these or replace
// them.
constexpr quint16 On = ciChecked | ciBusyGuard;

const TViewRow ViewRows[] = {
    {&TViewMenu::ViewFTItem, "ViewFTItem", "&File Toolbar", NoShortcut, On,
     [](TViewMenu&, QAction* Item) { MainForm->ViewFTItemClick(Item); }},
    {&TViewMenu::ViewETItem, "ViewETItem", "&Edit Toolbar", NoShortcut, On,
     [](TViewMenu&, QAction* Item) { MainForm->ViewETItemClick(Item); }},
    {&TViewMenu::ViewVTItem, "ViewVTItem", "&View Toolbar", NoShortcut, On,
     [](TViewMenu&, QAction*) { MainForm->ViewPopClick(); }},
    {&TViewMenu::SelectionBar1, "SelectionBar1", "Selection Bar", NoShortcut, On,
     [](TViewMenu&, QAction* Item) { MainForm->SelectionBar1Click(Item); }},
    {&TViewMenu::Regionbar1, "Regionbar1", "Region Bar", NoShortcut, On | ciSeparatorAfter,
     [](TViewMenu&, QAction* Item) { MainForm->Regionbar1Click(Item); }},
    {&TViewMenu::LeftChannel, "LeftChannel", "&Left Channel", Qt::CTRL | Qt::Key_1, On | ciDisabled,
     [](TViewMenu&, QAction* Item) { MainForm->LeftChannelClick(Item); }},
    {&TViewMenu::RightChannel, "RightChannel", "Right Channel", Qt::CTRL | Qt::Key_2,
     On | ciDisabled | ciSeparatorAfter,
     [](TViewMenu&, QAction* Item) { MainForm->RightChannelClick(Item); }},
    {&TViewMenu::ControlPanel1, "ControlPanel1", "Soun&dcard Control Panel...", NoShortcut,
     ciBusyGuard | ciSeparatorAfter,
     [](TViewMenu&, QAction* Item) { MainForm->ControlPanel1Click(Item); }},
    {&TViewMenu::UnitsItem, "UnitsItem", "Units", NoShortcut, ciSubmenu, nullptr},
};

}  // namespace

TCoolViewPopup::TCoolViewPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolViewPopup"))
{
    AddItems<TViewMenu>(*this, ViewRows);
    // The toolbar marks follow the toolbars (a restored layout may have hidden some); the bar marks
    // follow the settings that keep them.
    connect(this, &QMenu::aboutToShow, this, [this] {
        ViewFTItem->setChecked(!MainForm->FileToolbar->isHidden());
        ViewETItem->setChecked(!MainForm->EditToolbar->isHidden());
        ViewVTItem->setChecked(!MainForm->ViewToolbar->isHidden());
        SelectionBar1->setChecked(MainForm->SelectionBarChecked);
        Regionbar1->setChecked(MainForm->RegionBarChecked);
    });
    if (MainForm != nullptr && MainForm->CoolMainView != nullptr)
        MainForm->CoolMainView->setMenu(this);
    // When the Units menu is built later, its constructor makes this link instead, so either order
    // of construction works.
    if (CoolUnitsPopup != nullptr)
        UnitsItem->setMenu(CoolUnitsPopup);
}
