#pragma once
// The Reopen menu, opened from the File menu's "Reopen": four items showing the recent files, most
// recent first. Main thread; owned by the main window.

#include "shell/DropDownMenu.h"

#include <array>

class TCoolReopenPopup : public TCoolWindowPopup {
public:
    explicit TCoolReopenPopup(QWidget* Owner);

    // Captions from the Reopen list; an item is visible only while its caption is not empty.
    void ShowCaptions(const std::array<QString, 4>& Captions);

    QAction* SubOpenItem1 = nullptr;
    QAction* SubOpenItem2 = nullptr;
    QAction* SubOpenItem3 = nullptr;
    QAction* SubOpenItem4 = nullptr;
};

extern TCoolReopenPopup* CoolReopenPopup;
