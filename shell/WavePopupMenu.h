#pragma once
// The wave view's popup menu (PopupMenu1): the segment under the mouse played, saved, copied, pasted
// into, reversed or silenced, the zoom items, the tools and "Add At Current Length". It opens by itself
// on the right button only while the old right-button menu is chosen; then the tool buttons whose
// commands it carries are hidden. Main thread; owned by the main window.

#include <QMenu>

class QAction;
class TMainForm;

class TWavePopupMenu : public QMenu {
public:
    // Builds the items; the zoom items are the window's own (PopUpZts ... PopUp11).
    explicit TWavePopupMenu(TMainForm& Main);

    QAction* PopUpPlay = nullptr;          // "Play Sample"
    QAction* PopUpSave = nullptr;          // "Save Segment"
    QMenu* EditItems = nullptr;            // "Edit"
    QAction* CopySegment1 = nullptr;       // "Copy Segment"
    QAction* PasteIntoSegment2 = nullptr;  // "Paste Into Segment"
    QAction* PopUpReverse = nullptr;       // "Reverse"
    QAction* PopUpSilence = nullptr;       // "Silence"
    QMenu* ToolItems = nullptr;            // "Tools": the tools whose buttons stay on the toolbar
    QAction* PopUpAddCur = nullptr;        // "Add At Current Length", checked with the Edit menu's item

    // The segment items (all but the zoom items, the tools and "Add At Current Length") follow the
    // document: enabled when one is ready, disabled when it closes.
    void EnableSegmentItems(bool Enabled);

private:
    TMainForm& FMain;
};

// The old right-button menu on (Old) or off: hides or shows the tool buttons of the silence/reverse,
// copy/paste, save-segment and zoom tools, and lets the popup open by itself on the wave view's right
// button or not.
void ApplyRightButtonMenu(TMainForm& Main, bool Old);
