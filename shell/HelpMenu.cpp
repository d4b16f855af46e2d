/*
 * Builds the Help drop-down from the HelpRows table, in the same way as the other menus. Each
 * row's handler forwards to the matching main window command, and every item carries the busy
 * guard. After the rows are added, the About caption is rewritten with the current edition's
 * product name. The menu then attaches to the menu bar's help button when the main window and that
 * button exist.
 */
#include "shell/HelpMenu.h"

#include "shell/Edition.h"
#include "shell/MainWindow.h"

TCoolHelpPopup* CoolHelpPopup = nullptr;

namespace {

using THelpRow = TCoolItem<TCoolHelpPopup>;
using THelpMenu = TCoolHelpPopup;

const THelpRow HelpRows[] = {
    {&THelpMenu::HelpFileItem, "HelpFileItem", "&Help (F1)", NoShortcut, ciBusyGuard,
     [](THelpMenu&, QAction* Item) { MainForm->HelpFileItemClick(Item); }},
    {&THelpMenu::h1, "h1", "&Quorvel Home Page", NoShortcut, ciBusyGuard | ciSeparatorAfter,
     [](THelpMenu&, QAction* Item) { MainForm->h1Click(Item); }},
    {&THelpMenu::ConfigWizardItem, "ConfigWizardItem", "Configuration Wizard", NoShortcut, ciBusyGuard,
     [](THelpMenu&, QAction* Item) { MainForm->ConfigWizardItemClick(Item); }},
    {&THelpMenu::TipItem, "TipItem", "&Tips", NoShortcut, ciBusyGuard | ciSeparatorAfter,
     [](THelpMenu&, QAction* Item) { MainForm->TipItemClick(Item); }},
    {&THelpMenu::HelpAboutItem, "HelpAboutItem", "&About...", NoShortcut, ciBusyGuard,
     [](THelpMenu&, QAction* Item) { MainForm->HelpAboutItemClick(Item); }},
};

}  // namespace

TCoolHelpPopup::TCoolHelpPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolHelpPopup"))
{
    AddItems<THelpMenu>(*this, HelpRows);
    // HelpAboutItem is only set by AddItems above, so this line must follow it.
    HelpAboutItem->setText(QStringLiteral("&About %1...").arg(CurrentEdition().Product()));
    if (MainForm != nullptr && MainForm->CoolMainHelp != nullptr)
        MainForm->CoolMainHelp->setMenu(this);
}
