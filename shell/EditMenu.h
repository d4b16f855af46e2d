#pragma once
// The Edit menu, opened by the menu bar's "&Edit". The cut edition's menu lacks Cut, Clear / Delete,
// Select All, Select Loop and Snap To. Main thread; owned by the main window.

#include "shell/DropDownMenu.h"

class TCoolEditOstrelPopup : public TCoolWindowPopup {
public:
    explicit TCoolEditOstrelPopup(QWidget* Owner);

    // The test of Cut, Clear / Delete and Crop: true for a mono sound or with both channels chosen;
    // otherwise a warning, and false.
    static bool ChannelTestPasses();

    QAction* mnuUndo = nullptr;
    bool UndoAvailable = false;  // the Undo item's state as EnableUndoItem last set it
    QAction* Editexternally1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* mnuCopyAll = nullptr;
    QAction* mnuPasteAllKeep = nullptr;
    QAction* mnuPasteNew = nullptr;
    QAction* PasteToNewItem = nullptr;
    QAction* CropRegion1 = nullptr;
    QAction* ClearItem = nullptr;
    QAction* SelectAllItem = nullptr;
    QAction* SelectLoopItem = nullptr;
    QAction* popupaddcur = nullptr;
    QAction* SnapItem = nullptr;  // its check mark is read by the region tool
    QAction* mnuLockAll = nullptr;
    QAction* mnuUnlockAll = nullptr;
    QAction* SilenceItem = nullptr;
    QAction* ReverseItem = nullptr;
    QAction* SensItem = nullptr;
    QAction* TempoItem = nullptr;
};

extern TCoolEditOstrelPopup* CoolEditOstrelPopup;
