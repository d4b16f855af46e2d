#pragma once
// TOstrelWizard: the configuration wizard. It walks a new user through the audio devices, the VST
// plug-in folder, the CD extraction folder and, optionally, a first sampler profile; the main
// window's ShowWiz runs it and applies GetResults. The cut edition has no recording-device list and
// no VST and CD folder pages. Main thread only; made for one run.
//
// The pages in the order of Next: Welcome, Audio Device Selection, VST Path, CD ripper path, Sampler
// Profile, Protocol Selection, then SCSI devices and/or MIDI devices as the protocol's name asks
// ("SCSI" in it: the SCSI page; "MIDI" in it, or no "SCSI": the MIDI page), Miscellaneous Sampler
// Options, Profile Name, Configuration Complete. "Skip" on Sampler Profile goes straight to the last
// page. Nothing counts as finished until Finish is pressed; Cancel on any page leaves the results
// unfinished. A device list with nothing to choose shows "No devices found" (stored as 255); the MIDI
// page's Next stays disabled while a port the protocol uses is missing (the output, and for the
// Sample Dump Standard the input), so no MIDI profile is made without its ports. Entering the MIDI
// page gives the missing-MIDI-system notice when it is due (sampler/MidiSystemNotice.h).

#include "sampler/SamplerProfile.h"
#include "shell/Wizard.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

struct TWizardResults {
    bool Finished = false;
    bool ProfileMade = false;
    // Only when finished: the chosen devices (-1 the default device, never below) and folders.
    qint32 WaveInputID = -1;
    qint32 WaveOutputID = -1;
    QString VSTFolder;
    QString CDFolder;
    // Only when the profile was made as well.
    QString ProfileName;
    TSamplerProfile Profile;
};

// Where VST plug-ins are likely to be when no folder is set: the value "VSTPluginsPath" of
// HKEY_LOCAL_MACHINE "Software\VST", the first folder of $VST_PATH that exists, then the first of
// ~/.vst, /usr/lib/vst, /usr/lib/lxvst, /usr/local/lib/vst that exists; empty when none does.
QString GuessVSTFolder();

class TOstrelWizard : public TelWizard {
    Q_OBJECT
public:
    // ScsiDevices and HostAdapters fill the SCSI lists (entry 0 chosen); CDFolder and VSTFolder the
    // folder edits.
    TOstrelWizard(QWidget* Owner, const QStringList& ScsiDevices, const QStringList& HostAdapters,
                  const QString& CDFolder, const QString& VSTFolder);

    // The devices in use, chosen in the lists when the wizard is shown (set before Execute): wave
    // device ids (-1 the default device) and MIDI port indexes. An id the system no longer has
    // chooses the default device, respectively the first port.
    qint32 WaveOutputID = -1;
    qint32 WaveInputID = -1;
    int MidiInputID = 0;
    int MidiOutputID = 0;

    TWizardResults GetResults() const;

    // Handlers, also called by tests.
    void ProtocolChange();
    void MidiPageEnter();
    void SkipClick();
    void VSTBrowseClick();
    void CDBrowseClick();

    TelWizardPage* WelcomePage;
    TelWizardPage* AudioPage;
    TelWizardPage* VSTPage = nullptr;  // full edition only
    TelWizardPage* CDPage = nullptr;   // full edition only
    TelWizardPage* SamplerProfilePage;
    TelWizardPage* ProtocolPage;
    TelWizardPage* ScsiPage;
    TelWizardPage* MidiPage;
    TelWizardPage* MiscPage;
    TelWizardPage* NamePage;
    TelWizardPage* CompletePage;

    QComboBox* ComboWave;   // entry 0 the default device (-1), entry N device N - 1
    QLabel* InputLabel;
    QComboBox* InputCombo;  // likewise; hidden in the cut edition
    QLineEdit* VSTPathEdit = nullptr;
    QLineEdit* CDPathEdit = nullptr;
    QPushButton* SkipButton;
    QComboBox* ProtocolCombo;  // the eight sampler types, in type order
    QComboBox* cmbHaid;
    QComboBox* cmbDevice;
    QLabel* MidiInputLabel;
    QComboBox* cmbInput;
    QComboBox* cmbOutput;
    QLabel* ChannelLabel;
    QLabel* NoMidiPortsLabel;  // shown when the protocol's ports are missing
    QSpinBox* ChannelUpDown;  // 1..16
    QCheckBox* OpenLoopBox;   // "Open loop"
    QSpinBox* OffsetUpDown;   // -1024..1024
    QSpinBox* SysexIdUpDown;  // 1..16
    QLineEdit* ProfileNameEdit;

protected:
    void FormShow() override;

private:
    TelWizardPage* MakePage(const QString& Name, const QString& Title);
    bool MidiPortsChosen() const;
    QString ProtocolText() const;
    const TSamplerTypeInfo& ProtocolType() const;

    QString FVSTFolder;
    QString FCDFolder;
    bool FProfileMade = false;
    bool FFinished = false;
};
