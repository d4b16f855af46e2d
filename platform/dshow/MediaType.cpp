/*
 * Holds the media-type helpers: copying and freeing AM_MEDIA_TYPE with its CoTaskMem format block
 * and pUnk reference, the CMediaType wrapper that owns one, and the translation of WAVEFORMATEX to
 * and from the little-endian format bytes. CMediaType always starts zeroed and falls back to the
 * zeroed state when a copy fails, so its destructor can always call FreeMediaType. PcmMediaType
 * derives the block size and byte rate and passes them through WaveMediaType, which serialises the
 * format into the type.
 */
#include "platform/dshow/MediaType.h"

#include <cstring>

namespace plat {

void FreeMediaType(AM_MEDIA_TYPE& Type)
{
    // CoTaskMemFree does nothing with a null pointer, so a type with a size but no block is also
    // safe to clear.
    if (Type.cbFormat != 0 || Type.pbFormat)
        CoTaskMemFree(Type.pbFormat);
    Type.cbFormat = 0;
    Type.pbFormat = nullptr;
    if (Type.pUnk) {
        Type.pUnk->Release();
        Type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* Type)
{
    if (!Type)
        return;
    FreeMediaType(*Type);
    CoTaskMemFree(Type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* Target, const AM_MEDIA_TYPE* Source)
{
    *Target = *Source;
    if (Source->cbFormat != 0 && Source->pbFormat) {
        Target->pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(Source->cbFormat));
        if (!Target->pbFormat) {
            Target->cbFormat = 0;
            // On failure pUnk is cleared because no AddRef was taken, so freeing Target later does
            // not release the source's reference.
            Target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(Target->pbFormat, Source->pbFormat, Source->cbFormat);
    } else {
        Target->cbFormat = 0;
        Target->pbFormat = nullptr;
    }
    if (Target->pUnk)
        Target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* Source)
{
    auto* Copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!Copy)
        return nullptr;
    // On failure CopyMediaType has left Copy without a format block or pUnk, so only the struct
    // itself needs freeing.
    if (FAILED(CopyMediaType(Copy, Source))) {
        CoTaskMemFree(Copy);
        return nullptr;
    }
    return Copy;
}

namespace {
void ZeroType(AM_MEDIA_TYPE& Type)
{
    Type.majortype = GUID_NULL;
    Type.subtype = GUID_NULL;
    // One-byte fixed-size samples are the default until a real format sets lSampleSize.
    Type.bFixedSizeSamples = 1;
    Type.bTemporalCompression = 0;
    Type.lSampleSize = 1;
    Type.formattype = GUID_NULL;
    Type.pUnk = nullptr;
    Type.cbFormat = 0;
    Type.pbFormat = nullptr;
}
}  // namespace

CMediaType::CMediaType()
{
    ZeroType(*this);
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& Source)
{
    // Zeroed first so a failed copy never leaves a pointer shared with Source.
    ZeroType(*this);
    if (FAILED(CopyMediaType(this, &Source)))
        ZeroType(*this);
}

CMediaType::CMediaType(const CMediaType& Source)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(Source))
{
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& Source)
{
    if (&Source != this) {
        // The old format and pUnk are released before copying; the self check keeps a
        // self-assignment from freeing what it would copy.
        FreeMediaType(*this);
        if (FAILED(CopyMediaType(this, &Source)))
            ZeroType(*this);
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& Source)
{
    return *this = static_cast<const AM_MEDIA_TYPE&>(Source);
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

void CMediaType::Clear()
{
    FreeMediaType(*this);
    ZeroType(*this);
}

bool CMediaType::operator==(const CMediaType& Other) const
{
    // Compares only the GUIDs and the format bytes; sample-size fields and pUnk are ignored.
    return IsEqualGUID(majortype, Other.majortype) && IsEqualGUID(subtype, Other.subtype)
        && IsEqualGUID(formattype, Other.formattype) && cbFormat == Other.cbFormat
        && (cbFormat == 0 || std::memcmp(pbFormat, Other.pbFormat, cbFormat) == 0);
}

bool CMediaType::MatchesPartial(const CMediaType& Partial) const
{
    // A GUID_NULL field in Partial is a wildcard; the format bytes are compared only when Partial
    // names a format type.
    if (!IsEqualGUID(Partial.majortype, GUID_NULL) && !IsEqualGUID(majortype, Partial.majortype))
        return false;
    if (!IsEqualGUID(Partial.subtype, GUID_NULL) && !IsEqualGUID(subtype, Partial.subtype))
        return false;
    if (!IsEqualGUID(Partial.formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, Partial.formattype) || cbFormat != Partial.cbFormat)
            return false;
        if (cbFormat != 0 && std::memcmp(pbFormat, Partial.pbFormat, cbFormat) != 0)
            return false;
    }
    return true;
}

bool CMediaType::IsPartiallySpecified() const
{
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(subtype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

bool CMediaType::SetFormat(const std::uint8_t* Bytes, ULONG Length)
{
    // The new block is allocated before the old one is freed, so on failure the type keeps its
    // previous format.
    auto* Block = static_cast<std::uint8_t*>(CoTaskMemAlloc(Length));
    if (!Block)
        return false;
    if (Length)
        std::memcpy(Block, Bytes, Length);
    CoTaskMemFree(pbFormat);
    pbFormat = Block;
    cbFormat = Length;
    return true;
}

namespace {
std::uint16_t Le16(const std::uint8_t* P) { return std::uint16_t(P[0] | (P[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* P)
{
    return std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8) | (std::uint32_t(P[2]) << 16) | (std::uint32_t(P[3]) << 24);
}
void Put16(std::uint8_t* P, std::uint16_t V)
{
    P[0] = std::uint8_t(V);
    P[1] = std::uint8_t(V >> 8);
}
void Put32(std::uint8_t* P, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        P[I] = std::uint8_t(V >> (8 * I));
}
}  // namespace

bool ReadWaveFormat(const AM_MEDIA_TYPE& Type, WAVEFORMATEX& Format)
{
    // The fields are read byte by byte at fixed offsets, so the result does not depend on the
    // struct's layout or alignment in memory.
    if (!IsEqualGUID(Type.formattype, FORMAT_WaveFormatEx) || !Type.pbFormat || Type.cbFormat < WaveFormatExSize)
        return false;
    const std::uint8_t* P = Type.pbFormat;
    Format.wFormatTag = Le16(P);
    Format.nChannels = Le16(P + 2);
    Format.nSamplesPerSec = Le32(P + 4);
    Format.nAvgBytesPerSec = Le32(P + 8);
    Format.nBlockAlign = Le16(P + 12);
    Format.wBitsPerSample = Le16(P + 14);
    Format.cbSize = Le16(P + 16);
    return true;
}

// Bytes must hold WaveFormatExSize bytes; the offsets mirror ReadWaveFormat.
void WriteWaveFormat(const WAVEFORMATEX& Format, std::uint8_t* Bytes)
{
    Put16(Bytes, Format.wFormatTag);
    Put16(Bytes + 2, Format.nChannels);
    Put32(Bytes + 4, Format.nSamplesPerSec);
    Put32(Bytes + 8, Format.nAvgBytesPerSec);
    Put16(Bytes + 12, Format.nBlockAlign);
    Put16(Bytes + 14, Format.wBitsPerSample);
    Put16(Bytes + 16, Format.cbSize);
}

CMediaType WaveMediaType(const WAVEFORMATEX& Format)
{
    CMediaType Type;
    Type.majortype = MEDIATYPE_Audio;
    Type.subtype = MEDIASUBTYPE_PCM;
    // Data1 of the subtype GUID takes the format tag, so a non-PCM tag yields that tag's subtype.
    Type.subtype.Data1 = Format.wFormatTag;
    Type.formattype = FORMAT_WaveFormatEx;
    Type.bFixedSizeSamples = 1;
    Type.lSampleSize = Format.nBlockAlign;
    std::uint8_t Bytes[WaveFormatExSize];
    WriteWaveFormat(Format, Bytes);
    Type.SetFormat(Bytes, WaveFormatExSize);
    return Type;
}

CMediaType PcmMediaType(std::uint16_t Channels, std::uint32_t Rate, std::uint16_t Bits)
{
    WAVEFORMATEX Format;
    Format.wFormatTag = WAVE_FORMAT_PCM;
    Format.nChannels = Channels;
    Format.nSamplesPerSec = Rate;
    Format.wBitsPerSample = Bits;
    // Block size and byte rate come from the arguments, e.g. 2 channels, 16 bits, 44100 Hz give
    // 4-byte frames and 176400 bytes a second.
    Format.nBlockAlign = std::uint16_t(std::uint32_t(Bits) * Channels / 8);
    Format.nAvgBytesPerSec = std::uint32_t(Format.nBlockAlign) * Rate;
    Format.cbSize = 0;
    return WaveMediaType(Format);
}

}  // namespace plat
