// The menu bar, the nine drop-down menus and the toolbar popup of the main window. Main thread.

#include "shell/LoopDivisionMenu.h"
#include "shell/FileMenu.h"
#include "shell/SamplerMenu.h"
#include "shell/HelpMenu.h"
#include "shell/EditMenu.h"
#include "shell/ProcessMenu.h"
#include "shell/ReopenMenu.h"
#include "shell/MainWindow.h"
#include "shell/ViewMenu.h"
#include "shell/UnitsMenu.h"

#include "effects/ui/PlugInMenus.h"

#include "platform/threads/MainThread.h"

#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace {

// A check mark Qt moved on a click goes back: the toolbar toggles set it from the toolbar.
void ConnectToggle(QAction* Item, void (TMainForm::*Toggle)())
{
    // MainForm, not the action, is the connection's context, so the lambda stops being called once
    // MainForm is destroyed. It holds copies of the action pointer and the member pointer.
    QObject::connect(Item, &QAction::triggered, MainForm, [Item, Toggle](bool Checked) {
        // For a checkable action, Checked is the state after the click. For example, clicking an
        // unchecked item arrives as true and is put back to false. The toggle then sets the mark
        // from the toolbar's real visibility.
        Item->setChecked(!Checked);
        (MainForm->*Toggle)();
    });
}

bool Inside(const QWidget* Widget, const QWidget* Area)
{
    // True when Widget is Area itself or lies anywhere below it. childAt returns the deepest
    // child, so an ancestor test is needed. A null Area gives false, so a missing central widget
    // or status bar never blocks the popup.
    return Area != nullptr && (Widget == Area || Area->isAncestorOf(Widget));
}

}  // namespace

void TMainForm::CreateMenus()
{
    Q_ASSERT(plat::IsMainThread());
    CoolWindowMain1 = new QMenuBar(MenuBar);
    CoolWindowMain1->setObjectName(QStringLiteral("CoolWindowMain1"));
    // Keeps the bar as an ordinary widget inside the MenuBar toolbar rather than handing it to a
    // platform-wide menu bar.
    CoolWindowMain1->setNativeMenuBar(false);
    MenuBar->addWidget(CoolWindowMain1);
    MenuBarDockChangingEx(toolBarArea(MenuBar));
    // Plug-in menus live on the same bar. Ordinary and VST plug-in clicks go to separate handlers.
    PlugInMenus = new TPlugInMenus(
        CoolWindowMain1, [this](QAction* Item) { HandlePlugInClick(Item); },
        [this](QAction* Item) { HandleVSTPlugInClick(Item); });
    connect(MenuBar, &QToolBar::orientationChanged, this, [this] { MenuBarDockChangingEx(toolBarArea(MenuBar)); });
    const struct {
        QAction** Item;
        const char* Name;
        const char* Caption;
    } BarItems[] = {
        {&CoolMainFile, "CoolMainFile", "&File"},          {&CoolMainEdit, "CoolMainEdit", "&Edit"},
        {&CoolMainView, "CoolMainView", "&View"},          {&CoolMainProcess, "CoolMainProcess", "&Process"},
        {&CoolMainSampler, "CoolMainSampler", "&Sampler"}, {&CoolMainHelp, "CoolMainHelp", "&Help"},
    };
    // The six bar actions are stored in the form's fields. FormKeyPress reads CoolMainFile's
    // enabled state, and FreeMenus detaches and clears them.
    for (const auto& Bar : BarItems) {
        *Bar.Item = CoolWindowMain1->addAction(QString::fromLatin1(Bar.Caption));
        (*Bar.Item)->setObjectName(QString::fromLatin1(Bar.Name));
    }

    // Each menu attaches itself to its menu-bar item or parent item, and its own items' menus that
    // exist already, so the order below decides nothing about the attachments.
    CoolEditOstrelPopup = new TCoolEditOstrelPopup(this);
    CoolGeneralSamplerPopup = new TCoolGeneralSamplerPopup(this);
    CoolCutPopup = new TCoolCutPopup(this);
    CoolFilePopup = new TCoolFilePopup(this);
    CoolProcessPopup = new TCoolProcessPopup(this);
    CoolHelpPopup = new TCoolHelpPopup(this);
    CoolUnitsPopup = new TCoolUnitsPopup(this);
    CoolReopenPopup = new TCoolReopenPopup(this);
    CoolViewPopup = new TCoolViewPopup(this);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    const struct {
        QAction** Item;
        const char* Name;
        const char* Caption;
        void (TMainForm::*Toggle)();
    } PopItems[] = {
        {&FilePop, "FilePop", "File", &TMainForm::FilePopClick},
        {&EditPop, "EditPop", "Edit", &TMainForm::EditPopClick},
        {&ViewPop, "ViewPop", "View", &TMainForm::ViewPopClick},
    };
    for (const auto& Pop : PopItems) {
        QAction* Item = PopupMenu2->addAction(QString::fromLatin1(Pop.Caption));
        Item->setObjectName(QString::fromLatin1(Pop.Name));
        Item->setCheckable(true);
        // Items start checked, matching toolbars that are shown. The popup handler resyncs them
        // before every opening anyway.
        Item->setChecked(true);
        ConnectToggle(Item, Pop.Toggle);
        *Pop.Item = Item;
    }
    // The popup opens over the docks and the toolbars; the wave view and the status bar have their own.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        const QWidget* Target = childAt(Pos);
        // Right-clicks over the central widget or the status bar end here, so those areas keep
        // their own menus.
        if (PopupMenu2 == nullptr || Inside(Target, centralWidget()) || Inside(Target, statusBar()))
            return;
        // Each mark is read from its bar just before the popup opens, so a bar hidden by any path
        // shows unchecked.
        FilePop->setChecked(!FileToolbar->isHidden());
        EditPop->setChecked(!EditToolbar->isHidden());
        ViewPop->setChecked(!ViewToolbar->isHidden());
        PopupMenu2->popup(mapToGlobal(Pos));
    });
}

void TMainForm::FreeMenus()
{
    Q_ASSERT(plat::IsMainThread());
    ReopenListChanged = nullptr;
    // Menus are detached from every action that carries one before any popup is deleted below.
    // This leaves no action pointing at a freed menu.
    for (QAction* Item : {CoolMainFile, CoolMainEdit, CoolMainView, CoolMainProcess, CoolMainSampler, CoolMainHelp})
        if (Item != nullptr)
            Item->setMenu(static_cast<QMenu*>(nullptr));
    if (CoolFilePopup != nullptr)
        CoolFilePopup->ReOpen1->setMenu(static_cast<QMenu*>(nullptr));
    if (CoolViewPopup != nullptr)
        CoolViewPopup->UnitsItem->setMenu(static_cast<QMenu*>(nullptr));
    if (CoolProcessPopup != nullptr)
        CoolProcessPopup->Cuttosixteenths1->setMenu(static_cast<QMenu*>(nullptr));

    // Takes the field by reference and nulls it right after deletion. A field that is already null
    // is harmless, since deleting a null pointer does nothing.
    auto Free = [](auto*& Menu) {
        delete Menu;
        Menu = nullptr;
    };
    Free(CoolReopenPopup);
    Free(CoolViewPopup);
    Free(CoolUnitsPopup);
    Free(CoolFilePopup);
    Free(CoolProcessPopup);
    Free(CoolHelpPopup);
    Free(CoolCutPopup);
    Free(CoolEditOstrelPopup);
    Free(CoolGeneralSamplerPopup);
    Free(PopupMenu2);
    // The three popup actions came from PopupMenu2->addAction, so the menu owned them and deleted
    // them. Only the pointers remain to clear.
    FilePop = EditPop = ViewPop = nullptr;
    Free(PlugInMenus);
    Free(CoolWindowMain1);
    // The six bar actions were created by the deleted menu bar's addAction and went with it.
    CoolMainFile = CoolMainEdit = CoolMainView = CoolMainProcess = CoolMainSampler = CoolMainHelp = nullptr;
}

// ---- toolbar popup ---------------------------------------------------------------------------------------

namespace {

void ToggleToolbar(QToolBar* Bar, QAction* PopItem, QAction* ViewItem)
{
    // Flips visibility, then reads it back. For example, a shown bar gets setVisible(false), Shown
    // is false, and both marks are cleared.
    Bar->setVisible(Bar->isHidden());
    const bool Shown = !Bar->isHidden();
    PopItem->setChecked(Shown);
    if (ViewItem != nullptr)
        ViewItem->setChecked(Shown);
}

}  // namespace

void TMainForm::FilePopClick()
{
    // The View menu's item is passed only when that popup exists. Otherwise ToggleToolbar updates
    // just the popup mark.
    ToggleToolbar(FileToolbar, FilePop, CoolViewPopup != nullptr ? CoolViewPopup->ViewFTItem : nullptr);
    epImagePanel1Resize();
}

void TMainForm::EditPopClick()
{
    ToggleToolbar(EditToolbar, EditPop, CoolViewPopup != nullptr ? CoolViewPopup->ViewETItem : nullptr);
    epImagePanel1Resize();
}

void TMainForm::ViewPopClick()
{
    ToggleToolbar(ViewToolbar, ViewPop, CoolViewPopup != nullptr ? CoolViewPopup->ViewVTItem : nullptr);
    epImagePanel1Resize();
}
