// The configuration wizard as the main window runs it: from the Help menu and once at start. Main thread.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "platform/registry/Registry.h"
#include "platform/threads/MainThread.h"
#include "sampler/SamplerProfile.h"
#include "shell/Edition.h"
#include "shell/OstrelWizard.h"
#include "shell/WaveOutputControl.h"

namespace {

QString ProfilesKey()
{
    return QString::fromUtf16(&CurrentEdition() == &CorvaneEdition ? CorvaneSamplerProfilesKey
                                                                    : OstrelSamplerProfilesKey);
}

// The profile under Name, its key created when missing (as on every first start); false when the
// registry refused the write.
bool StoreProfile(const QString& Name, const TSamplerProfile& Profile)
{
    try {
        plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
        if (!Key.OpenKey(QStringLiteral("\\") + ProfilesKey(), true))
            return false;
        Key.WriteBinaryData(Name, Profile.ToBytes());
        return true;
    } catch (const plat::ERegistryException&) {
        return false;
    }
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
    // The SCSI lists come from the profile manager's scan once it reports one.
    TOstrelWizard Wizard(nullptr, {}, {}, CDExtractPath, VSTPath);
    Wizard.WaveOutputID = WaveDeviceID;
    Wizard.WaveInputID = WaveInputDeviceID;
    Wizard.MidiInputID = MidiInputChoice;
    Wizard.MidiOutputID = MidiOutputChoice;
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
