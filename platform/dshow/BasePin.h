#pragma once
// The pin base class. A pin belongs to its filter: its reference count is the filter's, so a pin
// reference keeps the filter alive, and it uses the filter lock for connection and state calls.
//
// Connecting (output side, Connect): the types to try are the receiving pin's own, then this pin's
// (Connect's type narrows them when partial; a complete type is tried alone). For each type:
// CheckConnect, CheckMediaType, SetMediaType, the receiver's ReceiveConnection, CompleteConnect; the
// first type that passes them all is the connection's. A failure undoes what the attempt did.

#include "platform/dshow/DshowInterfaces.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/Unknown.h"

#include <mutex>
#include <string>

namespace plat {

class CBaseFilter;

class CBasePin : public CUnknown, public IPin {
public:
    CBasePin(const char16_t* Name, CBaseFilter* Filter, CCritSec* Lock, PIN_DIRECTION Direction);
    ~CBasePin() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    HRESULT Connect(IPin* Receiver, const AM_MEDIA_TYPE* Type) override;
    HRESULT ReceiveConnection(IPin* Connector, const AM_MEDIA_TYPE* Type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** Pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* Type) override;
    HRESULT QueryPinInfo(PIN_INFO* Info) override;
    HRESULT QueryDirection(PIN_DIRECTION* Direction) override;
    HRESULT QueryId(LPOLESTR* Id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* Type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** Types) override;
    HRESULT QueryInternalConnections(IPin** Pins, ULONG* Count) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) override;

    // S_OK when the pin takes the type.
    virtual HRESULT CheckMediaType(const CMediaType* Type) = 0;
    // The type at Position of the pin's preferred list: S_OK, VFW_S_NO_MORE_ITEMS past the end,
    // E_INVALIDARG for a negative position.
    virtual HRESULT GetMediaType(int Position, CMediaType* Type);
    // Records the connection's type.
    virtual HRESULT SetMediaType(const CMediaType* Type);
    virtual HRESULT CheckConnect(IPin* Pin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* Receiver);
    // Called by the filter when it leaves or enters the stopped state.
    virtual HRESULT Active();
    virtual HRESULT Inactive();

    bool IsConnected() const { return m_Connected != nullptr; }
    // The pin at the other end, no reference added.
    IPin* GetConnected() const { return m_Connected; }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    const std::u16string& Name() const { return m_Name; }
    CBaseFilter* Filter() const { return m_pFilter; }
    bool IsStopped() const;

protected:
    HRESULT AgreeMediaType(IPin* Receiver, const CMediaType* Type);
    HRESULT TryMediaTypes(IPin* Receiver, const CMediaType* Type, IEnumMediaTypes* Types);
    HRESULT AttemptConnection(IPin* Receiver, const CMediaType* Type);

    std::u16string m_Name;
    CBaseFilter* m_pFilter;
    CCritSec* m_pLock;
    PIN_DIRECTION m_Direction;
    IPin* m_Connected = nullptr;
    CMediaType m_mt;
    REFERENCE_TIME m_tSegmentStart = 0;
    REFERENCE_TIME m_tSegmentStop = 0;
    double m_dRate = 1.0;
};

// Sends samples: finds the receiver's IMemInputPin when connecting and agrees an allocator with it
// (the receiver's own when it offers one, else a memory allocator), sized by DecideBufferSize. The
// allocator is committed while the filter is active.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char16_t* Name, CBaseFilter* Filter, CCritSec* Lock);
    ~CBaseOutputPin() override;

    HRESULT ReceiveConnection(IPin* Connector, const AM_MEDIA_TYPE* Type) override;
    HRESULT CheckConnect(IPin* Pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* Receiver) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    virtual HRESULT DecideBufferSize(IMemAllocator* Allocator, ALLOCATOR_PROPERTIES* Props) = 0;
    virtual HRESULT DecideAllocator(IMemInputPin* Pin, IMemAllocator** Allocator);

    // A buffer from the agreed allocator (waits for a free one); VFW_E_NO_ALLOCATOR before a
    // connection, VFW_E_NOT_COMMITTED while stopped.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** Sample, REFERENCE_TIME* Start, REFERENCE_TIME* End, DWORD Flags);
    // Hands Sample to the receiver; the caller keeps its reference.
    virtual HRESULT Deliver(IMediaSample* Sample);
    HRESULT DeliverEndOfStream();

    // The agreed allocator, no reference added.
    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    // The allocator pointer is read by streaming threads under its own lock, never the filter lock.
    std::mutex m_AllocatorLock;
    IMemAllocator* m_pAllocator = nullptr;
    IMemInputPin* m_pInputPin = nullptr;
};

// Receives samples. Receive does the base checks (filter running or paused, not flushing, a type the
// sample carries accepted by CheckMediaType); a derived pin calls it first and then does its work.
class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char16_t* Name, CBaseFilter* Filter, CCritSec* Lock);
    ~CBaseInputPin() override;
    HRESULT QueryInterface(REFIID Iid, void** Object) override { return NonDelegatingQueryInterface(Iid, Object); }
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override;

    HRESULT GetAllocator(IMemAllocator** Allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* Allocator, BOOL ReadOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* Props) override;
    HRESULT Receive(IMediaSample* Sample) override;
    HRESULT ReceiveMultiple(IMediaSample** Samples, LONG Count, LONG* Processed) override;
    HRESULT ReceiveCanBlock() override;

    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    bool IsFlushing() const { return m_bFlushing; }

protected:
    IMemAllocator* m_pAllocator = nullptr;
    std::atomic<bool> m_bFlushing{false};
    bool m_bReadOnly = false;
};

}  // namespace plat
