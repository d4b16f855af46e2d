#pragma once
// The change of profile in a transfer dialog's profile list: the listed profile becomes CurrentProfile
// and its driver CurrentDriver, wired to the main window's status panel, ports and sample store
// (ChooseSamplerProfile, with the device counts of this machine and the host adapters the profile
// manager found). Main thread.

class QComboBox;

// Nothing happens while List shows "No Presets Stored" or no SamplerHost is installed.
void ChooseListedProfile(const QComboBox& List);
