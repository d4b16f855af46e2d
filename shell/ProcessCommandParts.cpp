/*
 * Gives the process commands narrow access to parts of the main window: each function reads or
 * drives one control, or the wave device, of the TMainForm it is passed. The channel button,
 * channel items, wave device and wave view are checked for null, and the call is skipped when they
 * are missing. The sensitivity slider, bars and beats controls and locator buttons are used
 * without that check.
 */
#include "shell/ProcessCommandParts.h"

#include "engine/WaveDevice.h"
#include "platform/threads/MainThread.h"
#include "shell/MouseTools.h"
#include "shell/MainWindow.h"
#include "shell/UpDownControl.h"
#include "shell/WaveBox.h"

#include <QAction>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <algorithm>

int SensitivityPosition(const TMainForm& Window)
{
    return Window.SensitivityBar->value();
}

// The slider's valueChanged runs SensitivityBarChange; a position it already has changes nothing.
void SetSensitivityPosition(TMainForm& Window, int Position)
{
    Q_ASSERT(plat::IsMainThread());
    // Out-of-range positions are pinned before the slider sees them: -5 becomes 0 and 70000
    // becomes 65535.
    Window.SensitivityBar->setValue(std::clamp(Position, 0, SensitivityMaximum));
}

void SensitivityChanged(TMainForm& Window)
{
    // The slider itself is passed as the sender, as if it had moved.
    Window.SensitivityBarChange(Window.SensitivityBar);
}

QString BarsText(const TMainForm& Window)
{
    return Window.BarsLabel->text();
}

QString BeatsText(const TMainForm& Window)
{
    return Window.BeatsLabel->text();
}

void SetBarsAndBeats(TMainForm& Window, qint64 Bars, qint64 Beats)
{
    // Clamping to each up-down's own Max happens in qint64 before narrowing to int, so a huge
    // count cannot wrap. With Max 32767, Bars 40000 becomes 32767.
    Window.BarsUpDown->SetPosition(static_cast<int>(std::clamp<qint64>(Bars, 0, Window.BarsUpDown->Max())));
    Window.BeatsUpDown->SetPosition(static_cast<int>(std::clamp<qint64>(Beats, 0, Window.BeatsUpDown->Max())));
    // The labels show the up-downs' positions rather than the arguments, so they display the
    // clamped values.
    Window.BarsLabel->setText(QString::number(Window.BarsUpDown->Position()));
    Window.BeatsLabel->setText(QString::number(Window.BeatsUpDown->Position()));
    Window.UpdateTempo();
}

void UpdateTempoDisplay(TMainForm& Window)
{
    Window.UpdateTempo();
}

// X is relative to the button; the release handlers take each button's own edge.
void TakeLocatorsFromButtons(TMainForm& Window)
{
    Window.RightLocatorButtonMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    Window.LeftLocatorButtonMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
}

void ShowChannelButton(TMainForm& Window, bool Visible)
{
    if (Window.CButton != nullptr)
        Window.CButton->setVisible(Visible);
}

void ShowChannelMode(TMainForm& Window, bool Linked)
{
    // When both items exist, they are set opposite each other, so exactly one is checked.
    if (Window.LR1 != nullptr)
        Window.LR1->setChecked(!Linked);
    if (Window.LR2 != nullptr)
        Window.LR2->setChecked(Linked);
    if (Window.CButton != nullptr)
        Window.CButton->setText(Linked ? QStringLiteral("L + R") : QStringLiteral("L / R"));
}

void SetWaveMonitor(TMainForm& Window, quint8 Mode)
{
    if (Window.waveAudio1 != nullptr)
        Window.waveAudio1->SetMonitorChannel(Mode);
}

void CloseWaveOutput(TMainForm& Window)
{
    if (Window.waveAudio1 == nullptr)
        return;
    // Playback is stopped before the output is closed.
    Window.waveAudio1->StopPlayback();
    Window.waveAudio1->CloseOutput();
}

void OpenWaveOutput(TMainForm& Window)
{
    Window.OpenDocumentOutput();
}

void RefillWaveBuffers(TMainForm& Window)
{
    if (Window.waveAudio1 != nullptr)
        Window.waveAudio1->RefillBuffers();
}

bool PointerInUpperHalf(const TMainForm& Window)
{
    // Without a wave view the answer is false. Rows above CentreY have smaller Y values.
    return Window.WaveView != nullptr && LastMouseY < Window.WaveView->CentreY;
}
