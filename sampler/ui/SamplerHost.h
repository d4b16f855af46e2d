#pragma once
// What the sampler dialogs need of the main window: the links it holds for the drivers (the drivers
// themselves, its MIDI ports, status panel 1 and its segment reader), a few of its settings, its busy
// flag and the commands a transfer ends in. The main window installs one (SamplerHost) in its
// creation, before the long-lived dialogs are made, and removes it when it goes; tests install their
// own. Main thread only.

#include <QString>
#include <QtGlobal>

class TMidiInput;
class TMidiOutput;
class TSamplerDrivers;
class TStatusPanel;
class TWaveSmoother;
struct TKeymapSettings;

class TSamplerHost {
public:
    virtual ~TSamplerHost() = default;

    // The edition's key of the stored profiles (HKEY_LOCAL_MACHINE).
    virtual QString ProfilesKey() const = 0;

    virtual TSamplerDrivers& Drivers() = 0;
    virtual TMidiInput& MidiInput1() = 0;
    virtual TMidiOutput& MidiOutput1() = 0;
    virtual TStatusPanel& StatusPanel() = 0;
    virtual TWaveSmoother& SegmentReader() = 0;

    // The setting "MidiChannel" as read at start.
    virtual int MidiChannelSetting() const = 0;
    // The settings byte behind "Haid", cleared when the profile manager is made.
    virtual void ClearHaidSetting() = 0;
    // The profile manager's MIDI lists and channel, which the main window writes at close as "MinID",
    // "MoutID" and "MidiChannel".
    virtual void KeepMidiChoice(int InputIndex, int OutputIndex, int Channel) = 0;

    // Whether the configuration wizard is due at start ("ShowWizardOnStartup" on, in the edition that
    // has the wizard), and running it.
    virtual bool WizardDueAtStart() const = 0;
    virtual void ShowWiz() = 0;

    virtual void ShowHelp(int Context) = 0;

    virtual bool IsBusy() const = 0;
    virtual void SetBusy(bool Busy) = 0;
    // Playback stopped and the wave output closed, so that a transfer has the sound to itself.
    virtual void ReleaseWaveOutput() = 0;
    // The format the wave output opens a received sound in.
    virtual void SetWaveFormat(quint32 Rate, quint16 Channels, quint16 Bits) = 0;
    // The full path of the document's file; empty when it has none.
    virtual QString DocumentName() const = 0;
    virtual TKeymapSettings& KeymapSettings() = 0;
    // The main window's Save Midi Timing Template command after a segment send.
    virtual void SaveMidiTimingTemplate() = 0;
    // A received sound lies in SampleStore with the document's format set: the main window names it
    // Name, shows the progress window and rebuilds the peak cache, then makes it the new document.
    virtual void StartReceivedDocument(const QString& Name) = 0;
};

// The installed host; null when none is installed.
extern TSamplerHost* SamplerHost;
