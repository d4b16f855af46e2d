/*
 * Builds the wave view's right-button popup menu and switches between it and the toolbar buttons
 * it stands in for. The constructor makes the segment items, which start disabled, and adds the
 * main window's four zoom actions where they exist. It then fills an Edit submenu and a Tools
 * submenu listing the tools the popup does not carry, sets F1 help contexts, and adds a checkable
 * item kept in step with the edit menu's item. The popup opens only from the view's
 * customContextMenuRequested, which Qt emits only after ApplyRightButtonMenu sets the custom
 * policy; that function also hides the carried tools' buttons.
 */
#include "shell/WavePopupMenu.h"

#include "shell/ApplicationHelp.h"
#include "shell/EditMenu.h"
#include "shell/MainWindow.h"
#include "shell/MouseTools.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/Hints.h"

#include <QAbstractButton>
#include <QAction>
#include <QToolBar>
#include <QWidget>

namespace {

// The tools whose buttons the old right-button menu hides: the popup carries their commands.
constexpr TMouseTool PopupTools[] = {TMouseTool::SilenceReverse, TMouseTool::CopyPaste, TMouseTool::SaveSegment,
                                     TMouseTool::Zoom};

// Linear scan of the four PopupTools. The Tools submenu build and its aboutToShow handler both
// call it, so both skip the same entries in the same order.
bool CarriedByPopup(TMouseTool Tool)
{
    for (TMouseTool Carried : PopupTools)
        if (Carried == Tool)
            return true;
    return false;
}

// addAction makes Menu the new action's parent. The object name lets the action be found by name.
QAction* Item(QMenu& Menu, const char* Name, const char* Caption)
{
    QAction* Made = Menu.addAction(QString::fromLatin1(Caption));
    Made->setObjectName(QString::fromLatin1(Name));
    return Made;
}

// A button on a toolbar shows and hides through the toolbar's action for it.
void ShowToolButton(TMainForm& Main, QAbstractButton* Button, bool Shown)
{
    // Searches every toolbar of the main window for the action holding Button. A widget placed on
    // a QToolBar is shown and hidden through that action, not through the widget itself.
    for (QToolBar* Bar : Main.findChildren<QToolBar*>())
        for (QAction* Slot : Bar->actions())
            if (Bar->widgetForAction(Slot) == Button) {
                Slot->setVisible(Shown);
                return;
            }
    // The button sits on no toolbar, so it is shown or hidden directly.
    Button->setVisible(Shown);
}

// Null while CoolEditOstrelPopup is null, so callers treat a missing edit menu as unchecked.
QAction* EditMenuAddCur()
{
    return CoolEditOstrelPopup != nullptr ? CoolEditOstrelPopup->popupaddcur : nullptr;
}

}  // namespace

TWavePopupMenu::TWavePopupMenu(TMainForm& Main)
    : QMenu(&Main), FMain(Main)
{
    setObjectName(QStringLiteral("PopupMenu1"));
    // Passes the main window and the action (as the sender) to Command. A captureless lambda
    // converts to the plain function pointer. Items start disabled until EnableSegmentItems turns
    // them on.
    const auto Wire = [this](QAction* Made, void (*Command)(TMainForm&, QObject*)) {
        connect(Made, &QAction::triggered, this, [this, Command, Made] { Command(FMain, Made); });
        Made->setEnabled(false);
        return Made;
    };
    PopUpPlay = Wire(Item(*this, "PopUpPlay", "Play Sample"), [](TMainForm& F, QObject* S) { F.PopUpPlayClick(S); });
    PopUpSave = Wire(Item(*this, "PopUpSave", "Save Segment"), [](TMainForm& F, QObject* S) { F.PopUpSaveClick(S); });
    addSeparator();
    // These are the window's own zoom actions, not new ones, so CreateWaveView must make them
    // before this constructor runs; null ones are skipped.
    for (QAction* Zoom : {Main.PopupZin, Main.PopUpZout, Main.PopUp11, Main.PopUpZts})
        if (Zoom != nullptr)
            addAction(Zoom);
    addSeparator();

    EditItems = addMenu(QStringLiteral("Edit"));
    EditItems->setObjectName(QStringLiteral("PopUpEdit"));
    CopySegment1 = Wire(Item(*EditItems, "CopySegment1", "Copy Segment"),
                        [](TMainForm& F, QObject* S) { F.CopySegment1Click(S); });
    PasteIntoSegment2 = Wire(Item(*EditItems, "PasteIntoSegment2", "Paste Into Segment"),
                             [](TMainForm& F, QObject* S) { F.PasteIntoSegment2Click(S); });
    PopUpReverse = Wire(Item(*EditItems, "PopUpReverse", "Reverse"), [](TMainForm& F, QObject* S) { F.mnuReverseClick(S); });
    PopUpSilence = Wire(Item(*EditItems, "PopUpSilence", "Silence"), [](TMainForm& F, QObject* S) { F.mnuSilenceClick(S); });

    ToolItems = addMenu(QStringLiteral("Tools"));
    ToolItems->setObjectName(QStringLiteral("PopUpTools"));
    // Adds one item per ToolTable entry not carried by the popup, in table order. Choosing an item
    // clicks that tool's button so the button's own handler runs, and does nothing when ToolButton
    // finds no button.
    for (const TToolEntry& Entry : ToolTable) {
        if (CarriedByPopup(Entry.Tool))
            continue;
        const TMouseTool Tool = Entry.Tool;
        QAction* Choose = ToolItems->addAction(plat::GetShortHint(QString::fromLatin1(Entry.Hint)));
        connect(Choose, &QAction::triggered, this, [this, Tool] {
            if (QAbstractButton* Button = ToolButton(FMain, Tool))
                Button->click();
        });
    }
    // The tool list is made before the run-time region button exists: it shows only the buttons there are.
    connect(ToolItems, &QMenu::aboutToShow, this, [this] {
        // Row advances only for entries that are not carried, so it matches the item index from
        // the build loop. For example, if the first entry is Zoom (carried), the second entry maps
        // to row 0. This needs ToolItems to hold exactly those actions in that order.
        int Row = 0;
        for (const TToolEntry& Entry : ToolTable) {
            if (CarriedByPopup(Entry.Tool))
                continue;
            ToolItems->actions().at(Row++)->setVisible(ToolButton(FMain, Entry.Tool) != nullptr);
        }
    });
    addSeparator();

    // F1 contexts of the items; an Edit or Tools item without its own takes its submenu's.
    const struct {
        QAction* Item;
        int Context;
    } Contexts[] = {{PopUpSave, 21},           {Main.PopupZin, 22},          {Main.PopUpZout, 23},
                    {Main.PopUp11, 24},        {Main.PopUpZts, 25},          {ToolItems->menuAction(), 26},
                    {EditItems->menuAction(), 28}, {PopUpPlay, 29}};
    // The zoom actions may be null and are skipped.
    for (const auto& Entry : Contexts)
        if (Entry.Item != nullptr)
            Entry.Item->setProperty(HelpContextProperty, Entry.Context);
    ToolItems->setProperty(HelpContextProperty, 26);
    EditItems->setProperty(HelpContextProperty, 28);

    // Not passed through Wire, so it stays enabled and is outside EnableSegmentItems.
    PopUpAddCur = Item(*this, "PopUpAddCur", "Add At Current Length");
    PopUpAddCur->setCheckable(true);
    // After the window's handler runs, the check mark is copied from the edit menu's item,
    // overriding Qt's own toggle. It is unchecked when that item does not exist.
    connect(PopUpAddCur, &QAction::triggered, this, [this] {
        FMain.PopUpAddCurClick(PopUpAddCur);
        const QAction* EditItem = EditMenuAddCur();
        PopUpAddCur->setChecked(EditItem != nullptr && EditItem->isChecked());
    });
    // Syncs again each time the popup opens, since the edit menu's item can change without this
    // menu.
    connect(this, &QMenu::aboutToShow, this, [this] {
        const QAction* EditItem = EditMenuAddCur();
        PopUpAddCur->setChecked(EditItem != nullptr && EditItem->isChecked());
    });

    // Reached only while the view's context-menu policy lets it (ApplyRightButtonMenu).
    if (Main.WaveView != nullptr) {
        // Starts with no context menu; ApplyRightButtonMenu turns on the custom policy.
        Main.WaveView->setContextMenuPolicy(Qt::PreventContextMenu);
        connect(Main.WaveView, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
            // The window prepares the items before the menu shows; mapToGlobal turns view
            // coordinates into screen coordinates.
            FMain.PopupMenu1Popup();
            popup(FMain.WaveView->mapToGlobal(At));
        });
    }
}

void TWavePopupMenu::EnableSegmentItems(bool Enabled)
{
    // All six actions are made by the constructor, so this runs after construction.
    for (QAction* Segment : {PopUpPlay, PopUpSave, CopySegment1, PasteIntoSegment2, PopUpReverse, PopUpSilence})
        Segment->setEnabled(Enabled);
}

void ApplyRightButtonMenu(TMainForm& Main, bool Old)
{
    Q_ASSERT(plat::IsMainThread());
    // Old hides the carried tools' buttons, otherwise shows them; tools without a button are
    // skipped.
    for (TMouseTool Tool : PopupTools)
        if (QAbstractButton* Button = ToolButton(Main, Tool))
            ShowToolButton(Main, Button, !Old);
    // CustomContextMenu makes Qt emit customContextMenuRequested, which the constructor connected
    // to the popup.
    if (Main.WaveView != nullptr)
        Main.WaveView->setContextMenuPolicy(Old ? Qt::CustomContextMenu : Qt::PreventContextMenu);
}
