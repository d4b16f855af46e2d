/*
 * Gathers what a profile choice needs from the host and the MIDI and profile-manager layers and
 * hands it to ChooseSamplerProfile; the host adapter count is 0 while no profile manager form
 * exists.
 */
#include "sampler/ui/ProfileChange.h"

#include "engine/DocumentState.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/ProfileChoice.h"
#include "sampler/ui/ProfileList.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SamplerHost.h"

#include <QComboBox>

void ChooseListedProfile(const QComboBox& List)
{
    // An empty list or the placeholder item names no profile, so nothing is chosen and
    // CurrentProfile keeps its value.
    if (SamplerHost == nullptr || List.count() == 0 || NoPresetsStored(List))
        return;
    TProfileChoice Choice;
    Choice.ProfilesKey = SamplerHost->ProfilesKey();
    Choice.ProfileName = List.currentText();
    Choice.MidiInputCount = TMidiInput::NumDevs();
    Choice.MidiOutputCount = TMidiOutput::NumDevs();
    Choice.HostAdapterCount = GeneralProfileManagerForm != nullptr ? GeneralProfileManagerForm->HostAdapterCount() : 0;
    Choice.StatusPanel = &SamplerHost->StatusPanel();
    Choice.ReceiveStream = SampleStore;
    Choice.MidiInput = &SamplerHost->MidiInput1();
    Choice.MidiOutput = &SamplerHost->MidiOutput1();
    ChooseSamplerProfile(Choice);
}
