#pragma once
// The parts of the main window that the process commands, the channel modes, the grid and their
// dialogs reach but that other units add: the sensitivity slider, the bars and beats fields, the
// locator releases, the channel button, the wave device and the pointer's row. Main thread only.
//
// Each function is the one place where such a part is reached.

#include <QString>
#include <QtGlobal>

class QObject;
class TMainForm;

// ---- sensitivity slider (SensitivityBar, 0..65535) ----------------------------------------------------------

constexpr int SensitivityMaximum = 65535;
int SensitivityPosition(const TMainForm& Window);
// Moves the slider; its change handler runs (SensitivityThreshold := maximum - position - 1, the
// percentage label, the view painted anew).
void SetSensitivityPosition(TMainForm& Window, int Position);
// The slider's change handler on its own (SensitivityBarChange).
void SensitivityChanged(TMainForm& Window);

// ---- bars and beats (labels BarsLabel and BeatsLabel, up-downs BarsUpDown and BeatsUpDown) ---------------------------

QString BarsText(const TMainForm& Window);
QString BeatsText(const TMainForm& Window);
// The up-downs take Bars and Beats, each kept to 0..32767; the labels show their positions; the tempo
// display follows.
void SetBarsAndBeats(TMainForm& Window, qint64 Bars, qint64 Beats);
// The tempo display computed again from the bars and beats and the loop (UpdateTempo).
void UpdateTempoDisplay(TMainForm& Window);

// ---- locators ------------------------------------------------------------------------------------------

// The R and then the L button's release, as after a drag to where the buttons stand: each locator snaps
// to the segment boundary nearest its button.
void TakeLocatorsFromButtons(TMainForm& Window);

// ---- channel button ("L + R" / "L / R") and its menu items ----------------------------------------------

void ShowChannelButton(TMainForm& Window, bool Visible);
// Linked: "L + R" checked and the caption "L + R"; otherwise "L / R".
void ShowChannelMode(TMainForm& Window, bool Linked);

// ---- wave device (waveAudio1) ----------------------------------------------------------------------------

// Which channels the device plays: 1 right only, 2 left only, 3 both.
void SetWaveMonitor(TMainForm& Window, quint8 Mode);
void CloseWaveOutput(TMainForm& Window);
// Opens the output again with the document's rate and channel count, 16 bits.
void OpenWaveOutput(TMainForm& Window);
// The queued playback blocks are read again from the store.
void RefillWaveBuffers(TMainForm& Window);

// ---- mouse ---------------------------------------------------------------------------------------------

// The pointer's last row over the wave view (LastMouseY) lies in its upper half.
bool PointerInUpperHalf(const TMainForm& Window);
