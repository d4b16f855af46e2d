#include "shell/FileMenu.h"

#include "shell/ReopenMenu.h"
#include "shell/MainWindow.h"

TCoolFilePopup* CoolFilePopup = nullptr;

namespace {

using TRow = TCoolItem<TCoolFilePopup>;
using P = TCoolFilePopup;
constexpr quint16 Off = ciDisabled | ciBusyGuard;

// Exit has no busy guard: a close waits for the running worker by itself.
const TRow Rows[] = {
    {&P::NewCoolItem, "NewCoolItem", "New", NoShortcut, ciHidden | ciBusyGuard, nullptr},
    {&P::FileOpenItem, "FileOpenItem", "&Open...", Qt::CTRL | Qt::Key_O, ciBusyGuard,
     [](P&, QAction* Item) { MainForm->QuerySaveThen(Item, [](QObject* Sender) { MainForm->OpenFile(Sender); }); }},
    {&P::ReOpen1, "ReOpen1", "Reopen", NoShortcut, ciSubmenu, nullptr},
    {&P::RevertItem, "RevertItem", "&Revert", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->RevertItemClick(Item); }},
    {&P::FileCloseItem, "FileCloseItem", "Close", NoShortcut, Off | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->QuerySaveThen(Item, [](QObject* Sender) { MainForm->CloseFile(Sender); }); }},
    {&P::OpenPoint, "OpenPoint", "Open Point File", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->OpenPointClick(Item); }},
    {&P::SavePoint, "SavePoint", "Save &Point File", NoShortcut, Off | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->SavePointClick(Item); }},
    {&P::Saveitem, "Saveitem", "&Save", Qt::CTRL | Qt::Key_S, Off,
     [](P&, QAction* Item) { MainForm->SaveitemClick(Item); }},
    {&P::SaveAsitem, "SaveAsitem", "Save As...", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->SaveAsitemClick(Item); }},
    {&P::SaveSelectItem, "SaveSelectItem", "Save Selected Segment", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->SaveSelectItemClick(Item); }},
    {&P::SaveRegionItem, "SaveRegionItem", "Save Region &Defined In Loop", NoShortcut, Off | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->SaveRegionItemClick(Item); }},
    {&P::SplitMenuItem, "SplitMenuItem", "Save Segments in Loop", Qt::CTRL | Qt::Key_W, Off,
     [](P&, QAction* Item) { MainForm->SplitMenuItemClick(Item); }},
    {&P::SaveMidMenuItem, "SaveMidMenuItem", "Save &Midi Timing Template", Qt::CTRL | Qt::Key_M, Off, nullptr},
    {&P::SaveSFItem, "SaveSFItem", "Save To Sound Bank File", Qt::CTRL | Qt::Key_F, Off, nullptr},
    {&P::SaveTrackItem, "SaveTrackItem", "Save Mixman Track File", NoShortcut, Off | ciHidden, nullptr},
    {&P::SaveSFM, "SaveSFM", "Save Midi Template &And Sound Bank", Qt::CTRL | Qt::Key_B, Off | ciSeparatorAfter,
     nullptr},
    {&P::Options1, "Options1", "Op&tions", NoShortcut, ciBusyGuard | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->Options1Click(Item); }},
    {&P::FileExitItem, "FileExitItem", "E&xit", Qt::ALT | Qt::Key_F4, 0,
     [](P&, QAction* Item) { MainForm->FileExitItemClick(Item); }},
};

}  // namespace

TCoolFilePopup::TCoolFilePopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolFilePopup"))
{
    AddItems<P>(*this, Rows);
    connect(this, &QMenu::aboutToShow, this, [] { MainForm->UpdateFileMenu(); });
    if (MainForm != nullptr && MainForm->CoolMainFile != nullptr)
        MainForm->CoolMainFile->setMenu(this);
    if (CoolReopenPopup != nullptr)
        ReOpen1->setMenu(CoolReopenPopup);
}
