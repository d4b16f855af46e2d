#pragma once
// CHostSinkFilter: the graph's sink. Its one pin, "Input", accepts PCM of the requested bit depth at
// any rate and channel count, records the format it receives, and hands every received buffer to the
// caller's data callback (without copying) while the filter is running or paused; a buffer that
// arrives while it is stopped reaches no callback.
//
// Threads: Receive runs on the thread that delivers (the caller's audio thread or an effect's own
// streaming thread) under the filter lock, which serialises the callbacks; Stop takes the same lock.

#include "hostlibs/marnex/MarnexInterface.h"
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/BasePin.h"

#include <atomic>
#include <memory>

class CHostSinkFilter;

class CHostSinkPin : public plat::CBaseInputPin {
public:
    explicit CHostSinkPin(CHostSinkFilter* Filter);

    plat::HRESULT Active() override;
    plat::HRESULT Inactive() override;
    plat::HRESULT CheckMediaType(const plat::CMediaType* Type) override;
    plat::HRESULT SetMediaType(const plat::CMediaType* Type) override;
    plat::HRESULT GetMediaType(int Position, plat::CMediaType* Type) override;
    plat::HRESULT QueryInternalConnections(plat::IPin** Pins, plat::ULONG* Count) override;
    plat::HRESULT Receive(plat::IMediaSample* Sample) override;

private:
    CHostSinkFilter* FSink;
};

class CHostSinkFilter : public plat::CBaseFilter {
public:
    CHostSinkFilter();

    int GetPinCount() override { return 1; }
    plat::CBasePin* GetPin(int Index) override;
    plat::HRESULT Stop() override;
    plat::HRESULT Run(plat::REFERENCE_TIME Start) override;

    void SetFormat(std::uint32_t Rate, std::uint16_t Bits, std::uint16_t Channels);
    void SetCallback(THostDataCallback Callback) { FCallback = Callback; }

    std::uint16_t RequestedChannels() const { return FChannels; }
    std::uint16_t RequestedBits() const { return FBits; }
    std::uint32_t RequestedRate() const { return FRate; }
    std::uint16_t ReceivedChannels() const { return FReceivedChannels; }
    std::uint32_t ReceivedRate() const { return FReceivedRate; }
    std::uint16_t ReceivedBits() const { return FReceivedBits; }
    std::uint16_t ReceivedBlockAlign() const { return FReceivedBlockAlign; }

private:
    friend class CHostSinkPin;

    plat::CCritSec FLock;
    std::unique_ptr<CHostSinkPin> FPin;
    std::uint16_t FChannels = 1;
    std::uint16_t FBits = 16;
    std::uint32_t FRate = 44100;
    std::atomic<std::uint16_t> FReceivedChannels{0};
    std::atomic<std::uint32_t> FReceivedRate{0};
    std::atomic<std::uint16_t> FReceivedBits{0};
    std::atomic<std::uint16_t> FReceivedBlockAlign{0};
    THostDataCallback FCallback = nullptr;
};
