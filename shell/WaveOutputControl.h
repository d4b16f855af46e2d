#pragma once
// The main window's wave device (waveAudio1) as the edit and process commands reach it: the channels
// it plays, closing and reopening the output, refilling the queued blocks. Main thread only.

#include <QtGlobal>

class TMainForm;

// Which channels the device plays: 1 right only, 2 left only, 3 both.
void SetWaveMonitor(TMainForm& Window, quint8 Mode);
void CloseWaveOutput(TMainForm& Window);
// Opens the output again with the document's rate and channel count, 16 bits.
void OpenWaveOutput(TMainForm& Window);
// The queued playback blocks are read again from the store.
void RefillWaveBuffers(TMainForm& Window);
