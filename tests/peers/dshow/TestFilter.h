/*
 * Declares the DirectShow transform filter behind every filter kind of TestFilters.h. The kind
 * number picks the filter's behaviour. Besides the transform and streaming callbacks, the class
 * offers property pages, stream persistence and named presets, which COM callers reach through
 * NonDelegatingQueryInterface. The worker thread, mutex, condition variable, sample queue and the
 * two flags are the state that the streaming callbacks share with AsyncLoop.
 */
#pragma once
// One test effect of the kinds of TestFilters.h, built on the layer's transform filter base.

#include "tests/peers/dshow/TestFilters.h"

#include "platform/dshow/OleInterfaces.h"
#include "platform/dshow/TransformFilter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace testfilters {

class TTestFilter : public plat::CTransformFilter,
                    public plat::ISpecifyPropertyPages,
                    public plat::IPersistStream,
                    public plat::IInternalPresets {
public:
    // Kind is a TKind value; the server's DllGetClassObject only constructs kinds 1 to LastKind.
    explicit TTestFilter(std::uint8_t Kind);
    ~TTestFilter() override;
    DECLARE_IUNKNOWN
    plat::HRESULT NonDelegatingQueryInterface(plat::REFIID Iid, void** Object) override;

    plat::HRESULT CheckInputType(const plat::CMediaType* In) override;
    plat::HRESULT CheckTransform(const plat::CMediaType* In, const plat::CMediaType* Out) override;
    plat::HRESULT GetMediaType(int Position, plat::CMediaType* Out) override;
    plat::HRESULT DecideBufferSize(plat::IMemAllocator* Allocator, plat::ALLOCATOR_PROPERTIES* Props) override;
    plat::HRESULT Transform(plat::IMediaSample* In, plat::IMediaSample* Out) override;
    plat::HRESULT Receive(plat::IMediaSample* Sample) override;
    plat::HRESULT StartStreaming() override;
    plat::HRESULT StopStreaming() override;
    plat::HRESULT GetState(plat::DWORD TimeoutMs, plat::FILTER_STATE* State) override;

    plat::HRESULT GetPages(plat::CAUUID* Pages) override;

    plat::HRESULT GetClassID(plat::CLSID* Class) override;
    plat::HRESULT IsDirty() override;
    plat::HRESULT Load(plat::IStream* Stream) override;
    plat::HRESULT Save(plat::IStream* Stream, plat::BOOL ClearDirty) override;
    plat::HRESULT GetSizeMax(std::uint64_t* Size) override;

    plat::HRESULT GetCount(plat::LONG* Count) override;
    plat::HRESULT GetName(plat::LONG Index, plat::WCHAR* Buffer, plat::LONG Length) override;
    plat::HRESULT Select(plat::LONG Index) override;

private:
    // The output format for the connected input.
    bool OutputFormat(plat::WAVEFORMATEX& Out) const;
    void AsyncLoop();

    // The TKind that selects which of the test behaviours this instance performs.
    std::uint8_t FKind;
    // The Gain kind's multiplier, 1 until changed; per TestFilters.h it is also the first four
    // bytes of the persistent state.
    float FGain = 1.0f;

    // Runs AsyncLoop; a std::thread that is still joinable when destroyed calls std::terminate, so
    // it must be joined before the filter goes away.
    std::thread FWorker;
    std::mutex FQueueLock;
    // Paired with FQueueLock; a waiter must recheck its condition after waking, since condition
    // variables can wake spuriously.
    std::condition_variable FQueueChanged;
    std::deque<plat::IMediaSample*> FQueue;  // one reference each
    bool FBusy = false;
    bool FStopping = false;
};

}  // namespace testfilters
