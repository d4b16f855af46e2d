#pragma once
// The stored profiles as the sampler dialogs list them, and the check every transfer passes first.
// Main thread.

#include <QString>

class QComboBox;

// The item an empty profiles key gives the list.
extern const QString NoPresetsStoredText;

// Fills List with the value names under Key (HKEY_LOCAL_MACHINE; the key is created when missing), in
// the registry's order, and selects the index it had (the first item when that is no longer there).
// An empty key, or one that cannot be opened, gives the single item "No Presets Stored", selected.
// Signals of List are blocked meanwhile.
void FillProfileList(QComboBox& List, const QString& Key);

// Selects Index in List when it names an item, else the first item. Signals are blocked meanwhile.
void SelectProfileIndex(QComboBox& List, int Index);

// True when List shows the one item "No Presets Stored".
bool NoPresetsStored(const QComboBox& List);

// Before a transfer: "No presets found - use the preset manager to add a preset." when List shows no
// profile, "Cannot initialise SCSI interface!" when CurrentProfile needs SCSI and the SCSI layer is
// not bound, and the preset-reading message when no driver was chosen (the profile was refused). Each
// in an error box titled "Error"; true when the transfer may start.
bool TransferProfileCheck(const QComboBox& List);
