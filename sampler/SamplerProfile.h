#pragma once
// The sampler profile: how one sampler is reached, stored as a 16-byte REG_BINARY registry value
// named after the profile (HKEY_LOCAL_MACHINE, SamplerProfilesKey of the edition). Byte layout,
// read and written field by field:
//
//     0 MIDI input device     4 system-exclusive device id    8 MIDI out used     12..15 sample-number
//     1 MIDI output device    5 MIDI channel                  9 sampler type             offset, signed
//     2 SCSI host adapter     6 open loop                    10..11 reserved (written 0)  32-bit LE
//     3 SCSI target           7 SCSI used
//
// A list index of -1 (nothing selected) is stored as 255. Plain values: any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

constexpr int SamplerProfileSize = 16;
constexpr int SamplerTypeCount = 8;
constexpr quint8 NothingSelected = 255;
constexpr qint32 MinSampleNumberOffset = -1024;
constexpr qint32 MaxSampleNumberOffset = 1024;

// The profile keys of the two editions.
inline constexpr const char16_t* OstrelSamplerProfilesKey = u"SOFTWARE\\Quorvel Software\\Ostrel\\Samplers";
inline constexpr const char16_t* CorvaneSamplerProfilesKey =
    u"SOFTWARE\\Quorvel Software\\Corvane (Advanced)\\Samplers";

struct TSamplerProfile {
    quint8 MidiInputDevice = 0;
    quint8 MidiOutputDevice = 0;
    quint8 ScsiHostAdapter = 0;
    quint8 ScsiTarget = 0;
    quint8 SysexDeviceId = 1;
    quint8 MidiChannel = 1;
    quint8 OpenLoop = 0;
    quint8 ScsiUsed = 0;
    quint8 MidiOutUsed = 0;
    quint8 SamplerType = 0;
    std::array<quint8, 2> Reserved{};
    qint32 SampleNumberOffset = 0;

    // The 16 bytes; the reserved bytes are written as they are held (0 unless read from a value).
    QByteArray ToBytes() const;
    // The record of exactly 16 bytes; nothing for any other size. The fields are not range-checked
    // here (see ProfileFault).
    static std::optional<TSamplerProfile> FromBytes(const QByteArray& Bytes);

    friend bool operator==(const TSamplerProfile&, const TSamplerProfile&) = default;
};

// A list index as a profile byte: -1 (or any index outside 0..254) becomes 255.
quint8 ProfileIndexByte(int Index);

// What a driver needs of the sampler: the links of its type.
enum class TSamplerDriverKind { SampleDump, Smdi, Akai };
struct TSamplerTypeInfo {
    const char16_t* Name;
    TSamplerDriverKind Driver;
    bool UsesMidiInput;
    bool UsesMidiOutput;
    bool UsesScsi;
};

// The eight sampler types, in the profile manager's order (index = type byte).
extern const std::array<TSamplerTypeInfo, SamplerTypeCount> SamplerTypes;
// Their names, in the same order.
QStringList SamplerTypeNames();

// Why a profile may not be used: empty when every field lies in its range (type 0..7, channel 1..16,
// system-exclusive id 1..16, offset -1024..1024, and target 0..7 when the profile addresses SCSI, by
// its flag or its type). The text is for logs and tests; users see the preset message.
QString ProfileFault(const TSamplerProfile& Profile);
