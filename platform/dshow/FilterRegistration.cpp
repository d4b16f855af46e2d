/*
 * Converts filter registrations between the REGFILTER2 structure, the in-memory
 * TFilterRegistration and the FilterData byte record, and decides whether a registration satisfies
 * a mapper query. TWriter and TReader handle the little-endian encoding. DecodeFilterData checks
 * every count against the bytes left before allocating. Matching walks the pins by direction, with
 * GUID_NULL acting as a wildcard for types and categories.
 */
#include "platform/dshow/FilterRegistration.h"

namespace plat {

namespace {

class TWriter {
public:
    // Multi-byte values are split low byte first: U16(0x1234) appends 0x34 then 0x12, and U32
    // writes its low half before its high half.
    void U8(std::uint8_t V) { FBytes += char(V); }
    void U16(std::uint16_t V)
    {
        U8(std::uint8_t(V));
        U8(std::uint8_t(V >> 8));
    }
    void U32(std::uint32_t V)
    {
        U16(std::uint16_t(V));
        U16(std::uint16_t(V >> 16));
    }
    void Guid(const GUID& G)
    {
        U32(G.Data1);
        U16(G.Data2);
        U16(G.Data3);
        for (std::uint8_t B : G.Data4)
            U8(B);
    }
    QByteArray FBytes;
};

class TReader {
public:
    explicit TReader(const QByteArray& Bytes)
        : FBytes(Bytes)
    {
    }
    // Each read checks the remaining length first. A failed composite read may already have
    // consumed bytes, and callers then abandon the decode.
    bool U8(std::uint8_t& V)
    {
        if (FPos + 1 > FBytes.size())
            return false;
        V = std::uint8_t(FBytes[FPos++]);
        return true;
    }
    bool U16(std::uint16_t& V)
    {
        std::uint8_t A, B;
        if (!U8(A) || !U8(B))
            return false;
        V = std::uint16_t(A | (B << 8));
        return true;
    }
    bool U32(std::uint32_t& V)
    {
        std::uint16_t A, B;
        if (!U16(A) || !U16(B))
            return false;
        V = std::uint32_t(A) | (std::uint32_t(B) << 16);
        return true;
    }
    bool Guid(GUID& G)
    {
        if (!U32(G.Data1) || !U16(G.Data2) || !U16(G.Data3))
            return false;
        for (std::uint8_t& B : G.Data4) {
            if (!U8(B))
                return false;
        }
        return true;
    }
    qsizetype Left() const { return FBytes.size() - FPos; }

private:
    const QByteArray& FBytes;
    qsizetype FPos = 0;
};

constexpr std::uint32_t FilterDataVersion = 2;
// Smallest encoded pin and type, to check counts against the bytes present before reserving.
constexpr qsizetype MinPinBytes = 13;
// Each type is two 16-byte GUIDs. The 13-byte pin minimum is three u32 plus the category flag,
// with no category and no types.
constexpr qsizetype TypeBytes = 32;

bool TypeMatches(const TRegisteredPinType& Registered, const TRegisteredPinType& Wanted)
{
    // GUID_NULL on either side matches anything. A registered GUID_NULL/GUID_NULL type accepts
    // every query, and a wanted minor of GUID_NULL accepts every subtype of the major.
    auto Same = [](const GUID& A, const GUID& B) { return IsEqualGUID(A, GUID_NULL) || IsEqualGUID(B, GUID_NULL) || IsEqualGUID(A, B); };
    return Same(Registered.Major, Wanted.Major) && Same(Registered.Minor, Wanted.Minor);
}

bool PinMatches(const TRegisteredPin& Pin, const std::vector<TRegisteredPinType>& Types, const std::optional<GUID>& Category)
{
    // A category is required only when the query gives a non-null one; a pin without a category
    // then fails.
    if (Category && !IsEqualGUID(*Category, GUID_NULL) && (!Pin.Category || !IsEqualGUID(*Pin.Category, *Category)))
        return false;
    // No requested types means any pin of the right direction and category matches.
    if (Types.empty())
        return true;
    for (const TRegisteredPinType& Registered : Pin.Types) {
        for (const TRegisteredPinType& Wanted : Types) {
            if (TypeMatches(Registered, Wanted))
                return true;
        }
    }
    return false;
}

}  // namespace

QByteArray EncodeFilterData(const TFilterRegistration& Registration)
{
    TWriter W;
    W.U32(FilterDataVersion);
    W.U32(Registration.Merit);
    W.U32(std::uint32_t(Registration.Pins.size()));
    for (const TRegisteredPin& Pin : Registration.Pins) {
        W.U32(Pin.Flags);
        W.U32(Pin.Instances);
        W.U32(std::uint32_t(Pin.Types.size()));
        W.U8(Pin.Category ? 1 : 0);
        if (Pin.Category)
            W.Guid(*Pin.Category);
        for (const TRegisteredPinType& Type : Pin.Types) {
            W.Guid(Type.Major);
            W.Guid(Type.Minor);
        }
    }
    return W.FBytes;
}

bool DecodeFilterData(const QByteArray& Bytes, TFilterRegistration& Registration)
{
    TReader R(Bytes);
    std::uint32_t Version, Merit, PinCount;
    if (!R.U32(Version) || Version != FilterDataVersion || !R.U32(Merit) || !R.U32(PinCount))
        return false;
    // Rejects counts the remaining bytes cannot hold before allocating: with 26 bytes after the
    // 12-byte header, at most 2 pins (26 / 13) are allowed.
    if (qsizetype(PinCount) > R.Left() / MinPinBytes)
        return false;
    std::vector<TRegisteredPin> Pins(PinCount);
    for (TRegisteredPin& Pin : Pins) {
        std::uint32_t TypeCount;
        std::uint8_t HasCategory;
        if (!R.U32(Pin.Flags) || !R.U32(Pin.Instances) || !R.U32(TypeCount) || !R.U8(HasCategory) || HasCategory > 1)
            return false;
        if (HasCategory) {
            GUID Category;
            if (!R.Guid(Category))
                return false;
            Pin.Category = Category;
        }
        if (qsizetype(TypeCount) > R.Left() / TypeBytes)
            return false;
        Pin.Types.resize(TypeCount);
        for (TRegisteredPinType& Type : Pin.Types) {
            if (!R.Guid(Type.Major) || !R.Guid(Type.Minor))
                return false;
        }
    }
    // Trailing bytes make the record invalid. Registration is written only after the whole record
    // decodes, so a failure leaves it untouched; Class and FriendlyName are never set here.
    if (R.Left() != 0)
        return false;
    Registration.Merit = Merit;
    Registration.Pins = std::move(Pins);
    return true;
}

bool RegistrationFromRegFilter2(const REGFILTER2& Source, TFilterRegistration& Registration)
{
    // Only version 2 is accepted, and a nonzero pin count with a null pin array fails before
    // anything is written.
    if (Source.dwVersion != 2 || (Source.cPins2 && !Source.rgPins2))
        return false;
    Registration.Merit = Source.dwMerit;
    Registration.Pins.clear();
    for (ULONG I = 0; I < Source.cPins2; ++I) {
        const REGFILTERPINS2& From = Source.rgPins2[I];
        TRegisteredPin Pin;
        Pin.Flags = From.dwFlags;
        Pin.Instances = From.cInstances;
        if (From.clsPinCategory)
            Pin.Category = *From.clsPinCategory;
        // A failure here returns after Merit and the earlier pins have already been copied into
        // Registration.
        if (From.nMediaTypes && !From.lpMediaType)
            return false;
        for (ULONG T = 0; T < From.nMediaTypes; ++T) {
            TRegisteredPinType Type;
            // A null major or minor pointer becomes GUID_NULL, which matching treats as a
            // wildcard.
            Type.Major = From.lpMediaType[T].clsMajorType ? *From.lpMediaType[T].clsMajorType : GUID_NULL;
            Type.Minor = From.lpMediaType[T].clsMinorType ? *From.lpMediaType[T].clsMinorType : GUID_NULL;
            Pin.Types.push_back(Type);
        }
        Registration.Pins.push_back(std::move(Pin));
    }
    return true;
}

bool RegistrationMatches(const TFilterRegistration& Registration, const TFilterQuery& Query)
{
    // Merit is a minimum: a registration at 0x600 fails a query for 0x800.
    if (Registration.Merit < Query.Merit)
        return false;
    auto Has = [&](bool Output, const std::vector<TRegisteredPinType>& Types, const std::optional<GUID>& Category, bool Render) {
        for (const TRegisteredPin& Pin : Registration.Pins) {
            // Pins without the output flag count as input pins. Render is passed only for the
            // input search, so it requires the renderer flag on a matching input pin.
            const bool IsOutput = (Pin.Flags & REG_PINFLAG_B_OUTPUT) != 0;
            if (IsOutput != Output)
                continue;
            if (Render && !(Pin.Flags & REG_PINFLAG_B_RENDERER))
                continue;
            if (PinMatches(Pin, Types, Category))
                return true;
        }
        return false;
    };
    if (Query.InputNeeded && !Has(false, Query.InputTypes, Query.InputCategory, Query.Render))
        return false;
    if (Query.OutputNeeded && !Has(true, Query.OutputTypes, Query.OutputCategory, false))
        return false;
    return true;
}

}  // namespace plat
