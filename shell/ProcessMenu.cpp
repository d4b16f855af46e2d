/*
 * Builds the Process popup from a table of rows. Each row gives the QAction member to fill, its
 * object name, caption, shortcut, flags and a handler that passes the triggered action on to the
 * main form. The constructor adds every row. It then attaches the popup to the main window's
 * CoolMainProcess when both exist, and hangs an already existing Cut Loop To popup under
 * Cuttosixteenths1.
 */
#include "shell/ProcessMenu.h"

#include "shell/LoopDivisionMenu.h"
#include "shell/MainWindow.h"

TCoolProcessPopup* CoolProcessPopup = nullptr;

namespace {

using TProcessRow = TCoolItem<TCoolProcessPopup>;
using TProcessMenu = TCoolProcessPopup;

// Randomise1 and Randomise2 both forward to Randomise1Click, and only the QAction passed differs.
// Cuttosixteenths1 has no handler: it starts disabled and only carries the submenu. Smooth1 starts
// checked.
const TProcessRow ProcessRows[] = {
    {&TProcessMenu::Adjustsamplerate1, "Adjustsamplerate1", "&Adjust Sample Rate", NoShortcut, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->Adjustsamplerate1Click(Item); }},
    {&TProcessMenu::Convert1, "Convert1", "&Convert Channels", NoShortcut, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->Convert1Click(Item); }},
    {&TProcessMenu::Cuttosixteenths1, "Cuttosixteenths1", "&Cut Loop To", NoShortcut, ciDisabled | ciSubmenu, nullptr},
    {&TProcessMenu::Invert1, "Invert1", "&Invert", NoShortcut, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->Invert1Click(Item); }},
    {&TProcessMenu::Normalise1, "Normalise1", "&Normalise", NoShortcut, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->Normalise1Click(Item); }},
    {&TProcessMenu::Bitreduction1, "Bitreduction1", "&Quantise", NoShortcut, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->Bitreduction1Click(Item); }},
    {&TProcessMenu::ReverseItem, "ReverseItem", "Reverse", NoShortcut, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->ReverseSelectionClick(Item); }},
    {&TProcessMenu::SilenceItem, "SilenceItem", "Silence", NoShortcut, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->SilenceSelectionClick(Item); }},
    {&TProcessMenu::StripSilence1, "StripSilence1", "Strip Silence...", NoShortcut, ciOff | ciSeparatorAfter,
     [](TProcessMenu&, QAction* Item) { MainForm->StripSilence1Click(Item); }},
    {&TProcessMenu::Randomise1, "Randomise1", "R&andomise", NoShortcut, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->Randomise1Click(Item); }},
    {&TProcessMenu::Randomise2, "Randomise2", "Ran&domise and keep points", Qt::CTRL | Qt::Key_N, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->Randomise1Click(Item); }},
    {&TProcessMenu::Recut1, "Recut1", "&Re-cut", Qt::CTRL | Qt::Key_R, ciOff,
     [](TProcessMenu&, QAction* Item) { MainForm->Recut1Click(Item); }},
    {&TProcessMenu::Smooth1, "Smooth1", "Smooth", NoShortcut, ciChecked | ciBusyGuard,
     [](TProcessMenu&, QAction* Item) { MainForm->Smooth1Click(Item); }},
};

}  // namespace

TCoolProcessPopup::TCoolProcessPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolProcessPopup"))
{
    // Must run first: it fills the member pointers, and Cuttosixteenths1 is dereferenced below.
    AddItems<TProcessMenu>(*this, ProcessRows);
    // Without a main form or its CoolMainProcess, the popup stays unattached and nothing opens it
    // from there.
    if (MainForm != nullptr && MainForm->CoolMainProcess != nullptr)
        MainForm->CoolMainProcess->setMenu(this);
    // When the cut popup does not exist yet, Cut Loop To is left with no submenu.
    if (CoolCutPopup != nullptr)
        Cuttosixteenths1->setMenu(CoolCutPopup);
}
