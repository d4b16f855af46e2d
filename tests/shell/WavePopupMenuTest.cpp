// The wave view's popup menu: its items and their commands, their enabling through a document's life,
// and the old right-button menu ("OldRMB") that lets it open on the right button, applied at start.

#include "tests/shell/FileCommandsFixture.h"

#include "shell/EditMenu.h"
#include "shell/MouseTools.h"
#include "shell/WavePopupMenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QToolBar>

namespace {

class WavePopupMenuTest : public FileCommandsTest {
public:
    // Only comment as directed: the popup is the main form's PopupMenu1, so every helper here
    // assumes StartProgram has already made MainForm.
    static TWavePopupMenu& Popup() { return *MainForm->PopupMenu1; }

    // Separators appear as "-", so a comparison checks the menu's layout as well as its captions.
    static QStringList Captions(const QMenu& Menu)
    {
        QStringList List;
        for (const QAction* Item : Menu.actions())
            List << (Item->isSeparator() ? QStringLiteral("-") : Item->text());
        return List;
    }

    // Collects enabled leaf items from the top menu first, then from the Edit submenu, in that
    // order; separators and submenu entries such as "Edit" and "Tools" are never listed.
    static QStringList EnabledItems()
    {
        QStringList List;
        for (const QMenu* Menu : {static_cast<const QMenu*>(&Popup()), static_cast<const QMenu*>(Popup().EditItems)})
            for (const QAction* Item : Menu->actions())
                if (!Item->isSeparator() && Item->menu() == nullptr && Item->isEnabled())
                    List << Item->text();
        return List;
    }

    // A right click on the wave view as the window system delivers it.
    static void RightClickView()
    {
        // The local point and its global mapping describe the same spot, as a real mouse-driven
        // context event would.
        QContextMenuEvent Event(QContextMenuEvent::Mouse, QPoint(20, 20), MainForm->WaveView->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(MainForm->WaveView, &Event);
    }

    // Shown on its toolbar (a toolbar too narrow for it may still move it into its overflow menu).
    static bool ToolButtonShown(TMouseTool Tool)
    {
        // The slot action's visibility is checked rather than the button's geometry, so a button
        // pushed into a toolbar's overflow still counts as shown; a button on no toolbar gives
        // false.
        const QAbstractButton* Button = ToolButton(*MainForm, Tool);
        for (const QToolBar* Bar : MainForm->findChildren<QToolBar*>())
            for (const QAction* Slot : Bar->actions())
                if (Bar->widgetForAction(const_cast<QAction*>(Slot)) == Button)
                    return Slot->isVisible();
        return false;
    }
};

TEST_F(WavePopupMenuTest, ItemsFollowTheDocument)
{
    StartProgram();
    EXPECT_EQ(Captions(Popup()), (QStringList{"Play Sample", "Save Segment", "-", "Zoom In", "Zoom Out", "Zoom (1:1)",
                                              "Zoom To Segment", "-", "Edit", "Tools", "-", "Add At Current Length"}));
    EXPECT_EQ(Captions(*Popup().EditItems), (QStringList{"Copy Segment", "Paste Into Segment", "Reverse", "Silence"}));
    // With no document only the add-at-current-length toggle is usable.
    EXPECT_EQ(EnabledItems(), QStringList{"Add At Current Length"});

    Load(MakeSound("tones.wav"));
    // "Zoom Out" and "Zoom To Segment" stay disabled: the whole sound is in view and no segment is
    // chosen yet.
    EXPECT_EQ(EnabledItems(), (QStringList{"Play Sample", "Save Segment", "Zoom In", "Zoom (1:1)", "Add At Current Length",
                                           "Copy Segment", "Paste Into Segment", "Reverse", "Silence"}));

    MainForm->CloseFile();
    EXPECT_EQ(EnabledItems(), QStringList{"Add At Current Length"});
}

TEST_F(WavePopupMenuTest, ItemsRunTheirCommands)
{
    StartProgram();
    Load(MakeSound("tones.wav"));

    // Playing from the popup selects the current segment, which in turn enables the file menu's
    // save-selection item.
    Popup().PopUpPlay->trigger();
    EXPECT_TRUE(SegmentSelected);
    EXPECT_TRUE(FileItemEnabled("SaveSelectItem"));

    // The item is checkable: each trigger flips it, and the state is mirrored on popupaddcur.
    Popup().PopUpAddCur->trigger();
    EXPECT_TRUE(CoolEditOstrelPopup->popupaddcur->isChecked());
    EXPECT_TRUE(Popup().PopUpAddCur->isChecked());
    Popup().PopUpAddCur->trigger();
    EXPECT_FALSE(CoolEditOstrelPopup->popupaddcur->isChecked());

    QStringList Tools;
    for (QAction* Item : Popup().ToolItems->actions())
        Tools << Item->text();
    EXPECT_EQ(Tools, (QStringList{"Select", "Select region", "Add", "Enable/disable", "Lock/unlock"}));
    // Index 2 is "Add", which selects the add-point tool.
    Popup().ToolItems->actions().at(2)->trigger();
    EXPECT_EQ(ChosenTool(*MainForm), TMouseTool::AddPoint);
}

TEST_F(WavePopupMenuTest, OldRightButtonMenuIsAppliedAtStart)
{
    const TMouseTool Carried[] = {TMouseTool::SilenceReverse, TMouseTool::CopyPaste, TMouseTool::SaveSegment,
                                  TMouseTool::Zoom};
    // Each pass starts a fresh program so that OldRMB is read at start, not changed on a running
    // one.
    for (const bool Old : {false, true}) {
        SCOPED_TRACE(Old ? "old right-button menu" : "tools on the right button");
        SetValues({{"OldRMB", Old ? "true" : "false"}});
        StartProgram();
        for (TMouseTool Tool : Carried)
            EXPECT_EQ(ToolButtonShown(Tool), !Old);
        EXPECT_TRUE(ToolButtonShown(TMouseTool::AddPoint));

        RightClickView();
        // A right click opens the popup only when the old menu is on; otherwise the right button
        // belongs to the tools.
        EXPECT_EQ(Popup().isVisible(), Old);
        Popup().hide();

        // Closing, destroying the forms and resetting state keep the first pass from leaking into
        // the second.
        ASSERT_TRUE(CloseMainForm());
        DestroyApplicationForms();
        ResetShellState();
    }
}

}  // namespace
