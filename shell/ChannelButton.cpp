#include "shell/ChannelButton.h"

#include "shell/MainWindow.h"

#include <QAction>
#include <QToolButton>

void ShowChannelButton(TMainForm& Window, bool Visible)
{
    if (Window.CButton != nullptr)
        Window.CButton->setVisible(Visible);
}

void ShowChannelMode(TMainForm& Window, bool Linked)
{
    if (Window.LR1 != nullptr)
        Window.LR1->setChecked(!Linked);
    if (Window.LR2 != nullptr)
        Window.LR2->setChecked(Linked);
    if (Window.CButton != nullptr)
        Window.CButton->setText(Linked ? QStringLiteral("L + R") : QStringLiteral("L / R"));
}
