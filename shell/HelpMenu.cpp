#include "shell/HelpMenu.h"

#include "shell/Edition.h"
#include "shell/MainWindow.h"

TCoolHelpPopup* CoolHelpPopup = nullptr;

namespace {

using TRow = TCoolItem<TCoolHelpPopup>;
using P = TCoolHelpPopup;

const TRow Rows[] = {
    {&P::HelpFileItem, "HelpFileItem", "&Help (F1)", NoShortcut, ciBusyGuard,
     [](P&, QAction* Item) { MainForm->HelpFileItemClick(Item); }},
    {&P::h1, "h1", "&Quorvel Home Page", NoShortcut, ciBusyGuard | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->h1Click(Item); }},
    {&P::ConfigWizardItem, "ConfigWizardItem", "Configuration Wizard", NoShortcut, ciBusyGuard,
     [](P&, QAction* Item) { MainForm->ConfigWizardItemClick(Item); }},
    {&P::TipItem, "TipItem", "&Tips", NoShortcut, ciBusyGuard | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->TipItemClick(Item); }},
    {&P::HelpAboutItem, "HelpAboutItem", "&About...", NoShortcut, ciBusyGuard,
     [](P&, QAction* Item) { MainForm->HelpAboutItemClick(Item); }},
};

}  // namespace

TCoolHelpPopup::TCoolHelpPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolHelpPopup"))
{
    AddItems<P>(*this, Rows);
    HelpAboutItem->setText(QStringLiteral("&About %1...").arg(CurrentEdition().Product()));
    if (MainForm != nullptr && MainForm->CoolMainHelp != nullptr)
        MainForm->CoolMainHelp->setMenu(this);
}
