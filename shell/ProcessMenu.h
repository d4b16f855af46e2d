#pragma once
// The Process menu, opened by the menu bar's "&Process": the process commands and the Cut Loop To
// menu. Main thread; owned by the main window.

#include "shell/DropDownMenu.h"

class TCoolProcessPopup : public TCoolWindowPopup {
public:
    explicit TCoolProcessPopup(QWidget* Owner);

    QAction* Adjustsamplerate1 = nullptr;
    QAction* Convert1 = nullptr;
    QAction* Cuttosixteenths1 = nullptr;  // opens the Cut Loop To menu
    QAction* Invert1 = nullptr;
    QAction* Normalise1 = nullptr;
    QAction* Bitreduction1 = nullptr;
    QAction* ReverseItem = nullptr;
    QAction* SilenceItem = nullptr;
    QAction* StripSilence1 = nullptr;
    QAction* Randomise1 = nullptr;
    QAction* Randomise2 = nullptr;
    QAction* Recut1 = nullptr;
    QAction* Smooth1 = nullptr;  // its check mark is read by Cut Loop To
};

extern TCoolProcessPopup* CoolProcessPopup;
