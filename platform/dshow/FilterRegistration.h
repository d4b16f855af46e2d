#pragma once
// A filter's registration as the mapper keeps it: class id, friendly name, merit and pins, with the
// "FilterData" byte layout under which it is stored in the registry (all little-endian):
//     u32 version (2), u32 merit, u32 pin count, then per pin:
//         u32 flags, u32 instances, u32 type count, u8 has category, [16-byte category GUID],
//         per type: 16-byte major type GUID, 16-byte minor type GUID
// A GUID is stored as u32 Data1, u16 Data2, u16 Data3, 8 bytes Data4. Pure functions; any thread.

#include "platform/dshow/DshowInterfaces.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace plat {

struct TRegisteredPinType {
    GUID Major = GUID_NULL;
    GUID Minor = GUID_NULL;
};

struct TRegisteredPin {
    DWORD Flags = 0;
    ULONG Instances = 0;
    std::vector<TRegisteredPinType> Types;
    std::optional<GUID> Category;
};

struct TFilterRegistration {
    CLSID Class = GUID_NULL;
    QString FriendlyName;
    DWORD Merit = 0;
    std::vector<TRegisteredPin> Pins;
};

QByteArray EncodeFilterData(const TFilterRegistration& Registration);
// Merit and pins from Bytes; false for a truncated or inconsistent record (counts are checked
// against the bytes present).
bool DecodeFilterData(const QByteArray& Bytes, TFilterRegistration& Registration);
// The registration of a REGFILTER2 (version 2).
bool RegistrationFromRegFilter2(const REGFILTER2& Source, TFilterRegistration& Registration);

// Whether a registration matches a mapper query (IFilterMapper2::EnumMatchingFilters' arguments; a
// type array holds major/minor pairs).
struct TFilterQuery {
    DWORD Merit = 0;
    bool InputNeeded = false;
    std::vector<TRegisteredPinType> InputTypes;
    std::optional<GUID> InputCategory;
    bool Render = false;
    bool OutputNeeded = false;
    std::vector<TRegisteredPinType> OutputTypes;
    std::optional<GUID> OutputCategory;
};
bool RegistrationMatches(const TFilterRegistration& Registration, const TFilterQuery& Query);

}  // namespace plat
