#pragma once
// CHostSourceFilter: the graph's source. Its one pin, "Output", offers the caller's PCM format and
// hands the caller's blocks to the effect. The caller asks for a delivery buffer (GetDeliveryBlock),
// fills it and delivers it (DeliverBlock); only the delivery gives the buffer back to the pool, and a
// block asked for again before it was delivered goes back first.
//
// Threads: the audio thread of the caller asks for and delivers blocks; the waiting for a free buffer
// happens outside the filter lock, so a Stop on another thread ends the wait (null buffer).

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/BasePin.h"

#include <memory>

class CHostSourceFilter;

class CHostSourcePin : public plat::CBaseOutputPin {
public:
    explicit CHostSourcePin(CHostSourceFilter* Filter);

    // The PCM type of the filter's format at positions 0 to 20 of one enumeration; E_INVALIDARG from
    // position 21 on (and for negative ones).
    plat::HRESULT GetMediaType(int Position, plat::CMediaType* Type) override;
    plat::HRESULT CheckMediaType(const plat::CMediaType* Type) override;
    plat::HRESULT SetMediaType(const plat::CMediaType* Type) override;
    // 8192-byte buffers, channels x (rate div 8192) x (bits div 8) div 2 of them, at least 1.
    plat::HRESULT DecideBufferSize(plat::IMemAllocator* Allocator, plat::ALLOCATOR_PROPERTIES* Props) override;
    plat::HRESULT QueryInternalConnections(plat::IPin** Pins, plat::ULONG* Count) override;

private:
    CHostSourceFilter* FSource;
};

class CHostSourceFilter : public plat::CBaseFilter {
public:
    static constexpr int MediaTypesPerEnumeration = 21;
    static constexpr plat::LONG BufferBytes = 8192;

    CHostSourceFilter();
    ~CHostSourceFilter() override;

    int GetPinCount() override { return 1; }
    plat::CBasePin* GetPin(int Index) override;
    plat::HRESULT Stop() override;
    plat::HRESULT Pause() override;
    plat::HRESULT Run(plat::REFERENCE_TIME Start) override;

    void SetFormat(std::uint32_t Rate, std::uint16_t Bits, std::uint16_t Channels);
    std::uint16_t Channels() const { return FChannels; }
    std::uint16_t Bits() const { return FBits; }
    std::uint32_t Rate() const { return FRate; }

    // The data of a fresh delivery buffer (waits for one), or null when none can be had.
    std::uint8_t* GetDeliveryBlock();
    // Size of the current buffer; 0 when there is none.
    plat::LONG CurrentBlockSize();
    // Sends the first Bytes of the current buffer with its stream times and gives the buffer back.
    // VFW_E_BUFFER_NOTSET without a current buffer; -1 when the effect raised an exception.
    plat::HRESULT DeliverBlock(std::uint16_t Bytes);
    plat::REFERENCE_TIME StreamTime() const { return FStreamTime; }

private:
    plat::CCritSec FLock;
    std::unique_ptr<CHostSourcePin> FPin;
    std::uint16_t FChannels = 1;
    std::uint16_t FBits = 16;
    std::uint32_t FRate = 44100;
    plat::IMediaSample* FCurrent = nullptr;
    plat::REFERENCE_TIME FStreamTime = 0;
};
