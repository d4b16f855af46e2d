// The main window's wave device component waveAudio1: made with the window, configured from the
// settings fields, opened in the document's format when the transport needs it, released at close.
// Main thread only.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/WaveDevice.h"
#include "platform/threads/MainThread.h"

#include <algorithm>

namespace {

// The store holds 16-bit samples whatever the file had.
constexpr quint8 StoreBits = 16;
// Monitor mode: the volume the output had when it was opened.
constexpr quint8 OpeningVolume = 4;

quint8 SettingInRange(qint32 Value)
{
    return static_cast<quint8>(std::clamp(Value, 1, 10));
}

}  // namespace

void TMainForm::CreateWaveDevice()
{
    Q_ASSERT(plat::IsMainThread());
    waveAudio1 = new TWaveDevice(&MemberScope);
    waveAudio1->setObjectName(QStringLiteral("waveAudio1"));
    waveAudio1->Store = SampleStore;
    waveAudio1->Busy = Busy;
    waveAudio1->OnWaveoutput = [this](QObject* Sender) { waveAudio1Waveoutput(Sender); };
    ApplyWaveDeviceSettings();
    ChangeWatchOutput = waveAudio1;
    if (SuperTimer1 != nullptr)
        SuperTimer1->SetOnTimer([this](QObject* Sender) { SuperTimer1Timer(Sender); });
}

void TMainForm::ApplyWaveDeviceSettings()
{
    if (waveAudio1 == nullptr)
        return;
    if (waveAudio1->DeviceID() != WaveDeviceID)
        waveAudio1->SetDeviceID(WaveDeviceID);
    if (waveAudio1->InputDeviceID() != WaveInputDeviceID)
        waveAudio1->SetInputDeviceID(WaveInputDeviceID);
    waveAudio1->Seconds = SettingInRange(WaveSeconds);
    waveAudio1->Buffers = SettingInRange(WaveBuffers);
}

bool TMainForm::OpenDocumentOutput()
{
    if (waveAudio1 == nullptr || !FileLoaded || ChannelCount < 1 || SampleRate == 0)
        return false;
    TWaveDevice& Audio = *waveAudio1;
    const auto Channels = static_cast<quint8>(ChannelCount);
    // A new document may have another format than the one the output was opened with.
    if (Audio.OutputOpen && (Audio.Channels != Channels || Audio.Rate != SampleRate || Audio.Bits != StoreBits)) {
        Audio.StopPlayback();
        Audio.CloseOutput();
    }
    if (!Audio.OutputOpen) {
        ApplyWaveDeviceSettings();
        Audio.Channels = Channels;
        Audio.Bits = StoreBits;
        Audio.Rate = SampleRate;
        Audio.OpenOutput();
    }
    return Audio.OutputOpen;
}

void TMainForm::ReleaseWaveDevice()
{
    StopButtonClick(this);
    if (waveAudio1 == nullptr)
        return;
    waveAudio1->SetMonitorChannel(OpeningVolume);
    waveAudio1->StopPlayback();
    waveAudio1->CloseOutput();
}
