/*
 * Implements the filter graph manager that CreateFilterGraph hands out: one object answering
 * IGraphBuilder, IMediaControl and IMediaFilter. It holds a reference on each added filter under a
 * unique name, connects pins directly and drives state changes. Every state change walks the
 * filters in an order rebuilt from the current pin connections, so that a filter acts only after
 * all the filters it feeds; StopWhenReady reverses that order while polling for filters still
 * draining. The clock, once set, goes to every member and to each filter added later. FLock guards
 * the list, state and clock.
 */
#include "platform/dshow/FilterGraph.h"

#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/FilterMapper.h"
#include "platform/dshow/SystemClock.h"
#include "platform/dshow/Unknown.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace plat {

namespace {

struct TGraphEntry {
    IBaseFilter* Filter;  // one reference held by the graph
    std::u16string Name;
};

// The IUnknown identity of an object (compared, never called through).
IUnknown* Identity(IUnknown* Object)
{
    // Querying IUnknown gives the same pointer for every interface of one object, so two pointers
    // name one filter exactly when their identities match. The query's reference is dropped at
    // once, so the pointer stays valid only while the caller holds the object some other way; a
    // null object or a failed query gives null.
    IUnknown* Unknown = nullptr;
    if (!Object || FAILED(Object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&Unknown))))
        return nullptr;
    Unknown->Release();
    return Unknown;
}

class CEnumFilters : public CUnknown, public IEnumFilters {
public:
    // Takes a snapshot of the filter list and adds its own reference to each, released in the
    // destructor, so filters removed from the graph later stay alive and listed until the
    // enumerator goes.
    CEnumFilters(std::vector<IBaseFilter*> Filters, std::size_t Position)
        : FFilters(std::move(Filters))
        , FPosition(Position)
    {
        for (IBaseFilter* Filter : FFilters)
            Filter->AddRef();
    }
    ~CEnumFilters() override
    {
        for (IBaseFilter* Filter : FFilters)
            Filter->Release();
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IEnumFilters))
            return GetInterface(static_cast<IEnumFilters*>(this), Object);
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Next(ULONG Count, IBaseFilter** Filters, ULONG* Fetched) override
    {
        if (!Filters)
            return E_POINTER;
        ULONG Done = 0;
        while (Done < Count && FPosition < FFilters.size()) {
            Filters[Done] = FFilters[FPosition++];
            Filters[Done++]->AddRef();
        }
        if (Fetched)
            *Fetched = Done;
        return Done == Count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG Count) override
    {
        // Clamps at the end; S_OK only when the position is still short of the end or Count is
        // zero. Example: 3 filters from position 0, Skip(2) gives S_OK at 2, Skip(3) gives S_FALSE
        // at 3.
        FPosition = std::min(FFilters.size(), FPosition + Count);
        return FPosition < FFilters.size() || Count == 0 ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        FPosition = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFilters** Copy) override
    {
        return HandOut(new (std::nothrow) CEnumFilters(FFilters, FPosition), IID_IEnumFilters, reinterpret_cast<void**>(Copy));
    }

private:
    std::vector<IBaseFilter*> FFilters;
    std::size_t FPosition;
};

class CFilterGraph : public CUnknown, public IGraphBuilder, public IMediaControl, public IMediaFilter {
public:
    ~CFilterGraph() override;
    // All three interfaces route IUnknown straight to the non-delegating methods, so the graph
    // never forwards to an outer object.
    HRESULT QueryInterface(REFIID Iid, void** Object) override { return NonDelegatingQueryInterface(Iid, Object); }
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override;

    // IFilterGraph / IGraphBuilder
    HRESULT AddFilter(IBaseFilter* Filter, LPCOLESTR Name) override;
    HRESULT RemoveFilter(IBaseFilter* Filter) override;
    HRESULT EnumFilters(IEnumFilters** Filters) override;
    HRESULT FindFilterByName(LPCOLESTR Name, IBaseFilter** Filter) override;
    HRESULT ConnectDirect(IPin* Out, IPin* In, const AM_MEDIA_TYPE* Type) override;
    HRESULT Reconnect(IPin* Pin) override;
    HRESULT Disconnect(IPin* Pin) override;
    HRESULT SetDefaultSyncSource() override;
    HRESULT Connect(IPin* Out, IPin* In) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG TimeoutMs, LONG* State) override;
    HRESULT StopWhenReady() override;

    // IMediaFilter
    HRESULT GetClassID(CLSID* Class) override;
    HRESULT Run(REFERENCE_TIME Start) override;
    HRESULT GetState(DWORD TimeoutMs, FILTER_STATE* State) override;
    HRESULT SetSyncSource(IReferenceClock* Clock) override;
    HRESULT GetSyncSource(IReferenceClock** Clock) override;

private:
    bool Contains(IBaseFilter* Filter) const;
    bool PinInGraph(IPin* Pin) const;
    // The filters, every one after all the filters downstream of it.
    std::vector<IBaseFilter*> DownstreamFirst() const;
    HRESULT RunAt(REFERENCE_TIME Start);
    void DisconnectPins(IBaseFilter* Filter);

    CCritSec FLock;
    std::vector<TGraphEntry> FFilters;
    FILTER_STATE FState = State_Stopped;
    IReferenceClock* FClock = nullptr;
};

// Filters are stopped, then removed last-added first; each RemoveFilter erases its entry, so the
// loop ends once the list is empty.
CFilterGraph::~CFilterGraph()
{
    Stop();
    while (!FFilters.empty())
        RemoveFilter(FFilters.back().Filter);
    if (FClock)
        FClock->Release();
}

HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IGraphBuilder) || IsEqualGUID(Iid, IID_IFilterGraph))
        return GetInterface(static_cast<IGraphBuilder*>(this), Object);
    if (IsEqualGUID(Iid, IID_IMediaControl))
        return GetInterface(static_cast<IMediaControl*>(this), Object);
    if (IsEqualGUID(Iid, IID_IMediaFilter) || IsEqualGUID(Iid, IID_IPersist))
        return GetInterface(static_cast<IMediaFilter*>(this), Object);
    // The graph manager answers for the filter mapper with a mapper of its own.
    if (IsEqualGUID(Iid, IID_IFilterMapper2))
        return CreateFilterMapper(Iid, Object);
    *Object = nullptr;
    return E_NOINTERFACE;
}

bool CFilterGraph::Contains(IBaseFilter* Filter) const
{
    IUnknown* Wanted = Identity(Filter);
    return std::any_of(FFilters.begin(), FFilters.end(), [&](const TGraphEntry& Entry) { return Identity(Entry.Filter) == Wanted; });
}

bool CFilterGraph::PinInGraph(IPin* Pin) const
{
    // QueryPinInfo returns the owning filter with a reference, released here whether or not it
    // belongs to the graph.
    PIN_INFO Info;
    if (!Pin || FAILED(Pin->QueryPinInfo(&Info)))
        return false;
    const bool Found = Info.pFilter && Contains(Info.pFilter);
    if (Info.pFilter)
        Info.pFilter->Release();
    return Found;
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* Filter, LPCOLESTR Name)
{
    if (!Filter)
        return E_POINTER;
    CAutoLock Lock(&FLock);
    if (Contains(Filter))
        return E_INVALIDARG;
    // A taken name gets a space and a four-digit zero-padded counter appended to the base name,
    // trying 1, 2, and so on until free. Example: with "Mixer" and "Mixer 0001" present, a new
    // "Mixer" becomes "Mixer 0002". VFW_S_DUPLICATE_NAME is reported only for a caller's own name,
    // not for the made-up one.
    std::u16string Unique = Name && *Name ? std::u16string(Name) : std::u16string(u"Filter");
    const std::u16string Base = Unique;
    HRESULT Result = S_OK;
    for (int Number = 1; std::any_of(FFilters.begin(), FFilters.end(), [&](const TGraphEntry& E) { return E.Name == Unique; }); ++Number) {
        const QString Suffix = QStringLiteral(" %1").arg(Number, 4, 10, QLatin1Char('0'));
        Unique = Base + Suffix.toStdU16String();
        if (Name && *Name)
            Result = VFW_S_DUPLICATE_NAME;
    }
    // The filter learns its graph and final name first; when it refuses, the graph takes no
    // reference and keeps no entry.
    HRESULT Hr = Filter->JoinFilterGraph(this, Unique.c_str());
    if (FAILED(Hr))
        return Hr;
    Filter->AddRef();
    FFilters.push_back({Filter, Unique});
    // A filter joining a graph that already has a clock gets it at once, as the members got it
    // from SetSyncSource; its answer is not checked.
    if (FClock)
        Filter->SetSyncSource(FClock);
    return Result;
}

void CFilterGraph::DisconnectPins(IBaseFilter* Filter)
{
    // For each connected pin both ends are disconnected, the peer first, since a pin's Disconnect
    // clears only its own side.
    ComPtr<IEnumPins> Pins;
    if (FAILED(Filter->EnumPins(Pins.Receive())) || !Pins)
        return;
    for (;;) {
        ComPtr<IPin> Pin;
        ULONG Fetched = 0;
        if (Pins->Next(1, Pin.Receive(), &Fetched) != S_OK || Fetched != 1)
            break;
        ComPtr<IPin> Other;
        if (SUCCEEDED(Pin->ConnectedTo(Other.Receive())) && Other) {
            Other->Disconnect();
            Pin->Disconnect();
        }
    }
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* Filter)
{
    if (!Filter)
        return E_POINTER;
    CAutoLock Lock(&FLock);
    IUnknown* Wanted = Identity(Filter);
    auto Found = std::find_if(FFilters.begin(), FFilters.end(), [&](const TGraphEntry& Entry) { return Identity(Entry.Filter) == Wanted; });
    if (Found == FFilters.end())
        return VFW_E_NOT_FOUND;
    // The entry leaves the list before the filter is touched; Held is the graph's own reference,
    // released only after the filter has been stopped, unplugged, stripped of its clock and
    // detached, the reverse of what AddFilter set up.
    IBaseFilter* Held = Found->Filter;
    FFilters.erase(Found);
    Held->Stop();
    DisconnectPins(Held);
    Held->SetSyncSource(nullptr);
    Held->JoinFilterGraph(nullptr, nullptr);
    Held->Release();
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** Filters)
{
    CAutoLock Lock(&FLock);
    // Pointers are copied under the lock; the enumerator then runs without it and sees the
    // membership of this moment.
    std::vector<IBaseFilter*> Snapshot;
    for (const TGraphEntry& Entry : FFilters)
        Snapshot.push_back(Entry.Filter);
    return HandOut(new (std::nothrow) CEnumFilters(std::move(Snapshot), 0), IID_IEnumFilters, reinterpret_cast<void**>(Filters));
}

HRESULT CFilterGraph::FindFilterByName(LPCOLESTR Name, IBaseFilter** Filter)
{
    if (!Name || !Filter)
        return E_POINTER;
    *Filter = nullptr;
    CAutoLock Lock(&FLock);
    for (const TGraphEntry& Entry : FFilters) {
        // Matches the stored name exactly, including any number AddFilter appended; the filter
        // returned carries a reference for the caller.
        if (Entry.Name == Name) {
            *Filter = Entry.Filter;
            Entry.Filter->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* Out, IPin* In, const AM_MEDIA_TYPE* Type)
{
    if (!Out || !In)
        return E_POINTER;
    CAutoLock Lock(&FLock);
    // Both pins' filters must be members, found by identity, and the graph must be stopped; the
    // output pin then does the negotiation itself.
    if (!PinInGraph(Out) || !PinInGraph(In))
        return VFW_E_NOT_IN_GRAPH;
    if (FState != State_Stopped)
        return VFW_E_NOT_STOPPED;
    return Out->Connect(In, Type);
}

HRESULT CFilterGraph::Connect(IPin* Out, IPin* In)
{
    return ConnectDirect(Out, In, nullptr);
}

HRESULT CFilterGraph::Reconnect(IPin* Pin)
{
    if (!Pin)
        return E_POINTER;
    CAutoLock Lock(&FLock);
    if (FState != State_Stopped)
        return VFW_E_NOT_STOPPED;
    ComPtr<IPin> Other;
    HRESULT Hr = Pin->ConnectedTo(Other.Receive());
    if (FAILED(Hr) || !Other)
        return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION Direction;
    Hr = Pin->QueryDirection(&Direction);
    if (FAILED(Hr))
        return Hr;
    // Either end may be given; the direction query sorts the pair so the output pin reconnects to
    // the input pin. The old type is not passed on, so the pins negotiate afresh.
    IPin* Out = Direction == PINDIR_OUTPUT ? Pin : Other.Get();
    IPin* In = Direction == PINDIR_OUTPUT ? Other.Get() : Pin;
    Out->Disconnect();
    In->Disconnect();
    return Out->Connect(In, nullptr);
}

HRESULT CFilterGraph::Disconnect(IPin* Pin)
{
    if (!Pin)
        return E_POINTER;
    CAutoLock Lock(&FLock);
    // Only Pin's side is broken, and no state check is made; the peer keeps its connection until
    // it is disconnected in turn.
    return Pin->Disconnect();
}

HRESULT CFilterGraph::SetDefaultSyncSource()
{
    ComPtr<IReferenceClock> Clock;
    // A new system clock on each call; SetSyncSource takes its own reference, and the creation
    // reference goes when Clock leaves scope.
    HRESULT Hr = CreateSystemClock(IID_IReferenceClock, Clock.ReceiveVoid());
    if (FAILED(Hr))
        return Hr;
    return SetSyncSource(Clock.Get());
}

std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst() const
{
    // Example: with Source feeding Effect feeding Renderer, Visit(Source) descends to Effect and
    // then Renderer, so the order comes out Renderer, Effect, Source whatever the order of
    // FFilters. Visited, kept by identity, stops a filter being placed twice and ends a walk
    // around a loop of connections.
    std::vector<IBaseFilter*> Order;
    std::vector<IUnknown*> Visited;
    // Depth-first through the connected output pins; a filter goes into the order after everything
    // it feeds.
    std::function<void(IBaseFilter*)> Visit = [&](IBaseFilter* Filter) {
        IUnknown* Id = Identity(Filter);
        if (std::find(Visited.begin(), Visited.end(), Id) != Visited.end())
            return;
        Visited.push_back(Id);
        ComPtr<IEnumPins> Pins;
        if (SUCCEEDED(Filter->EnumPins(Pins.Receive())) && Pins) {
            for (;;) {
                ComPtr<IPin> Pin;
                ULONG Fetched = 0;
                if (Pins->Next(1, Pin.Receive(), &Fetched) != S_OK || Fetched != 1)
                    break;
                PIN_DIRECTION Direction;
                ComPtr<IPin> Other;
                if (FAILED(Pin->QueryDirection(&Direction)) || Direction != PINDIR_OUTPUT
                    || FAILED(Pin->ConnectedTo(Other.Receive())) || !Other)
                    continue;
                PIN_INFO Info;
                if (FAILED(Other->QueryPinInfo(&Info)) || !Info.pFilter)
                    continue;
                // Next takes over Info's reference and drops it at the end of the pass; the
                // recursion gets the graph's own entry instead, so the order holds only members
                // and a peer outside the graph is never visited.
                ComPtr<IBaseFilter> Next = ComPtr<IBaseFilter>::Attach(Info.pFilter);
                IUnknown* NextId = Identity(Next.Get());
                for (const TGraphEntry& Entry : FFilters) {
                    if (Identity(Entry.Filter) == NextId)
                        Visit(Entry.Filter);
                }
            }
        }
        // Pointers in the result carry no reference; they stay valid while the graph holds the
        // filters under FLock.
        Order.push_back(Filter);
    };
    for (const TGraphEntry& Entry : FFilters)
        Visit(Entry.Filter);
    return Order;
}

HRESULT CFilterGraph::Pause()
{
    CAutoLock Lock(&FLock);
    // Filters are paused before the filters that feed them, so each is ready before data can reach
    // it. On a failure the walk stops there, filters already paused stay paused and FState keeps
    // its old value.
    for (IBaseFilter* Filter : DownstreamFirst()) {
        const HRESULT Hr = Filter->Pause();
        if (FAILED(Hr))
            return Hr;
    }
    FState = State_Paused;
    return S_OK;
}

HRESULT CFilterGraph::RunAt(REFERENCE_TIME Start)
{
    CAutoLock Lock(&FLock);
    // From stopped, every filter is paused first so it passes through Paused on the way to
    // Running; Pause takes FLock again on this same thread.
    if (FState == State_Stopped) {
        const HRESULT Hr = Pause();
        if (FAILED(Hr))
            return Hr;
    }
    for (IBaseFilter* Filter : DownstreamFirst()) {
        const HRESULT Hr = Filter->Run(Start);
        if (FAILED(Hr))
            return Hr;
    }
    FState = State_Running;
    return S_OK;
}

HRESULT CFilterGraph::Run()
{
    CAutoLock Lock(&FLock);
    REFERENCE_TIME Start = 0;
    // Start is the clock's reading plus 100,000 units of 100 ns, i.e. 10 ms ahead; example: a
    // reading of 50,000,000 (5 s) gives 50,100,000. With no clock, or a failed read, Start stays
    // 0.
    if (FClock && SUCCEEDED(FClock->GetTime(&Start)))
        Start += 10 * 10000;
    return RunAt(Start);
}

HRESULT CFilterGraph::Run(REFERENCE_TIME Start)
{
    return RunAt(Start);
}

HRESULT CFilterGraph::Stop()
{
    CAutoLock Lock(&FLock);
    HRESULT Result = S_OK;
    // Every filter is asked to stop even after one fails; the first failure is returned and the
    // graph counts as stopped regardless.
    for (IBaseFilter* Filter : DownstreamFirst()) {
        const HRESULT Hr = Filter->Stop();
        if (FAILED(Hr) && SUCCEEDED(Result))
            Result = Hr;
    }
    FState = State_Stopped;
    return Result;
}

HRESULT CFilterGraph::StopWhenReady()
{
    CAutoLock Lock(&FLock);
    if (FState == State_Stopped)
        return S_OK;
    HRESULT Hr = Pause();
    if (SUCCEEDED(Hr)) {
        QElapsedTimer Waited;
        Waited.start();
        bool Settled = false;
        // Each pass walks upstream first and restarts at the first filter still in an intermediate
        // state, each GetState waiting up to 50 ms; passes repeat until one finds every filter
        // settled or StopWhenReadyTimeoutMs runs out. Any other GetState answer, an error
        // included, counts as settled.
        while (!Settled && Waited.elapsed() < StopWhenReadyTimeoutMs) {
            Settled = true;
            // Upstream first: a filter that still holds data delivers it to those below.
            std::vector<IBaseFilter*> Order = DownstreamFirst();
            for (auto It = Order.rbegin(); It != Order.rend(); ++It) {
                FILTER_STATE State;
                if ((*It)->GetState(50, &State) == VFW_S_STATE_INTERMEDIATE) {
                    Settled = false;
                    break;
                }
            }
        }
    }
    // Stop runs even when Pause failed or the wait timed out; a Pause failure is returned in
    // preference to Stop's result.
    const HRESULT Stopped = Stop();
    return FAILED(Hr) ? Hr : Stopped;
}

// Both GetState forms report the graph's recorded state at once, ignoring the timeout and asking
// no filter, so an intermediate state never shows here.
HRESULT CFilterGraph::GetState(LONG, LONG* State)
{
    if (!State)
        return E_POINTER;
    *State = FState;
    return S_OK;
}

HRESULT CFilterGraph::GetClassID(CLSID* Class)
{
    if (!Class)
        return E_POINTER;
    *Class = CLSID_FilterGraph;
    return S_OK;
}

HRESULT CFilterGraph::GetState(DWORD, FILTER_STATE* State)
{
    if (!State)
        return E_POINTER;
    *State = FState;
    return S_OK;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* Clock)
{
    CAutoLock Lock(&FLock);
    // The new clock is referenced before the old one is released, so passing the clock already
    // held cannot free it between the two steps. Null clears the clock on the graph and on every
    // member; the filters' answers are ignored.
    if (Clock)
        Clock->AddRef();
    if (FClock)
        FClock->Release();
    FClock = Clock;
    for (const TGraphEntry& Entry : FFilters)
        Entry.Filter->SetSyncSource(Clock);
    return S_OK;
}

HRESULT CFilterGraph::GetSyncSource(IReferenceClock** Clock)
{
    // Answers S_OK with null when no clock is set; otherwise the caller gets its own reference.
    if (!Clock)
        return E_POINTER;
    CAutoLock Lock(&FLock);
    *Clock = FClock;
    if (FClock)
        FClock->AddRef();
    return S_OK;
}

}  // namespace

HRESULT CreateFilterGraph(REFIID Iid, void** Object)
{
    // HandOut frees the new graph when it does not answer Iid, so a failed create leaves no object
    // behind.
    return HandOut(new (std::nothrow) CFilterGraph, Iid, Object);
}

}  // namespace plat
