/*
 * Stands in for the main window in sampler dialog tests. Drivers, MIDI ports, the status panel and
 * the segment reader are real members handed out by reference. Each window request a dialog makes
 * is recorded in a public field for the test to inspect. The constructor installs the object as
 * the global SamplerHost and the destructor clears it, so only one host should live at a time, and
 * dialogs must be finished before it is destroyed.
 */
#pragma once
// A main window's side of the sampler dialogs for tests: real drivers, ports, status panel and
// segment reader, and a record of what the dialogs asked of the window. Installed while it lives.

#include "engine/WaveSmoother.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/KeymapRule.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/SamplerProfile.h"
#include "sampler/StatusPanel.h"
#include "sampler/ui/SamplerHost.h"

#include <QStringList>

class TFakeSamplerHost : public TSamplerHost {
public:
    // Dialogs find their window through this global pointer.
    TFakeSamplerHost() { SamplerHost = this; }
    ~TFakeSamplerHost() override { SamplerHost = nullptr; }

    QString ProfilesKey() const override { return QString::fromUtf16(OstrelSamplerProfilesKey); }
    TSamplerDrivers& Drivers() override { return FDrivers; }
    TMidiInput& MidiInput1() override { return Input; }
    TMidiOutput& MidiOutput1() override { return Output; }
    TStatusPanel& StatusPanel() override { return Panel; }
    TWaveSmoother& SegmentReader() override { return Reader; }
    // Every dialog sees MIDI channel setting 3.
    int MidiChannelSetting() const override { return 3; }
    void ClearHaidSetting() override {}
    void KeepMidiChoice(int InputIndex, int OutputIndex, int ChannelNumber) override
    {
        KeptInput = InputIndex;
        KeptOutput = OutputIndex;
        KeptChannel = ChannelNumber;
    }
    bool WizardDueAtStart() const override { return WizardDue; }
    void ShowWiz() override { ++WizardRuns; }
    void ShowHelp(int Context) override { HelpContexts << Context; }
    bool IsBusy() const override { return Busy; }
    // Each change is kept in order, so a test can check that the last one turned busy off.
    void SetBusy(bool Value) override
    {
        Busy = Value;
        BusyChanges << Value;
    }
    void ReleaseWaveOutput() override { ++OutputReleases; }
    void SetWaveFormat(quint32 Rate, quint16 Channels, quint16 Bits) override
    {
        WaveRate = Rate;
        WaveChannels = Channels;
        WaveBits = Bits;
    }
    QString DocumentName() const override { return Document; }
    TKeymapSettings& KeymapSettings() override { return Keymap; }
    void SaveMidiTimingTemplate() override { ++TemplateSaves; }
    void StartReceivedDocument(const QString& Name) override { ReceivedNames << Name; }

    TMidiInput Input;
    TMidiOutput Output;
    QStringList PanelTexts;
    // Every text the panel shows is also appended to PanelTexts.
    TStatusPanel Panel{[this](const QString& Text) { PanelTexts << Text; }};
    TWaveSmoother Reader;
    TKeymapSettings Keymap;
    QString Document;
    bool WizardDue = false;
    int WizardRuns = 0;
    QList<int> HelpContexts;
    bool Busy = false;
    QList<bool> BusyChanges;
    int OutputReleases = 0;
    quint32 WaveRate = 0;
    quint16 WaveChannels = 0;
    quint16 WaveBits = 0;
    int TemplateSaves = 0;
    QStringList ReceivedNames;
    // -1 means KeepMidiChoice was never called.
    int KeptInput = -1;
    int KeptOutput = -1;
    int KeptChannel = -1;

private:
    // The real driver set, handed out through Drivers.
    TSamplerDrivers FDrivers;
};
