#pragma once
// The View menu, opened by the menu bar's "&View": toolbars, bars, channels, the sound-card control
// panel and the Units menu. Main thread; owned by the main window.

#include "shell/DropDownMenu.h"

class TCoolViewPopup : public TCoolWindowPopup {
public:
    explicit TCoolViewPopup(QWidget* Owner);

    QAction* ViewFTItem = nullptr;
    QAction* ViewETItem = nullptr;
    QAction* ViewVTItem = nullptr;
    QAction* SelectionBar1 = nullptr;
    QAction* Regionbar1 = nullptr;
    QAction* LeftChannel = nullptr;
    QAction* RightChannel = nullptr;
    QAction* ControlPanel1 = nullptr;
    QAction* UnitsItem = nullptr;  // opens the Units menu
};

extern TCoolViewPopup* CoolViewPopup;
