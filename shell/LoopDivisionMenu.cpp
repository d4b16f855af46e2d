/*
 * Builds the Cut Loop To popup from a table of three actions and, when the Process menu's entry
 * exists, hangs the popup under that entry. Choosing any row calls the main window's single
 * handler with the chosen action.
 */
#include "shell/LoopDivisionMenu.h"

#include "shell/ProcessMenu.h"
#include "shell/MainWindow.h"

TCoolCutPopup* CoolCutPopup = nullptr;

namespace {

using TLoopDivisionRow = TCoolItem<TCoolCutPopup>;
using TLoopDivisionMenu = TCoolCutPopup;

void CutLoopTo(TLoopDivisionMenu&, QAction* Item)
{
    MainForm->N8ths1Click(Item);
}

// The rows carry tags 0 to 2 but all route through CutLoopTo to N8ths1Click, so that handler must
// tell them apart by the action it is given.
const TLoopDivisionRow LoopDivisionRows[] = {
    {&TLoopDivisionMenu::N8ths1, "N8ths1", "8ths", NoShortcut, ciBusyGuard, CutLoopTo, 0},
    {&TLoopDivisionMenu::N16ths1, "N16ths1", "16ths", NoShortcut, ciBusyGuard, CutLoopTo, 1},
    {&TLoopDivisionMenu::N32nds1, "N32nds1", "32nds", NoShortcut, ciBusyGuard, CutLoopTo, 2},
};

}  // namespace

TCoolCutPopup::TCoolCutPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolCutPopup"))
{
    AddItems<TLoopDivisionMenu>(*this, LoopDivisionRows);
    if (CoolProcessPopup != nullptr && CoolProcessPopup->Cuttosixteenths1 != nullptr)
        CoolProcessPopup->Cuttosixteenths1->setMenu(this);
}
