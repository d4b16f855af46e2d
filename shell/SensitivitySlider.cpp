#include "shell/SensitivitySlider.h"

#include "platform/threads/MainThread.h"
#include "shell/MainWindow.h"

#include <QSlider>

#include <algorithm>

int SensitivityPosition(const TMainForm& Window)
{
    return Window.SensitivityBar->value();
}

// The slider's valueChanged runs SensitivityBarChange; a position it already has changes nothing.
void SetSensitivityPosition(TMainForm& Window, int Position)
{
    Q_ASSERT(plat::IsMainThread());
    Window.SensitivityBar->setValue(std::clamp(Position, 0, SensitivityMaximum));
}

void SensitivityChanged(TMainForm& Window)
{
    Window.SensitivityBarChange(Window.SensitivityBar);
}
