/*
 * Shows the state of the main window's channel controls. Each widget or menu item is touched only
 * when it exists. ShowDocumentChannels combines the button, the mode and the View menu's channel
 * items for a freshly opened or made document.
 */
#include "shell/ChannelButton.h"

#include "engine/DocumentState.h"
#include "shell/MainWindow.h"
#include "shell/ViewMenu.h"

#include <QAction>
#include <QToolButton>

void ShowChannelButton(TMainForm& Window, bool Visible)
{
    if (Window.CButton != nullptr)
        Window.CButton->setVisible(Visible);
}

void ShowChannelMode(TMainForm& Window, bool Linked)
{
    // The two items are checked in opposition, so exactly one shows as checked.
    if (Window.LR1 != nullptr)
        Window.LR1->setChecked(!Linked);
    if (Window.LR2 != nullptr)
        Window.LR2->setChecked(Linked);
    if (Window.CButton != nullptr)
        Window.CButton->setText(Linked ? QStringLiteral("L + R") : QStringLiteral("L / R"));
}

void ShowDocumentChannels(TMainForm& Window)
{
    const bool Stereo = ChannelCount == 2;
    ShowChannelButton(Window, Stereo);
    ShowChannelMode(Window, LinkedChannels);
    if (CoolViewPopup != nullptr)
        for (QAction* Item : {CoolViewPopup->LeftChannel, CoolViewPopup->RightChannel})
            if (Item != nullptr) {
                // Both channels start shown; they are enabled only for a stereo sound.
                Item->setChecked(true);
                Item->setEnabled(Stereo);
            }
    // A stereo document leaves the strip as it is; a mono one hides it and collapses its height to
    // 0.
    if (Window.SelectedSegmentStrip != nullptr && !Stereo) {
        Window.SelectedSegmentStrip->hide();
        Window.SelectedSegmentStrip->resize(Window.SelectedSegmentStrip->width(), 0);
    }
}
