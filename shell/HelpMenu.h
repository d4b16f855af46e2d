#pragma once
// The Help menu, opened by the menu bar's "&Help". Main thread; owned by the main window.

#include "shell/DropDownMenu.h"

class TCoolHelpPopup : public TCoolWindowPopup {
public:
    explicit TCoolHelpPopup(QWidget* Owner);

    QAction* HelpFileItem = nullptr;
    QAction* h1 = nullptr;
    QAction* ConfigWizardItem = nullptr;
    QAction* TipItem = nullptr;
    QAction* HelpAboutItem = nullptr;  // "&About <product>..."
};

extern TCoolHelpPopup* CoolHelpPopup;
