#pragma once
// Base of filters with one input pin ("In") and one output pin ("Out") that turn each received
// sample into output samples on the delivering thread. The output pin offers types only once the
// input is connected. Two locks: the filter lock (state, connections) and the streaming lock, held
// through Receive; Stop deactivates the pins first (waking a Receive that waits for an output buffer)
// and then takes the streaming lock, so Stop returns only after the current Receive has ended.
//
// A derived filter answers CheckInputType, CheckTransform, GetMediaType (output types),
// DecideBufferSize and Transform, or overrides Receive for other delivery patterns.

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/BasePin.h"

#include <memory>

namespace plat {

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    explicit CTransformInputPin(CTransformFilter* Filter);
    HRESULT CheckMediaType(const CMediaType* Type) override;
    HRESULT SetMediaType(const CMediaType* Type) override;
    HRESULT CheckConnect(IPin* Pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* Receiver) override;
    HRESULT Receive(IMediaSample* Sample) override;
    HRESULT EndOfStream() override;

private:
    CTransformFilter* FTransform;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    explicit CTransformOutputPin(CTransformFilter* Filter);
    HRESULT CheckMediaType(const CMediaType* Type) override;
    HRESULT GetMediaType(int Position, CMediaType* Type) override;
    HRESULT SetMediaType(const CMediaType* Type) override;
    HRESULT CheckConnect(IPin* Pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* Receiver) override;
    HRESULT DecideBufferSize(IMemAllocator* Allocator, ALLOCATOR_PROPERTIES* Props) override;

private:
    CTransformFilter* FTransform;
};

class CTransformFilter : public CBaseFilter {
public:
    explicit CTransformFilter(REFCLSID Class);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int Index) override;

    HRESULT Stop() override;
    HRESULT Pause() override;

    virtual HRESULT CheckInputType(const CMediaType* In) = 0;
    virtual HRESULT CheckTransform(const CMediaType* In, const CMediaType* Out) = 0;
    virtual HRESULT GetMediaType(int Position, CMediaType* Out) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* Allocator, ALLOCATOR_PROPERTIES* Props) = 0;
    // Fills Out from In (sets Out's actual length). S_FALSE drops the sample without an error.
    virtual HRESULT Transform(IMediaSample* In, IMediaSample* Out);
    // Called under the streaming lock by the input pin after the base checks: by default an output
    // buffer with In's times and flags, Transform, Deliver.
    virtual HRESULT Receive(IMediaSample* Sample);

    // Connection hooks, called under the filter lock.
    virtual HRESULT SetMediaType(PIN_DIRECTION Direction, const CMediaType* Type);
    virtual HRESULT CheckConnect(PIN_DIRECTION Direction, IPin* Pin);
    virtual HRESULT BreakConnect(PIN_DIRECTION Direction);
    virtual HRESULT CompleteConnect(PIN_DIRECTION Direction, IPin* Receiver);
    // Streaming starts when the filter leaves the stopped state and stops when it returns to it.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    virtual HRESULT EndOfStream();

    CTransformInputPin* InputPin() const { return m_pInput.get(); }
    CTransformOutputPin* OutputPin() const { return m_pOutput.get(); }
    CCritSec* ReceiveLock() { return &m_csReceive; }

protected:
    // An output buffer carrying In's times and flags.
    HRESULT InitializeOutputSample(IMediaSample* In, IMediaSample** Out);

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    std::unique_ptr<CTransformInputPin> m_pInput;
    std::unique_ptr<CTransformOutputPin> m_pOutput;
};

}  // namespace plat
