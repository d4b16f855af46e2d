/*
 * Encodes a sampler profile as its 16-byte registry record and decodes it back, one field per byte
 * plus a little-endian 32-bit offset. It also holds the table of sampler types, which gives each
 * type byte its name, driver kind and links. It turns a list index into a profile byte and checks
 * every field's range before a profile is used.
 */
#include "sampler/SamplerProfile.h"

namespace {

qint32 ReadInt32LE(const QByteArray& Bytes, int Offset)
{
    // Each byte goes through quint8 before it is widened, so a negative char cannot sign-extend
    // into the higher bytes; for example, FF FF FF FF reads as -1.
    const auto Byte = [&](int I) { return quint32(quint8(Bytes[Offset + I])); };
    return qint32(Byte(0) | Byte(1) << 8 | Byte(2) << 16 | Byte(3) << 24);
}

void WriteInt32LE(QByteArray& Bytes, int Offset, qint32 Value)
{
    // The value is written in two's complement: -1024 becomes 0xFFFFFC00 and is stored as 00 FC FF
    // FF.
    const quint32 Raw = quint32(Value);
    for (int I = 0; I < 4; ++I)
        Bytes[Offset + I] = char(quint8(Raw >> (8 * I)));
}

}  // namespace

// The position of each entry is its type byte, so ProfileFault and DriverTable index this array by
// that byte; reordering it changes what stored profiles mean.
const std::array<TSamplerTypeInfo, SamplerTypeCount> SamplerTypes{{
    {u"Generic MIDI SDS", TSamplerDriverKind::SampleDump, true, true, false},
    {u"Generic SCSI SMDI", TSamplerDriverKind::Smdi, false, false, true},
    {u"Yamaha A3000 SCSI (needs MIDI out)", TSamplerDriverKind::Smdi, false, true, true},
    {u"Yamaha EX SCSI (needs MIDI out)", TSamplerDriverKind::Smdi, false, true, true},
    {u"E-mu ESI and EOS (E4 / E64) SCSI", TSamplerDriverKind::Smdi, false, false, true},
    {u"Akai S2000 / S3000XL / S3200XL SCSI", TSamplerDriverKind::Akai, false, false, true},
    {u"Yamaha A4000 SCSI (needs MIDI out)", TSamplerDriverKind::Smdi, false, true, true},
    {u"Yamaha A5000 SCSI (needs MIDI out)", TSamplerDriverKind::Smdi, false, true, true},
}};

QStringList SamplerTypeNames()
{
    QStringList Names;
    for (const TSamplerTypeInfo& Type : SamplerTypes)
        Names << QString::fromUtf16(Type.Name);
    return Names;
}

QByteArray TSamplerProfile::ToBytes() const
{
    QByteArray Bytes(SamplerProfileSize, '\0');
    Bytes[0] = char(MidiInputDevice);
    Bytes[1] = char(MidiOutputDevice);
    Bytes[2] = char(ScsiHostAdapter);
    Bytes[3] = char(ScsiTarget);
    Bytes[4] = char(SysexDeviceId);
    Bytes[5] = char(MidiChannel);
    Bytes[6] = char(OpenLoop);
    Bytes[7] = char(ScsiUsed);
    Bytes[8] = char(MidiOutUsed);
    Bytes[9] = char(SamplerType);
    Bytes[10] = char(Reserved[0]);
    Bytes[11] = char(Reserved[1]);
    WriteInt32LE(Bytes, 12, SampleNumberOffset);
    return Bytes;
}

std::optional<TSamplerProfile> TSamplerProfile::FromBytes(const QByteArray& Bytes)
{
    // A record of any other length, whether shorter or longer, gives nothing rather than a partly
    // filled profile.
    if (Bytes.size() != SamplerProfileSize)
        return std::nullopt;
    const auto Byte = [&](int I) { return quint8(Bytes[I]); };
    TSamplerProfile Profile;
    Profile.MidiInputDevice = Byte(0);
    Profile.MidiOutputDevice = Byte(1);
    Profile.ScsiHostAdapter = Byte(2);
    Profile.ScsiTarget = Byte(3);
    Profile.SysexDeviceId = Byte(4);
    Profile.MidiChannel = Byte(5);
    Profile.OpenLoop = Byte(6);
    Profile.ScsiUsed = Byte(7);
    Profile.MidiOutUsed = Byte(8);
    Profile.SamplerType = Byte(9);
    Profile.Reserved = {Byte(10), Byte(11)};
    Profile.SampleNumberOffset = ReadInt32LE(Bytes, 12);
    return Profile;
}

quint8 ProfileIndexByte(int Index)
{
    // For example, -1 becomes 255, 3 becomes 3, and 255 becomes 255 because only 0 to 254 pass.
    return Index >= 0 && Index < NothingSelected ? quint8(Index) : NothingSelected;
}

QString ProfileFault(const TSamplerProfile& Profile)
{
    // The type is checked first because the SCSI test below indexes SamplerTypes by it.
    if (Profile.SamplerType >= SamplerTypeCount)
        return QStringLiteral("sampler type %1 is not 0 to 7").arg(Profile.SamplerType);
    if (Profile.MidiChannel < 1 || Profile.MidiChannel > 16)
        return QStringLiteral("MIDI channel %1 is not 1 to 16").arg(Profile.MidiChannel);
    if (Profile.SysexDeviceId < 1 || Profile.SysexDeviceId > 16)
        return QStringLiteral("device id %1 is not 1 to 16").arg(Profile.SysexDeviceId);
    if (Profile.SampleNumberOffset < MinSampleNumberOffset || Profile.SampleNumberOffset > MaxSampleNumberOffset)
        return QStringLiteral("sample-number offset %1 is not -1024 to 1024").arg(Profile.SampleNumberOffset);
    // The target counts only when SCSI is in use: type 0 with ScsiUsed 0 accepts target 9, while
    // any type whose UsesScsi is true refuses it.
    const bool Scsi = Profile.ScsiUsed != 0 || SamplerTypes[Profile.SamplerType].UsesScsi;
    if (Scsi && Profile.ScsiTarget > 7)
        return QStringLiteral("SCSI target %1 is not 0 to 7").arg(Profile.ScsiTarget);
    return {};
}
