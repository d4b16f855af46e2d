/*
 * Reads a sampler profile from the registry, checks its device indices against the counts found,
 * and makes the matching driver current. ReadSamplerProfile gives a plain result;
 * ChooseSamplerProfile turns it into messages, sets the globals CurrentProfile and CurrentDriver,
 * and wires that driver to the dialog's panel, receive stream and MIDI ports.
 */
#include "sampler/ProfileChoice.h"

#include "platform/messages/MessageService.h"
#include "platform/registry/Registry.h"
#include "sampler/MidiSystemNotice.h"
#include "sampler/SamplerDrivers.h"

#include <exception>

const QString PresetReadErrorText =
    QStringLiteral("Error reading preset - may be corrupted!\r\nCheck settings in preset manager");
const QString DeviceRangeErrorText =
    QStringLiteral("Device ID out of range:\r\nCheck settings - MIDI or SCSI device may have been removed");

TProfileReadResult ReadSamplerProfile(const QString& Key, const QString& Name, TSamplerProfile& Profile)
{
    plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
    if (!Registry.OpenKey(Key, false))
        return TProfileReadResult::KeyMissing;
    try {
        // A value of another type is refused before any bytes are read; a value FromBytes cannot
        // parse, or one with a field ProfileFault names, is refused after.
        if (Registry.GetValueType(Name) != plat::REG_BINARY)
            return TProfileReadResult::Unusable;
        const std::optional<TSamplerProfile> Read = TSamplerProfile::FromBytes(Registry.ReadBinaryData(Name));
        if (!Read || !ProfileFault(*Read).isEmpty())
            return TProfileReadResult::Unusable;
        Profile = *Read;
        return TProfileReadResult::Read;
    } catch (const std::exception&) {
        return TProfileReadResult::Unusable;
    }
}

bool ProfileDevicesInRange(const TSamplerProfile& Profile, int MidiInputCount, int MidiOutputCount,
                           int HostAdapterCount)
{
    // The type index is checked first, so SamplerTypes is never indexed past its end here.
    if (Profile.SamplerType >= SamplerTypeCount)
        return false;
    const TSamplerTypeInfo& Type = SamplerTypes[Profile.SamplerType];
    if (Type.UsesMidiInput && Profile.MidiInputDevice >= MidiInputCount)
        return false;
    if (Type.UsesMidiOutput && Profile.MidiOutputDevice >= MidiOutputCount)
        return false;
    // SCSI is checked when the type needs it or the profile's own flag is set: host adapter 1 with
    // one adapter found is out of range.
    const bool Scsi = Type.UsesScsi || Profile.ScsiUsed != 0;
    return !(Scsi && Profile.ScsiHostAdapter >= HostAdapterCount);
}

TProfileChoiceResult ChooseSamplerProfile(const TProfileChoice& Choice)
{
    TSamplerProfile Profile;
    switch (ReadSamplerProfile(Choice.ProfilesKey, Choice.ProfileName, Profile)) {
    case TProfileReadResult::KeyMissing:
        CurrentDriver = nullptr;
        return TProfileChoiceResult::KeyMissing;
    case TProfileReadResult::Unusable:
        CurrentProfile = TSamplerProfile{};
        CurrentDriver = nullptr;
        plat::MessageDlg(PresetReadErrorText, plat::mtError, plat::mbOK);
        return TProfileChoiceResult::Refused;
    case TProfileReadResult::Read:
        break;
    }
    CurrentProfile = Profile;

    const TSamplerTypeInfo& Type = SamplerTypes[Profile.SamplerType];
    if (Type.UsesMidiInput || Type.UsesMidiOutput)
        ReportMissingMidiSystem();
    const bool InRange =
        ProfileDevicesInRange(Profile, Choice.MidiInputCount, Choice.MidiOutputCount, Choice.HostAdapterCount);
    if (!InRange)
        plat::MessageDlg(DeviceRangeErrorText, plat::mtError, plat::mbOK);

    // The driver is chosen and wired even when devices are out of range; only an empty table entry
    // refuses, after CurrentProfile was already set.
    CurrentDriver = DriverTable[Profile.SamplerType];
    if (!CurrentDriver)
        return TProfileChoiceResult::Refused;
    CurrentDriver->SetProfile(CurrentProfile);
    CurrentDriver->SetStatusPanel(Choice.StatusPanel);
    CurrentDriver->SetReceiveStream(Choice.ReceiveStream);
    CurrentDriver->SetMidiPorts(Choice.MidiInput, Choice.MidiOutput);
    return InRange ? TProfileChoiceResult::Chosen : TProfileChoiceResult::DevicesOutOfRange;
}
