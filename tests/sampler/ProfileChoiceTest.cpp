/*
 * Tests ChooseSamplerProfile, which reads a named 16-byte profile from the registry under
 * ProfilesKey and checks it against the device counts. It then sets CurrentDriver from DriverTable
 * by sampler type, wires that driver and sets CurrentProfile. A refused value shows a message and
 * leaves no driver or profile set, while device indexes out of range still choose and wire the
 * driver. The fixture puts a recording fake in every DriverTable slot so the wiring calls can be
 * seen, and clears the table afterwards. The byte layout and the type names are tested too.
 */
#include "platform/registry/Registry.h"
#include "sampler/ProfileChoice.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/StatusPanel.h"
#include "tests/sampler/ProfileRegistry.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Records the wiring calls a chosen driver gets.
class TWiringRecordingDriver : public TSamplerClass {
public:
    // Each override appends its name, so Calls shows the order in which the driver was wired.
    void SetProfile(const TSamplerProfile& P) override { Calls << "SetProfile"; Profile = P; }
    void SetStatusPanel(TStatusPanel* P) override { Calls << "SetStatusPanel"; Panel = P; }
    void SetReceiveStream(TFileAndMemoryStream*) override { Calls << "SetReceiveStream"; }
    void SetMidiPorts(TMidiInput*, TMidiOutput*) override { Calls << "SetMidiPorts"; }
    QStringList Calls;
    TSamplerProfile Profile;
    TStatusPanel* Panel = nullptr;
};

// A profile that passes the checks for Type: channel 3, device id 1, target 5, and the SCSI and
// MIDI-out flags copied from SamplerTypes for that type.
TSamplerProfile ValidProfile(quint8 Type)
{
    TSamplerProfile P;
    P.SamplerType = Type;
    P.MidiChannel = 3;
    P.SysexDeviceId = 1;
    P.ScsiTarget = 5;
    P.ScsiUsed = SamplerTypes[Type].UsesScsi;
    P.MidiOutUsed = SamplerTypes[Type].UsesMidiOutput;
    return P;
}

// Reports Devices MIDI inputs, MIDI outputs and host adapters, four of each by default.
TProfileChoice Choice(const QString& Name, int Devices = 4)
{
    TProfileChoice C;
    C.ProfilesKey = SamplerProfilesKey;
    C.ProfileName = Name;
    C.MidiInputCount = Devices;
    C.MidiOutputCount = Devices;
    C.HostAdapterCount = Devices;
    return C;
}

class ProfileChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Whatever type is chosen, the choice lands on Fake.
        for (TSamplerClass*& Entry : DriverTable)
            Entry = &Fake;
        CurrentDriver = nullptr;
        CurrentProfile = {};
    }
    void TearDown() override
    {
        // Clears the slots so no later test finds a pointer to this fixture's destroyed Fake.
        DriverTable.fill(nullptr);
        CurrentDriver = nullptr;
    }
    TWiringRecordingDriver Fake;
};

TEST(SamplerProfile, BytesAreLaidOutFieldByField)
{
    TSamplerProfile P;
    P.MidiInputDevice = ProfileIndexByte(-1);
    P.MidiOutputDevice = 2;
    P.ScsiHostAdapter = 1;
    P.ScsiTarget = 6;
    P.SysexDeviceId = 16;
    P.MidiChannel = 10;
    P.OpenLoop = 1;
    P.ScsiUsed = 1;
    P.MidiOutUsed = 0;
    P.SamplerType = 7;
    P.SampleNumberOffset = -1;
    // The 16 bytes follow the field order, with SampleNumberOffset as a 4-byte little-endian
    // signed value at offset 12. FromBytes reads them back into an equal profile.
    const QByteArray Bytes = P.ToBytes();
    EXPECT_EQ(Bytes, QByteArray::fromHex("ff020106100a010100070000ffffffff"));
    EXPECT_EQ(TSamplerProfile::FromBytes(Bytes), P);

    P.SampleNumberOffset = 1024;
    // 1024 and -1024 in little-endian two's complement.
    EXPECT_EQ(P.ToBytes().mid(12), QByteArray::fromHex("00040000"));
    P.SampleNumberOffset = -1024;
    EXPECT_EQ(P.ToBytes().mid(12), QByteArray::fromHex("00fcffff"));
    // Only exactly 16 bytes read back; 15 or 17 bytes give an empty result.
    EXPECT_FALSE(TSamplerProfile::FromBytes(QByteArray(15, '\0')));
    EXPECT_FALSE(TSamplerProfile::FromBytes(QByteArray(17, '\0')));
}

TEST(SamplerProfile, TypeNamesAreInTypeOrder)
{
    EXPECT_EQ(SamplerTypeNames(),
              QStringList({"Generic MIDI SDS", "Generic SCSI SMDI", "Yamaha A3000 SCSI (needs MIDI out)",
                           "Yamaha EX SCSI (needs MIDI out)", "E-mu ESI and EOS (E4 / E64) SCSI",
                           "Akai S2000 / S3000XL / S3200XL SCSI", "Yamaha A4000 SCSI (needs MIDI out)",
                           "Yamaha A5000 SCSI (needs MIDI out)"}));
}

TEST(SamplerProfile, EachTypeChoosesItsDriver)
{
    // Real drivers, wired without a panel. DriverTable holds SDST for type 0, the Akai driver for
    // type 5 and the SMIDI driver for the other types.
    TSamplerDrivers Drivers;
    Drivers.Wire(nullptr);
    TSamplerClass* const Expected[] = {Drivers.SDST.get(),        Drivers.SMIDIDriver.get(),
                                       Drivers.SMIDIDriver.get(), Drivers.SMIDIDriver.get(),
                                       Drivers.SMIDIDriver.get(), Drivers.AkaiDriver.get(),
                                       Drivers.SMIDIDriver.get(), Drivers.SMIDIDriver.get()};
    for (quint8 Type = 0; Type < SamplerTypeCount; ++Type) {
        SCOPED_TRACE(Type);
        StoreProfileValue("P", ValidProfile(Type).ToBytes());
        // Cleared on each round, so the check proves that this choice set the driver.
        CurrentDriver = nullptr;
        EXPECT_EQ(ChooseSamplerProfile(Choice("P")), TProfileChoiceResult::Chosen);
        EXPECT_EQ(CurrentDriver, Expected[Type]);
        EXPECT_EQ(CurrentProfile, ValidProfile(Type));
    }
}

TEST_F(ProfileChoiceTest, ChosenDriverIsWiredWithTheProfile)
{
    TSamplerProfile P = ValidProfile(2);
    P.SampleNumberOffset = -1;
    StoreProfileValue("Yamaha", P.ToBytes());
    TStatusPanel Panel;
    TProfileChoice C = Choice("Yamaha");
    C.StatusPanel = &Panel;

    EXPECT_EQ(ChooseSamplerProfile(C), TProfileChoiceResult::Chosen);
    EXPECT_EQ(CurrentDriver, &Fake);
    // Wiring happens in this order: profile, status panel, receive stream, then MIDI ports.
    EXPECT_EQ(Fake.Calls, QStringList({"SetProfile", "SetStatusPanel", "SetReceiveStream", "SetMidiPorts"}));
    EXPECT_EQ(Fake.Profile.SampleNumberOffset, -1);
    EXPECT_EQ(Fake.Panel, &Panel);
}

TEST_F(ProfileChoiceTest, UnusableValuesShowThePresetMessageAndStartNothing)
{
    struct Case {
        const char* What;
        QByteArray Bytes;
        bool AsText = false;
    };
    // Copies a valid type-1 profile with one byte replaced; the case names show which offset holds
    // which field.
    const auto With = [](int Offset, quint8 Value) {
        QByteArray B = ValidProfile(1).ToBytes();
        B[Offset] = char(Value);
        return B;
    };
    QByteArray OffsetTooBig = ValidProfile(0).ToBytes();
    OffsetTooBig.replace(12, 4, QByteArray::fromHex("01040000"));  // 1025
    QByteArray OffsetTooSmall = ValidProfile(0).ToBytes();
    OffsetTooSmall.replace(12, 4, QByteArray::fromHex("fffbffff"));  // -1025
    const Case Cases[] = {
        {"type 8", With(9, 8)},
        {"type 255", With(9, 255)},
        {"15 bytes", ValidProfile(1).ToBytes().left(15)},
        {"17 bytes", ValidProfile(1).ToBytes() + '\0'},
        {"text value", {}, true},
        {"channel 0", With(5, 0)},
        {"channel 17", With(5, 17)},
        {"device id 0", With(4, 0)},
        {"device id 17", With(4, 17)},
        {"offset 1025", OffsetTooBig},
        {"offset -1025", OffsetTooSmall},
        {"SCSI target 8", With(3, 8)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        // A good profile chosen first: a refused one must not leave its driver or bytes behind.
        StoreProfileValue("Good", ValidProfile(1).ToBytes());
        ASSERT_EQ(ChooseSamplerProfile(Choice("Good")), TProfileChoiceResult::Chosen);
        Fake.Calls.clear();
        if (C.AsText) {
            // A string value where binary bytes are expected is refused like a bad byte.
            plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(Registry.OpenKey(SamplerProfilesKey, true));
            Registry.WriteString("Bad", "0000000000000000");
        } else {
            StoreProfileValue("Bad", C.Bytes);
        }
        ScriptedMessages Boxes;
        Boxes.Expect(PresetReadErrorText, plat::mtError, plat::mbOK, plat::mrOk);
        // Each refusal shows PresetReadErrorText and resets CurrentDriver and CurrentProfile, and
        // Fake gets no wiring call.
        EXPECT_EQ(ChooseSamplerProfile(Choice("Bad")), TProfileChoiceResult::Refused);
        EXPECT_EQ(CurrentDriver, nullptr);
        EXPECT_EQ(CurrentProfile, TSamplerProfile{});
        EXPECT_TRUE(Fake.Calls.isEmpty());
    }
}

TEST_F(ProfileChoiceTest, TargetIsCheckedOnlyForScsiProfiles)
{
    TSamplerProfile Midi = ValidProfile(0);
    // Type 0 uses no SCSI, so a target of 255 goes unchecked.
    Midi.ScsiTarget = 255;
    StoreProfileValue("Midi", Midi.ToBytes());
    EXPECT_EQ(ChooseSamplerProfile(Choice("Midi")), TProfileChoiceResult::Chosen);
}

TEST_F(ProfileChoiceTest, MissingKeyReadsNothing)
{
    StoreProfileValue("P", ValidProfile(1).ToBytes());
    ASSERT_EQ(ChooseSamplerProfile(Choice("P")), TProfileChoiceResult::Chosen);
    TProfileChoice C = Choice("P");
    // A key that is not there gives KeyMissing and also clears the driver chosen just before.
    C.ProfilesKey = QString::fromUtf16(CorvaneSamplerProfilesKey);
    EXPECT_EQ(ChooseSamplerProfile(C), TProfileChoiceResult::KeyMissing);
    EXPECT_EQ(CurrentDriver, nullptr);
}

// Indexes run from 0 to count - 1, so an index equal to the count of 2, or 255, is out of range.
TEST_F(ProfileChoiceTest, IndexAtTheDeviceCountIsOutOfRange)
{
    struct Case {
        const char* What;
        quint8 Type;
        int Offset;       // profile byte holding the index
        quint8 Index;
        bool InRange;
    };
    // Two devices of each kind.
    const Case Cases[] = {
        {"MIDI input 1 of 2", 0, 0, 1, true},
        {"MIDI input 2 of 2", 0, 0, 2, false},
        {"MIDI output 2 of 2", 0, 1, 2, false},
        {"MIDI output 2 of 2 on a Yamaha type", 3, 1, 2, false},
        {"adapter 1 of 2", 1, 2, 1, true},
        {"adapter 2 of 2", 5, 2, 2, false},
        {"nothing selected as adapter", 1, 2, 255, false},
        // Ports the type does not use are not checked.
        {"MIDI input unused by SCSI type", 1, 0, 255, true},
        {"MIDI output unused by SMDI type", 4, 1, 9, true},
        {"adapter unused by MIDI type", 0, 2, 9, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        QByteArray Bytes = ValidProfile(C.Type).ToBytes();
        // Overwrites the one index byte the row names: offset 0 is the MIDI input, 1 the MIDI
        // output and 2 the adapter.
        Bytes[C.Offset] = char(C.Index);
        StoreProfileValue("P", Bytes);
        Fake.Calls.clear();
        CurrentDriver = nullptr;
        ScriptedMessages Boxes;
        if (!C.InRange)
            Boxes.Expect(DeviceRangeErrorText, plat::mtError, plat::mbOK, plat::mrOk);
        // Only an out-of-range index of a port the type uses shows DeviceRangeErrorText and gives
        // DevicesOutOfRange.
        EXPECT_EQ(ChooseSamplerProfile(Choice("P", 2)),
                  C.InRange ? TProfileChoiceResult::Chosen : TProfileChoiceResult::DevicesOutOfRange);
        // The driver is chosen and wired either way; its own open refuses the missing port.
        EXPECT_EQ(CurrentDriver, &Fake);
        EXPECT_EQ(Fake.Calls.size(), 4);
    }
}

}  // namespace
