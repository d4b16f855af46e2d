#pragma once
// The device lists of the dialogs that make a sampler profile (the profile manager, the configuration
// wizard): the devices by name, each item carrying its index, or "No devices found" alone (carrying
// -1) when there are none; and whether the MIDI ports a sampler type uses are there. Main thread.

#include "sampler/SamplerProfile.h"

#include <QString>
#include <QStringList>

class QComboBox;

// Fills List with Names and chooses entry Current when there is one, else the first.
void FillDeviceList(QComboBox& List, const QStringList& Names, int Current);
// The index of the device chosen in a list FillDeviceList filled; -1 for none.
int ChosenDevice(const QComboBox& List);
// The devices the list holds (0 when it shows "No devices found").
int DeviceCount(const QComboBox& List);

// Whether the MIDI ports Type uses are chosen in the two lists: the output when it uses one, the
// input when it uses one.
bool MidiPortsChosen(const TSamplerTypeInfo& Type, const QComboBox& Input, const QComboBox& Output);
// Why a profile of Type cannot be made without them: "No MIDI ports found: this protocol needs a
// MIDI output" (" and a MIDI input" when it uses one) + ".".
QString MissingMidiPortsText(const TSamplerTypeInfo& Type);

extern const QString NoDevicesFoundText;
