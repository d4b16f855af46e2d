/*
 * Hosts one effect filter in a DirectShow graph behind a C interface. SetupFilter builds a graph
 * around the chosen plug-in, with a host source filter feeding the effect and a host sink filter
 * taking its output. Connect then links source, effect and sink, StartGraph and StopGraph run and
 * stop the graph, and blocks from GetDevBuf are pushed in with Deliver. All state lives in
 * Module(): the graph, effect, source and sink pointers change only under GraphLock, and the
 * exported calls read them through GraphObjects(). SetCallback and SetSampleParams must come
 * before SetupFilter, because the build reads Callback and Format.
 */
#include "hostlibs/marnex/EffectGraph.h"

#include "hostlibs/marnex/EffectPages.h"
#include "hostlibs/marnex/EffectPresets.h"
#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/Guid.h"
#include "platform/ui/LadspaPropertyPage.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace plat;

namespace {

// The first pin of Filter whose direction is Direction (one reference), or null.
IPin* FindPinByDirection(IBaseFilter* Filter, PIN_DIRECTION Direction)
{
    // Pins are fetched one at a time. The search ends with null as soon as Next returns anything
    // but S_OK or fetches nothing, and a pin of the other direction is released when Pin leaves
    // scope at each turn.
    ComPtr<IEnumPins> Pins;
    if (FAILED(Filter->EnumPins(Pins.Receive())) || !Pins)
        return nullptr;
    for (;;) {
        ComPtr<IPin> Pin;
        ULONG Fetched = 0;
        if (Pins->Next(1, Pin.Receive(), &Fetched) != S_OK || Fetched != 1)
            return nullptr;
        PIN_DIRECTION Found;
        // Detach hands over the enumerator's reference, so the caller must Release the pin. The
        // pins kept in State are released by ReleaseOnce in TearDown.
        if (SUCCEEDED(Pin->QueryDirection(&Found)) && Found == Direction)
            return Pin.Detach();
    }
}

// The pin of Filter named Name (one reference), or null.
IPin* FindPinByName(IBaseFilter* Filter, const char16_t* Name)
{
    ComPtr<IEnumPins> Pins;
    if (FAILED(Filter->EnumPins(Pins.Receive())) || !Pins)
        return nullptr;
    for (;;) {
        ComPtr<IPin> Pin;
        ULONG Fetched = 0;
        if (Pins->Next(1, Pin.Receive(), &Fetched) != S_OK || Fetched != 1)
            return nullptr;
        PIN_INFO Info;
        // A pin whose info cannot be read is skipped rather than ending the search.
        if (FAILED(Pin->QueryPinInfo(&Info)))
            continue;
        // QueryPinInfo adds a reference to the owning filter, and that reference has to be dropped
        // here.
        if (Info.pFilter)
            Info.pFilter->Release();
        // Names must match exactly, case included.
        if (std::u16string(Info.achName) == Name)
            return Pin.Detach();
    }
}

template <typename T>
void ReleaseOnce(T*& Pointer)
{
    // Nulling the pointer after the release means a later TearDown releases nothing a second time.
    if (Pointer)
        Pointer->Release();
    Pointer = nullptr;
}

HRESULT MediaControlCall(IGraphBuilder* Graph, HRESULT (IMediaControl::*Call)())
{
    ComPtr<IMediaControl> Control;
    HRESULT Hr = Graph->QueryInterface(IID_IMediaControl, Control.ReceiveVoid());
    if (FAILED(Hr))
        return Hr;
    // An exception thrown by the graph's method becomes E_UNEXPECTED instead of leaving the call.
    try {
        return (Control.Get()->*Call)();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT StopGraphOf(IGraphBuilder* Graph)
{
    return MediaControlCall(Graph, &IMediaControl::StopWhenReady);
}

// Steps 6 to 14 of the build; the first failure ends it.
HRESULT BuildAroundEffect(TModuleState& State, uint16_t Index)
{
    // The build order is: page list, the effect added under its plug-in name, source, sink, the
    // four pins, the sink format, the clock, then the presets. Each object is stored in State as
    // soon as it exists, so the TearDown after a failed step frees whatever was made.
    HRESULT Hr = BuildPageList(State);
    if (FAILED(Hr))
        return Hr;

    Hr = State.Graph->AddFilter(State.Effect, State.PlugIns[Index].Name.data());
    if (FAILED(Hr))
        return Hr;

    auto* Source = new CHostSourceFilter;
    Hr = Source->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&State.SourceFilter));
    if (FAILED(Hr)) {
        delete Source;
        return Hr;
    }
    {
        // State.Source holds a reference of its own besides the IBaseFilter one in
        // State.SourceFilter. TearDown releases both.
        std::lock_guard<std::mutex> Guard(State.GraphLock);
        State.Source = Source;
        Source->AddRef();
    }
    // The source takes the format given to SetSampleParams before it is added to the graph.
    Source->SetFormat(State.Format.SampleRate, State.Format.BitsPerSample, State.Format.Channels);
    Hr = State.Graph->AddFilter(State.SourceFilter, nullptr);
    if (FAILED(Hr))
        return Hr;

    auto* Sink = new CHostSinkFilter;
    Hr = Sink->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&State.SinkFilter));
    if (FAILED(Hr)) {
        delete Sink;
        return Hr;
    }
    {
        std::lock_guard<std::mutex> Guard(State.GraphLock);
        State.Sink = Sink;
        Sink->AddRef();
    }
    Sink->SetCallback(State.Callback);
    Hr = State.Graph->AddFilter(State.SinkFilter, nullptr);
    if (FAILED(Hr))
        return Hr;

    // A lookup that finds nothing leaves a null pin, which Connect reports as E_POINTER.
    State.EffectIn = FindPinByDirection(State.Effect, PINDIR_INPUT);
    State.EffectOut = FindPinByDirection(State.Effect, PINDIR_OUTPUT);
    State.SourceOut = FindPinByName(State.SourceFilter, u"Output");
    State.SinkIn = FindPinByName(State.SinkFilter, u"Input");

    Sink->SetFormat(State.Format.SampleRate, State.Format.BitsPerSample, State.Format.Channels);
    // The clock result becomes the build's result, and the presets are read whatever that result
    // is.
    const HRESULT ClockResult = State.Graph->SetDefaultSyncSource();
    ReadInternalPresets(State);
    return ClockResult;
}

}  // namespace

void TearDown(TModuleState& State)
{
    State.HasPageRect = false;
    IGraphBuilder* Graph;
    IBaseFilter* Effect;
    CHostSourceFilter* Source;
    CHostSinkFilter* Sink;
    {
        // The four objects are taken out of State under the lock first, so concurrent callers see
        // null from then on. The graph itself is then stopped and dismantled outside the lock.
        std::lock_guard<std::mutex> Guard(State.GraphLock);
        Graph = std::exchange(State.Graph, nullptr);
        Effect = std::exchange(State.Effect, nullptr);
        Source = std::exchange(State.Source, nullptr);
        Sink = std::exchange(State.Sink, nullptr);
    }
    if (Graph) {
        // The graph is stopped before its filters are removed, and the filters are removed before
        // the graph's reference is dropped.
        StopGraphOf(Graph);
        if (Effect)
            Graph->RemoveFilter(Effect);
        if (State.SinkFilter)
            Graph->RemoveFilter(State.SinkFilter);
        if (State.SourceFilter)
            Graph->RemoveFilter(State.SourceFilter);
        Graph->Release();
    }
    ReleasePageList(State);
    if (Effect)
        Effect->Release();
    ReleaseOnce(State.SourceOut);
    ReleaseOnce(State.EffectIn);
    ReleaseOnce(State.EffectOut);
    ReleaseOnce(State.SinkIn);
    ReleaseOnce(State.SourceFilter);
    ReleaseOnce(State.SinkFilter);
    if (Source)
        Source->Release();
    if (Sink)
        Sink->Release();
    ForgetInternalPresets(State);
    // The class text is zeroed, so it names no plug-in once the filter is gone.
    State.ClassIdText.fill(0);
    // CoUninitialize runs only when SetupFilter recorded a CoInitialize, giving one uninitialise
    // per build however often TearDown is called.
    if (State.ComInitialised) {
        State.ComInitialised = false;
        CoUninitialize();
    }
}

extern "C" int32_t SetCallback(THostDataCallback Callback)
{
    // The callback is only stored here; the sink receives it at the next SetupFilter.
    Module().Callback = Callback;
    return 0;
}

extern "C" int32_t SetSampleParams(uint16_t Bits, uint32_t Rate, uint16_t Channels)
{
    // The next SetupFilter uses this format for both the source and the sink.
    Module().Format = PcmFormat{Bits, Rate, Channels};
    return 0;
}

extern "C" int32_t SetupFilter(uint16_t Index, void* ParentWindow)
{
    return Guarded<int32_t>(E_UNEXPECTED, [Index, ParentWindow]() -> int32_t {
        TModuleState& State = Module();
        // An earlier graph is torn down first, so a repeated SetupFilter replaces the hosted
        // filter instead of adding a second one.
        TearDown(State);
        State.ParentWindow = ParentWindow;
        State.HasPageRect = true;
        State.PageRect = RECT{0, 0, 0, 0};
        // The result of CoInitialize is not checked; ComInitialised is set either way.
        CoInitialize(nullptr);
        State.ComInitialised = true;
        RegisterLadspaPropertyPage();

        HRESULT Result;
        try {
            IGraphBuilder* Graph = nullptr;
            if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, reinterpret_cast<void**>(&Graph)))) {
                TearDown(State);
                // A missing filter graph returns the module's NoFilterGraph code rather than an
                // HRESULT, after the COM setup has been undone.
                return NoFilterGraph;
            }
            {
                std::lock_guard<std::mutex> Guard(State.GraphLock);
                State.Graph = Graph;
            }
            // An Index past the plug-in list fails with E_INVALIDARG, and the graph is torn down
            // below.
            if (Index >= State.PlugIns.size()) {
                Result = E_INVALIDARG;
            } else {
                IBaseFilter* Effect = nullptr;
                Result = CoCreateInstance(State.PlugIns[Index].Class, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                          reinterpret_cast<void**>(&Effect));
                if (SUCCEEDED(Result)) {
                    {
                        std::lock_guard<std::mutex> Guard(State.GraphLock);
                        State.Effect = Effect;
                    }
                    const QByteArray Text = GuidToString(State.PlugIns[Index].Class).toLatin1();
                    State.ClassIdText.fill(0);
                    // At most NameUnits - 1 bytes are copied onto the zeroed array.
                    std::memcpy(State.ClassIdText.data(), Text.constData(), std::min<std::size_t>(Text.size(), NameUnits - 1));
                    Result = BuildAroundEffect(State, Index);
                }
            }
        } catch (...) {
            Result = E_UNEXPECTED;
        }
        // Any failure leaves nothing built: the state is torn down and the failing HRESULT is
        // returned.
        if (FAILED(Result))
            TearDown(State);
        return Result;
    });
}

extern "C" int32_t KillFilter(void)
{
    return Guarded<int32_t>(0, [] {
        TearDown(Module());
        return 0;
    });
}

extern "C" int32_t Connect(void)
{
    return Guarded<int32_t>(E_UNEXPECTED, []() -> int32_t {
        TModuleState& State = Module();
        const TGraphObjects Objects = State.GraphObjects();
        if (!Objects.Graph || !State.SourceOut || !State.EffectIn)
            return E_POINTER;
        // Source to effect is linked first; if that link fails, the effect's output is never
        // tried.
        HRESULT Hr = Objects.Graph->ConnectDirect(State.SourceOut, State.EffectIn, nullptr);
        if (FAILED(Hr))
            return Hr;
        if (!State.EffectOut || !State.SinkIn)
            return E_POINTER;
        Hr = Objects.Graph->ConnectDirect(State.EffectOut, State.SinkIn, nullptr);
        if (FAILED(Hr))
            return Hr;
        ComPtr<IMediaControl> Control;
        // Once both links are made, the effect is set to run without a reference clock, but only
        // when the graph exposes IMediaControl.
        if (SUCCEEDED(Objects.Graph->QueryInterface(IID_IMediaControl, Control.ReceiveVoid())) && State.Effect)
            State.Effect->SetSyncSource(nullptr);
        return Hr;
    });
}

extern "C" int32_t Disconnect(void)
{
    return Guarded<int32_t>(E_UNEXPECTED, []() -> int32_t {
        TModuleState& State = Module();
        const TGraphObjects Objects = State.GraphObjects();
        if (!Objects.Graph)
            return E_UNEXPECTED;
        HRESULT Hr = S_OK;
        // All four pins are disconnected in turn, even after a failure. Only the last pin's result
        // is returned, which is E_POINTER when that pin is null.
        for (IPin* Pin : {State.SourceOut, State.EffectIn, State.EffectOut, State.SinkIn})
            Hr = Pin ? Objects.Graph->Disconnect(Pin) : E_POINTER;
        return Hr;
    });
}

extern "C" int32_t StartGraph(void)
{
    return Guarded<int32_t>(E_UNEXPECTED, []() -> int32_t {
        const TGraphObjects Objects = Module().GraphObjects();
        return Objects.Graph ? MediaControlCall(Objects.Graph.Get(), &IMediaControl::Run) : E_UNEXPECTED;
    });
}

extern "C" int32_t StopGraph(void)
{
    return Guarded<int32_t>(E_UNEXPECTED, []() -> int32_t {
        const TGraphObjects Objects = Module().GraphObjects();
        return Objects.Graph ? StopGraphOf(Objects.Graph.Get()) : E_UNEXPECTED;
    });
}

extern "C" int32_t ReConnectSink(void)
{
    return Guarded<int32_t>(0, [] {
        TModuleState& State = Module();
        const TGraphObjects Objects = State.GraphObjects();
        if (!Objects.Graph)
            return 0;
        // The graph is stopped, the sink's input is reconnected and the graph is run again. Every
        // result is ignored and 0 is returned.
        StopGraphOf(Objects.Graph.Get());
        if (State.SinkIn)
            Objects.Graph->Reconnect(State.SinkIn);
        MediaControlCall(Objects.Graph.Get(), &IMediaControl::Run);
        return 0;
    });
}

extern "C" void* GetDevBuf(void)
{
    return Guarded<void*>(nullptr, []() -> void* {
        const TGraphObjects Objects = Module().GraphObjects();
        // GetDevBuf, GetBufferSize and Deliver all use the same source object. Without a source
        // they return null, 0 and VFW_E_BUFFER_NOTSET.
        return Objects.Source ? Objects.Source->GetDeliveryBlock() : nullptr;
    });
}

extern "C" int32_t GetBufferSize(void)
{
    return Guarded<int32_t>(0, []() -> int32_t {
        const TGraphObjects Objects = Module().GraphObjects();
        return Objects.Source ? Objects.Source->CurrentBlockSize() : 0;
    });
}

extern "C" int32_t Deliver(uint16_t Bytes)
{
    return Guarded<int32_t>(-1, [Bytes]() -> int32_t {
        const TGraphObjects Objects = Module().GraphObjects();
        return Objects.Source ? Objects.Source->DeliverBlock(Bytes) : VFW_E_BUFFER_NOTSET;
    });
}

extern "C" int32_t GetNumOutChans(void)
{
    return Guarded<int32_t>(0, []() -> int32_t {
        const TGraphObjects Objects = Module().GraphObjects();
        // The three sink queries return 0 when no sink exists.
        return Objects.Sink ? Objects.Sink->ReceivedChannels() : 0;
    });
}

extern "C" int32_t GetOutRate(void)
{
    return Guarded<int32_t>(0, []() -> int32_t {
        const TGraphObjects Objects = Module().GraphObjects();
        return Objects.Sink ? int32_t(Objects.Sink->ReceivedRate()) : 0;
    });
}

extern "C" uint32_t GetBlockAlign(void)
{
    return Guarded<uint32_t>(0, []() -> uint32_t {
        const TGraphObjects Objects = Module().GraphObjects();
        return Objects.Sink ? Objects.Sink->ReceivedBlockAlign() : 0;
    });
}
