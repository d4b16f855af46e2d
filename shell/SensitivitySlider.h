#pragma once
// The sensitivity slider (SensitivityBar, 0..65535) of the main window, which the slice commands,
// the channel modes and the sensitivity dialog move. Main thread only.

#include <QtGlobal>

class TMainForm;

constexpr int SensitivityMaximum = 65535;
int SensitivityPosition(const TMainForm& Window);
// Moves the slider; its change handler runs (SensitivityThreshold := maximum - position - 1, the
// percentage label, the view painted anew).
void SetSensitivityPosition(TMainForm& Window, int Position);
// The slider's change handler on its own (SensitivityBarChange).
void SensitivityChanged(TMainForm& Window);
