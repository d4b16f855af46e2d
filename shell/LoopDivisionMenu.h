#pragma once
// The Cut Loop To menu, opened from the Process menu's "&Cut Loop To": the grid the loop region is
// divided into. Main thread; owned by the main window.

#include "shell/DropDownMenu.h"

class TCoolCutPopup : public TCoolWindowPopup {
public:
    explicit TCoolCutPopup(QWidget* Owner);

    QAction* N8ths1 = nullptr;   // tag 0
    QAction* N16ths1 = nullptr;  // tag 1
    QAction* N32nds1 = nullptr;  // tag 2
};

extern TCoolCutPopup* CoolCutPopup;
