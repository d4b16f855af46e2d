#pragma once
// Media type records: ownership helpers for AM_MEDIA_TYPE, the CMediaType value class and the
// WAVEFORMATEX format block, which is read and written field by field (18 bytes, little-endian:
// format tag, channels, samples per second, average bytes per second, block align, bits per sample,
// extra size). Any thread.

#include "platform/dshow/DshowInterfaces.h"

namespace plat {

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr ULONG WaveFormatExSize = 18;

struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

// Frees the format block and the pUnk reference and zeroes them; the record itself stays.
void FreeMediaType(AM_MEDIA_TYPE& Type);
// FreeMediaType, then CoTaskMemFree of the record (a type handed out by an enumerator or a sample).
void DeleteMediaType(AM_MEDIA_TYPE* Type);
// Target := a deep copy of Source (Target holds nothing beforehand). E_OUTOFMEMORY leaves Target empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE* Target, const AM_MEDIA_TYPE* Source);
// A task-memory deep copy for handing out; null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* Source);

// Owns its format block; copies deeply.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    CMediaType(const AM_MEDIA_TYPE& Source);
    CMediaType(const CMediaType& Source);
    CMediaType& operator=(const CMediaType& Source);
    CMediaType& operator=(const AM_MEDIA_TYPE& Source);
    ~CMediaType();

    bool IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }
    // Every field equal and the format blocks byte-identical.
    bool operator==(const CMediaType& Other) const;
    // The type's wildcards (GUID_NULL major, sub or format type) match anything in Partial.
    bool MatchesPartial(const CMediaType& Partial) const;
    bool IsPartiallySpecified() const;
    // Replaces the format block by a copy of Bytes.
    bool SetFormat(const std::uint8_t* Bytes, ULONG Length);
    void Clear();
};

// The WAVEFORMATEX of a type: false unless the format type is FORMAT_WaveFormatEx and the block holds
// at least its 18 bytes.
bool ReadWaveFormat(const AM_MEDIA_TYPE& Type, WAVEFORMATEX& Format);
void WriteWaveFormat(const WAVEFORMATEX& Format, std::uint8_t* Bytes);
// An audio type with a WAVEFORMATEX block: subtype derived from the format tag, fixed-size samples of
// one block.
CMediaType WaveMediaType(const WAVEFORMATEX& Format);
// The PCM type of a format: tag 1, block align = Bits x Channels / 8, average bytes per second =
// block align x Rate, extra size 0.
CMediaType PcmMediaType(std::uint16_t Channels, std::uint32_t Rate, std::uint16_t Bits);

}  // namespace plat
