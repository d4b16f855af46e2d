/*
 * Passes the edit and process commands' output requests on to the main window's wave device. Each
 * call that uses waveAudio1 does nothing when it is null, and the reopening goes through the main
 * window.
 */
#include "shell/WaveOutputControl.h"

#include "engine/WaveDevice.h"
#include "shell/MainWindow.h"

void SetWaveMonitor(TMainForm& Window, quint8 Mode)
{
    if (Window.waveAudio1 != nullptr)
        Window.waveAudio1->SetMonitorChannel(Mode);
}

void CloseWaveOutput(TMainForm& Window)
{
    if (Window.waveAudio1 == nullptr)
        return;
    // Playback is stopped first, so the output is not closed under running playback.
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
