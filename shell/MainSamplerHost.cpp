/*
 * Connects the sampler dialogs to the main window. A private host object is made as the window's
 * Qt child and owns the MIDI ports, status panel, segment reader and drivers. It installs itself
 * as the global SamplerHost for as long as it lives. Its overrides pass settings, busy state,
 * help, the wizard and wave-output requests through to the window and its waveAudio1 device.
 * StartReceivedDocument turns a received sample into a new document through a scan worker.
 */
#include "shell/MainSamplerHost.h"

#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "engine/WaveDevice.h"
#include "engine/WaveSmoother.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/SamplerProfile.h"
#include "sampler/StatusPanel.h"
#include "shell/ApplicationHelp.h"
#include "shell/Edition.h"
#include "shell/FileCommandSupport.h"
#include "shell/MainWindow.h"

#include <QLabel>

namespace {

constexpr quint16 MidiInputRingSize = 4096;
constexpr quint16 MidiInputSysexSize = 4096;

class TMainSamplerHost : public QObject, public TSamplerHost {
public:
    // The QObject parent makes the window delete this host with itself, so the host never outlives
    // FWindow.
    explicit TMainSamplerHost(TMainForm& Window)
        : QObject(&Window)
        , FWindow(Window)
        , FPanel([this](const QString& Text) {
            // StatusPanel returns null for a panel that does not exist, and the text is then
            // dropped.
            if (QLabel* Panel = FWindow.StatusPanel(1))
                Panel->setText(Text);
        })
    {
        FMidiInput.SetCapacity(MidiInputRingSize);
        FMidiInput.SetSysexBufferSize(MidiInputSysexSize);
        // Installing here replaces any earlier host; nothing keeps the earlier one installed.
        SamplerHost = this;
    }
    ~TMainSamplerHost() override
    {
        // The global is cleared only when it still points here, so destroying a replaced host
        // leaves the newer one in place.
        if (SamplerHost == this)
            SamplerHost = nullptr;
    }

    QString ProfilesKey() const override
    {
        // The Ostrel key is used only when the current edition's product name equals that
        // edition's; every other edition gets the Corvane key.
        return QString::fromUtf16(CurrentEdition().ProductName == OstrelEdition.ProductName ? OstrelSamplerProfilesKey
                                                                                             : CorvaneSamplerProfilesKey);
    }
    TSamplerDrivers& Drivers() override { return FDrivers; }
    TMidiInput& MidiInput1() override { return FMidiInput; }
    TMidiOutput& MidiOutput1() override { return FMidiOutput; }
    TStatusPanel& StatusPanel() override { return FPanel; }
    TWaveSmoother& SegmentReader() override { return FReader; }

    int MidiChannelSetting() const override { return ::MidiChannelSetting; }
    void ClearHaidSetting() override { HaidSetting = 0; }
    void KeepMidiChoice(int InputIndex, int OutputIndex, int Channel) override
    {
        FWindow.MidiInputChoice = InputIndex;
        FWindow.MidiOutputChoice = OutputIndex;
        ::MidiChannelSetting = Channel;
    }

    // Both must hold: the edition allows the wizard at start and the window's setting asks for it.
    bool WizardDueAtStart() const override { return CurrentEdition().WizardAtStart && FWindow.WizardOnStartup; }
    void ShowWiz() override { FWindow.ShowWiz(); }

    void ShowHelp(int Context) override { ApplicationHelpContext(Context); }

    bool IsBusy() const override { return FWindow.IsBusy(); }
    void SetBusy(bool Busy) override { FWindow.SetBusy(Busy); }
    void ReleaseWaveOutput() override
    {
        if (FWindow.waveAudio1 == nullptr)
            return;
        // Playback is stopped before the output is closed; a device that is neither playing nor
        // open is left as it is.
        if (FWindow.waveAudio1->Playing)
            FWindow.StopButtonClick(&FWindow);
        if (FWindow.waveAudio1->OutputOpen)
            FWindow.waveAudio1->CloseOutput();
    }
    void SetWaveFormat(quint32 Rate, quint16 Channels, quint16 Bits) override
    {
        if (FWindow.waveAudio1 == nullptr)
            return;
        FWindow.waveAudio1->Rate = Rate;
        // Channels and Bits are cut to 8 bits, so values above 255 wrap.
        FWindow.waveAudio1->Channels = quint8(Channels);
        FWindow.waveAudio1->Bits = quint8(Bits);
    }
    QString DocumentName() const override { return FWindow.DocumentName; }
    TKeymapSettings& KeymapSettings() override { return FWindow.KeymapSettings; }
    // The template command writes nothing yet.
    void SaveMidiTimingTemplate() override {}
    void StartReceivedDocument(const QString& Name) override
    {
        // The window takes its new length, channels and rate from the engine's current values and
        // gives both names Name. It then shows progress and sets itself busy before the worker
        // starts. NewDocumentReady runs once the scan ends.
        FWindow.NewLength = SampleDataLength;
        FWindow.NewChannels = ChannelCount;
        FWindow.NewRate = qint32(SampleRate);
        FWindow.NewDocumentName = Name;
        FWindow.DocumentName = Name;
        filecmd::ShowProgress(ProgressOperation::CreatingPeakFile);
        FWindow.SetBusy(true);
        filecmd::StartWorker<TScanWaveThread>(new TScanWaveThread,
                                              [](TScanWaveThread*) { MainForm->NewDocumentReady(); });
    }

private:
    TMainForm& FWindow;
    TMidiInput FMidiInput;
    TMidiOutput FMidiOutput;
    TStatusPanel FPanel;
    TWaveSmoother FReader;
    TSamplerDrivers FDrivers;  // last: the drivers go first
};

}  // namespace

void InstallMainSamplerHost(TMainForm& Window)
{
    new TMainSamplerHost(Window);
}
