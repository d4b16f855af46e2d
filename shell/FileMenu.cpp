/*
 * Builds the File drop-down from the FileRows table, where each row binds a member QAction
 * pointer, an object name, a caption, a shortcut, flags and a click handler that forwards to the
 * main window. AddItems turns the rows into actions. The constructor then has the main window
 * refresh the menu before each showing, and attaches the menu to the menu bar's file button when
 * the main window and that button exist. It also hangs the Reopen popup under ReOpen1, but only if
 * that popup was built first.
 */
#include "shell/FileMenu.h"

#include "shell/ReopenMenu.h"
#include "shell/MainWindow.h"

TCoolFilePopup* CoolFilePopup = nullptr;

namespace {

using TFileRow = TCoolItem<TCoolFilePopup>;
using TFileMenu = TCoolFilePopup;

// Exit has no busy guard: a close waits for the running worker by itself.
const TFileRow FileRows[] = {
    {&TFileMenu::NewCoolItem, "NewCoolItem", "New", NoShortcut, ciHidden | ciBusyGuard, nullptr},
    {&TFileMenu::FileOpenItem, "FileOpenItem", "&Open...", Qt::CTRL | Qt::Key_O, ciBusyGuard,
     [](TFileMenu&, QAction* Item) {
         // QuerySaveThen stores this continuation and runs it at once unless a modified document's
         // prompt is answered Yes or Cancel. On Yes the open is left to the save's completion; on
         // Cancel nothing opens.
         MainForm->QuerySaveThen(Item, [](QObject* Sender) { MainForm->OpenFile(Sender); });
     }},
    {&TFileMenu::ReOpen1, "ReOpen1", "Reopen", NoShortcut, ciSubmenu, nullptr},
    {&TFileMenu::RevertItem, "RevertItem", "&Revert", NoShortcut, ciOff,
     [](TFileMenu&, QAction* Item) { MainForm->RevertItemClick(Item); }},
    {&TFileMenu::FileCloseItem, "FileCloseItem", "Close", NoShortcut, ciOff | ciSeparatorAfter,
     [](TFileMenu&, QAction* Item) {
         // This takes the same ask-to-save path as Open, so a modified document is offered for
         // saving before it is closed.
         MainForm->QuerySaveThen(Item, [](QObject* Sender) { MainForm->CloseFile(Sender); });
     }},
    {&TFileMenu::OpenPoint, "OpenPoint", "Open Point File", NoShortcut, ciOff,
     [](TFileMenu&, QAction* Item) { MainForm->OpenPointClick(Item); }},
    {&TFileMenu::SavePoint, "SavePoint", "Save &Point File", NoShortcut, ciOff | ciSeparatorAfter,
     [](TFileMenu&, QAction* Item) { MainForm->SavePointClick(Item); }},
    {&TFileMenu::Saveitem, "Saveitem", "&Save", Qt::CTRL | Qt::Key_S, ciOff,
     [](TFileMenu&, QAction* Item) { MainForm->SaveitemClick(Item); }},
    {&TFileMenu::SaveAsitem, "SaveAsitem", "Save As...", NoShortcut, ciOff,
     [](TFileMenu&, QAction* Item) { MainForm->SaveAsitemClick(Item); }},
    {&TFileMenu::SaveSelectItem, "SaveSelectItem", "Save Selected Segment", NoShortcut, ciOff,
     [](TFileMenu&, QAction* Item) { MainForm->SaveSelectItemClick(Item); }},
    {&TFileMenu::SaveRegionItem, "SaveRegionItem", "Save Region &Defined In Loop", NoShortcut, ciOff | ciSeparatorAfter,
     [](TFileMenu&, QAction* Item) { MainForm->SaveRegionItemClick(Item); }},
    {&TFileMenu::SplitMenuItem, "SplitMenuItem", "Save Segments in Loop", Qt::CTRL | Qt::Key_W, ciOff,
     [](TFileMenu&, QAction* Item) { MainForm->SplitMenuItemClick(Item); }},
    {&TFileMenu::SaveMidMenuItem, "SaveMidMenuItem", "Save &Midi Timing Template", Qt::CTRL | Qt::Key_M, ciOff, nullptr},
    {&TFileMenu::SaveSFItem, "SaveSFItem", "Save To Sound Bank File", Qt::CTRL | Qt::Key_F, ciOff, nullptr},
    {&TFileMenu::SaveTrackItem, "SaveTrackItem", "Save Mixman Track File", NoShortcut, ciOff | ciHidden, nullptr},
    {&TFileMenu::SaveSFM, "SaveSFM", "Save Midi Template &And Sound Bank", Qt::CTRL | Qt::Key_B, ciOff | ciSeparatorAfter,
     nullptr},
    {&TFileMenu::Options1, "Options1", "Op&tions", NoShortcut, ciBusyGuard | ciSeparatorAfter,
     [](TFileMenu&, QAction* Item) { MainForm->Options1Click(Item); }},
    {&TFileMenu::FileExitItem, "FileExitItem", "E&xit", Qt::ALT | Qt::Key_F4, 0,
     [](TFileMenu&, QAction* Item) { MainForm->FileExitItemClick(Item); }},
};

}  // namespace

TCoolFilePopup::TCoolFilePopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolFilePopup"))
{
    // ReOpen1 is dereferenced below, so the rows must be added before anything else.
    AddItems<TFileMenu>(*this, FileRows);
    // UpdateFileMenu runs just before every showing, so the items reflect the document as it is
    // then, not as it was when the menu was built.
    connect(this, &QMenu::aboutToShow, this, [] { MainForm->UpdateFileMenu(); });
    if (MainForm != nullptr && MainForm->CoolMainFile != nullptr)
        MainForm->CoolMainFile->setMenu(this);
    // If the Reopen popup is created after this menu, ReOpen1 is left here with no submenu.
    if (CoolReopenPopup != nullptr)
        ReOpen1->setMenu(CoolReopenPopup);
}
