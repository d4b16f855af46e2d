// The configuration wizard as the main window runs it: from the Help menu and once at start. Main thread.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "platform/registry/Registry.h"
#include "platform/threads/MainThread.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/SamplerProfile.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SamplerHost.h"
#include "shell/Edition.h"
#include "shell/OstrelWizard.h"
#include "shell/WaveOutputControl.h"

#include <QApplication>
#include <QComboBox>

namespace {

// The profile under Name in the edition's profiles key, created when missing (as on every first start);
// false when the registry refused the write.
bool StoreProfile(const QString& Name, const TSamplerProfile& Profile)
{
    if (SamplerHost == nullptr)
        return false;
    try {
        plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
        if (!Key.OpenKey(QStringLiteral("\\") + SamplerHost->ProfilesKey(), true))
            return false;
        Key.WriteBinaryData(Name, Profile.ToBytes());
        return true;
    } catch (const plat::ERegistryException&) {
        return false;
    }
}

// The profile manager. At start the wizard runs from inside its creation, before the program body has
// made it GeneralProfileManagerForm; it is then the top-level dialog of that class.
TGeneralProfileManagerForm* ProfileManager()
{
    if (GeneralProfileManagerForm != nullptr)
        return GeneralProfileManagerForm;
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (auto* Manager = qobject_cast<TGeneralProfileManagerForm*>(Window))
            return Manager;
    return nullptr;
}

QStringList Items(const QComboBox* List)
{
    QStringList Texts;
    for (int I = 0; I < List->count(); ++I)
        Texts << List->itemText(I);
    return Texts;
}

}  // namespace

void TMainForm::ConfigWizardItemClick(QObject*)
{
    if (IsBusy())
        return;
    ShowWiz();
}

void TMainForm::ShowWiz()
{
    Q_ASSERT(plat::IsMainThread());
    const TEdition& Edition = CurrentEdition();
    QStringList ScsiDevices;
    QStringList HostAdapters;
    if (const TGeneralProfileManagerForm* Manager = ProfileManager()) {
        ScsiDevices = Items(Manager->cmbDevice);
        HostAdapters = Items(Manager->cmbHaid);
    }
    TOstrelWizard Wizard(nullptr, ScsiDevices, HostAdapters, CDExtractPath, VSTPath);
    Wizard.WaveOutputID = WaveDeviceID;
    Wizard.WaveInputID = WaveInputDeviceID;
    if (SamplerHost != nullptr) {
        Wizard.MidiInputID = SamplerHost->MidiInput1().DeviceID();
        Wizard.MidiOutputID = SamplerHost->MidiOutput1().DeviceID();
    }
    Wizard.Execute();
    const TWizardResults Results = Wizard.GetResults();
    if (!Results.Finished)
        return;

    if (FileLoaded) {
        StopPlayback();
        CloseWaveOutput(*this);
    }
    WaveDeviceID = Results.WaveOutputID;
    if (Edition.ChoosesWaveInput)
        WaveInputDeviceID = Results.WaveInputID;
    ApplyWaveDeviceSettings();
    if (FileLoaded)
        OpenWaveOutput(*this);
    if (Edition.VSTPlugins)
        VSTPath = Results.VSTFolder;
    if (Edition.CDExtraction)
        CDExtractPath = Results.CDFolder;

    if (Results.ProfileMade && !StoreProfile(Results.ProfileName, Results.Profile))
        plat::MessageDlg(QStringLiteral("The sampler profile \"%1\" could not be stored!").arg(Results.ProfileName),
                         plat::mtError, plat::mbOK);
}
