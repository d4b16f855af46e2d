// Record: the recording dialog over waveAudio1, and a kept recording taken over as a new document.
// Main thread only; the peak cache of the new sound is built on a worker under a locked window.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/WaveDevice.h"
#include "engine/ui/RecordDialog.h"
#include "platform/threads/MainThread.h"
#include "shell/HostDialogRunner.h"
#include "shell/MemoryDocument.h"
#include "shell/NewSampleSource.h"

#include <algorithm>
#include <memory>

namespace {

constexpr quint32 DefaultRate = 44100;
constexpr int MaxFolderLength = 255;

// The display units of the View menu; bytes when the setting is not a number.
int DisplayUnitsCode(const TMainForm& F)
{
    bool Number = false;
    const int Units = F.RecentDirList[8].toInt(&Number);
    return Number ? Units : 4;
}

void RecordNewDocument(TMainForm& F)
{
    if (F.WorkerRunning() || F.waveAudio1 == nullptr)
        return;
    TWaveDevice& Audio = *F.waveAudio1;
    if (Audio.Playing)
        F.StopButtonClick(&F);
    // The dialog has the device to itself while it is shown; the next play opens the output again.
    if (Audio.OutputOpen)
        Audio.CloseOutput();
    F.SetBusy(true);
    F.ApplyWaveDeviceSettings();

    auto Form = std::make_unique<TRecordForm>(&F, DisplayUnitsCode(F));
    Form->TempFolder = F.TempFolder.left(MaxFolderLength);
    Form->waveAudio1 = &Audio;
    Form->Rate = FileLoaded ? SampleRate : DefaultRate;
    Form->Channels = FileLoaded ? static_cast<quint8>(ChannelCount) : 1;
    Form->Bits = 16;
    QWidget* Owner = Form.get();
    Form->ChooseFormat = [Owner](quint16& Bits, quint32& Rate, quint8& Channels) {
        return ChooseNewSampleFormat(Owner, Bits, Rate, Channels);
    };
    RunHostDialog(*Form);
    if (!Form->RecordingKept()) {
        F.SetBusy(false);
        return;
    }
    TFileAndMemoryStream* Recording = Form->TakeRecording();
    if (Recording == nullptr) {
        F.SetBusy(false);
        return;
    }

    ScanPending = false;
    PointsChanged = false;
    F.NewRate = static_cast<qint32>(Form->Rate);
    BitsPerSample = 16;
    F.NewChannels = Form->Channels;
    ChannelCount = Form->Channels;
    F.NewLength = std::min(Form->RecordedLength(), Recording->GetSize());
    SampleDataLength = F.NewLength;
    F.LockUI();
    Form.reset();

    AdoptSampleStore(F, Recording);
    StartMemoryDocument(F, QStringLiteral("Untitled.wav"));
}

}  // namespace

void TMainForm::DoRecord(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    // The recording would replace the store a worker is using.
    if (WorkerRunning() || waveAudio1 == nullptr)
        return;
    QuerySaveThen(Sender, [this](QObject*) { RecordNewDocument(*this); });
}
