#pragma once
// Choosing a sampler profile: what the Sampler Transfer and Batch sample transfer dialogs do when the
// user picks a profile (and the profile manager's reading of one).
//
// ChooseSamplerProfile:
//   1. Reads the profile's value from HKEY_LOCAL_MACHINE Key (opened, never created) into
//      CurrentProfile. A profile is accepted only as 16 bytes of REG_BINARY whose fields lie in their
//      ranges (ProfileFault); any other value, or a read that throws, shows
//      "Error reading preset - may be corrupted!\r\nCheck settings in preset manager" (error box),
//      resets CurrentProfile, empties CurrentDriver and starts nothing.
//   2. When the profile's type uses MIDI, the missing-MIDI-system notice if it is due
//      (MidiSystemNotice.h). Then the devices of the ports the type uses: a MIDI input or output
//      index, or a host-adapter index, not below the number of such devices shows once
//      "Device ID out of range:\r\nCheck settings - MIDI or SCSI device may have been removed"
//      (error box); the steps below run all the same (the driver's own open then fails).
//   3. CurrentDriver := DriverTable[type].
//   4. SetProfile, SetStatusPanel, SetReceiveStream, SetMidiPorts on it.
// When the key cannot be opened nothing is read and CurrentDriver is emptied. Main thread.

#include "sampler/SamplerProfile.h"

#include <QString>

class TStatusPanel;
class TFileAndMemoryStream;
class TMidiInput;
class TMidiOutput;

struct TProfileChoice {
    QString ProfilesKey;   // OstrelSamplerProfilesKey or CorvaneSamplerProfilesKey
    QString ProfileName;   // the profile list's text
    int MidiInputCount = 0;
    int MidiOutputCount = 0;
    int HostAdapterCount = 0;  // host adapters the scan found
    TStatusPanel* StatusPanel = nullptr;
    TFileAndMemoryStream* ReceiveStream = nullptr;
    TMidiInput* MidiInput = nullptr;
    TMidiOutput* MidiOutput = nullptr;
};

enum class TProfileChoiceResult {
    Chosen,             // CurrentDriver set and wired
    DevicesOutOfRange,  // the same, after the device-range message
    KeyMissing,         // the profiles key could not be opened
    Refused,            // the value is not a usable profile (message shown)
};

TProfileChoiceResult ChooseSamplerProfile(const TProfileChoice& Choice);

enum class TProfileReadResult { Read, KeyMissing, Unusable };
// Step 1 without its message: reads and checks the value Name under Key into Profile (left as it was
// unless Read). Main thread or any thread with its own registry object.
TProfileReadResult ReadSamplerProfile(const QString& Key, const QString& Name, TSamplerProfile& Profile);

// Step 2's test: true when every port the profile's type uses has an index below its device count.
bool ProfileDevicesInRange(const TSamplerProfile& Profile, int MidiInputCount, int MidiOutputCount,
                           int HostAdapterCount);

extern const QString PresetReadErrorText;
extern const QString DeviceRangeErrorText;
