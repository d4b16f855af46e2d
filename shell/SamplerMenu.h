#pragma once
// The Sampler menu, opened by the menu bar's "&Sampler": the sampler transfer dialogs. Main thread;
// owned by the main window.

#include "shell/DropDownMenu.h"

class TCoolGeneralSamplerPopup : public TCoolWindowPopup {
public:
    explicit TCoolGeneralSamplerPopup(QWidget* Owner);

    QAction* SMIDITransfer1 = nullptr;
    QAction* Transmit1 = nullptr;  // disabled when the configuration key could not be opened at start
    QAction* Batch1 = nullptr;
};

extern TCoolGeneralSamplerPopup* CoolGeneralSamplerPopup;
