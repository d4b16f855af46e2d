#pragma once
// The File menu, opened by the menu bar's "&File". Main thread; owned by the main window.

#include "shell/DropDownMenu.h"

class TCoolFilePopup : public TCoolWindowPopup {
public:
    explicit TCoolFilePopup(QWidget* Owner);

    QAction* NewCoolItem = nullptr;
    QAction* FileOpenItem = nullptr;
    QAction* ReOpen1 = nullptr;  // opens the Reopen menu
    QAction* RevertItem = nullptr;
    QAction* FileCloseItem = nullptr;
    QAction* OpenPoint = nullptr;
    QAction* SavePoint = nullptr;
    QAction* Saveitem = nullptr;
    QAction* SaveAsitem = nullptr;
    QAction* SaveSelectItem = nullptr;
    QAction* SaveRegionItem = nullptr;
    QAction* SplitMenuItem = nullptr;
    QAction* SaveMidMenuItem = nullptr;
    QAction* SaveSFItem = nullptr;
    QAction* SaveTrackItem = nullptr;
    QAction* SaveSFM = nullptr;
    QAction* Options1 = nullptr;
    QAction* FileExitItem = nullptr;
};

extern TCoolFilePopup* CoolFilePopup;
