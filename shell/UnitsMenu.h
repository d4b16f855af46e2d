#pragma once
// The Units menu, opened from the View menu's "Units": the display units of the positions shown
// (the setting "Units", entry 8 of the main window's RecentDirList). Main thread; owned by the main
// window.

#include "shell/DropDownMenu.h"

class TCoolUnitsPopup : public TCoolWindowPopup {
public:
    explicit TCoolUnitsPopup(QWidget* Owner);

    // Checks the item whose tag is the units in force; none when the value is not 1, 2, 4 or 8.
    void CheckUnitsInForce();

    QAction* BytesItem = nullptr;    // tag 4
    QAction* SamplesItem = nullptr;  // tag 2
    QAction* SecondsItem = nullptr;  // tag 1
    QAction* TimeItem = nullptr;     // tag 8
};

extern TCoolUnitsPopup* CoolUnitsPopup;
