#pragma once
// The DirectShow interfaces and records of the layer: filters, pins, media types, allocators and
// samples, the filter graph, the reference clock and the filter mapper. Slot orders follow the
// Windows interfaces, reduced to the operations this system calls.
//
// Threads: graph and connection calls come from one thread at a time; a filter's streaming calls
// (IMemInputPin::Receive, IMemAllocator::GetBuffer, IMediaSample) may come from any thread, and every
// filter serialises them with its own locks.

#include "platform/dshow/ComBase.h"
#include "platform/dshow/OleInterfaces.h"

namespace plat {

using REFERENCE_TIME = std::int64_t;  // units of 100 ns

// A media type. The format block (pbFormat, cbFormat bytes) is task memory owned by the record; for
// FORMAT_WaveFormatEx it holds the 18-byte little-endian WAVEFORMATEX layout (MediaType.h).
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    std::uint8_t* pbFormat;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

class IBaseFilter;
class IFilterGraph;
class IPin;
class IReferenceClock;

// The filter of PIN_INFO and the graph of FILTER_INFO carry a reference the receiver releases.
struct PIN_INFO {
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[128];
};
struct FILTER_INFO {
    WCHAR achName[128];
    IFilterGraph* pGraph;
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

class IReferenceClock : public IUnknown {
public:
    virtual HRESULT GetTime(REFERENCE_TIME* Time) = 0;
};

class IMediaFilter : public IPersist {
public:
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME Start) = 0;
    // S_OK, or VFW_S_STATE_INTERMEDIATE while a change (a drain) is still under way after Timeout ms.
    virtual HRESULT GetState(DWORD TimeoutMs, FILTER_STATE* State) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* Clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** Clock) = 0;
};

class IEnumPins : public IUnknown {
public:
    virtual HRESULT Next(ULONG Count, IPin** Pins, ULONG* Fetched) = 0;
    virtual HRESULT Skip(ULONG Count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** Copy) = 0;
};

class IEnumMediaTypes : public IUnknown {
public:
    // Each type handed out is a task-memory record the receiver frees with DeleteMediaType.
    virtual HRESULT Next(ULONG Count, AM_MEDIA_TYPE** Types, ULONG* Fetched) = 0;
    virtual HRESULT Skip(ULONG Count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** Copy) = 0;
};

class IBaseFilter : public IMediaFilter {
public:
    virtual HRESULT EnumPins(IEnumPins** Pins) = 0;
    virtual HRESULT FindPin(LPCOLESTR Id, IPin** Pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* Info) = 0;
    // The graph is not referenced by the filter (the graph holds the filter).
    virtual HRESULT JoinFilterGraph(IFilterGraph* Graph, LPCOLESTR Name) = 0;
    virtual HRESULT QueryVendorInfo(LPOLESTR* VendorInfo) = 0;
};

class IPin : public IUnknown {
public:
    // Output pins only: connect to Receiver, with Type as a (possibly partial) wish or null.
    virtual HRESULT Connect(IPin* Receiver, const AM_MEDIA_TYPE* Type) = 0;
    // Input pins only: an output pin offers the connection with a complete type.
    virtual HRESULT ReceiveConnection(IPin* Connector, const AM_MEDIA_TYPE* Type) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** Pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* Type) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* Info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* Direction) = 0;
    virtual HRESULT QueryId(LPOLESTR* Id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* Type) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** Types) = 0;
    virtual HRESULT QueryInternalConnections(IPin** Pins, ULONG* Count) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate) = 0;
};

class IMediaSample : public IUnknown {
public:
    virtual HRESULT GetPointer(std::uint8_t** Buffer) = 0;
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* Start, REFERENCE_TIME* End) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* Start, REFERENCE_TIME* End) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL SyncPoint) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL Preroll) = 0;
    virtual LONG GetActualDataLength() = 0;
    // VFW_E_BUFFER_OVERFLOW when Length is negative or above GetSize().
    virtual HRESULT SetActualDataLength(LONG Length) = 0;
    // S_FALSE (and null) when the sample carries no type of its own; else a task-memory record the
    // caller frees with DeleteMediaType.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** Type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* Type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL Discontinuity) = 0;
    virtual HRESULT GetMediaTime(std::int64_t* Start, std::int64_t* End) = 0;
    virtual HRESULT SetMediaTime(std::int64_t* Start, std::int64_t* End) = 0;
};

// Samples are handed out by GetBuffer with one reference; the last Release gives the buffer back.
class IMemAllocator : public IUnknown {
public:
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* Request, ALLOCATOR_PROPERTIES* Actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* Props) = 0;
    virtual HRESULT Commit() = 0;
    // Wakes every GetBuffer waiting for a free buffer (they answer VFW_E_NOT_COMMITTED); the memory
    // goes when the last outstanding sample comes back.
    virtual HRESULT Decommit() = 0;
    // Waits until a buffer is free; VFW_E_NOT_COMMITTED when the allocator is not (or no longer)
    // committed.
    virtual HRESULT GetBuffer(IMediaSample** Sample, REFERENCE_TIME* Start, REFERENCE_TIME* End, DWORD Flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* Sample) = 0;
};

class IMemInputPin : public IUnknown {
public:
    virtual HRESULT GetAllocator(IMemAllocator** Allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* Allocator, BOOL ReadOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* Props) = 0;
    // The sample belongs to the caller: a receiver that keeps it adds its own reference.
    virtual HRESULT Receive(IMediaSample* Sample) = 0;
    virtual HRESULT ReceiveMultiple(IMediaSample** Samples, LONG Count, LONG* Processed) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;
};

class IEnumFilters : public IUnknown {
public:
    virtual HRESULT Next(ULONG Count, IBaseFilter** Filters, ULONG* Fetched) = 0;
    virtual HRESULT Skip(ULONG Count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** Copy) = 0;
};

class IFilterGraph : public IUnknown {
public:
    // A null or empty name gets one made up; a name already in the graph gets a number appended.
    virtual HRESULT AddFilter(IBaseFilter* Filter, LPCOLESTR Name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* Filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** Filters) = 0;
    virtual HRESULT FindFilterByName(LPCOLESTR Name, IBaseFilter** Filter) = 0;
    virtual HRESULT ConnectDirect(IPin* Out, IPin* In, const AM_MEDIA_TYPE* Type) = 0;
    // Breaks Pin's connection and makes it again (the graph must be stopped).
    virtual HRESULT Reconnect(IPin* Pin) = 0;
    virtual HRESULT Disconnect(IPin* Pin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;
};

class IGraphBuilder : public IFilterGraph {
public:
    // Direct connection only: the layer inserts no intermediate filters.
    virtual HRESULT Connect(IPin* Out, IPin* In) = 0;
};

class IMediaControl : public IUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG TimeoutMs, LONG* State) = 0;
    // Pauses the graph, waits until every filter reports a settled state (an effect that holds data
    // delivers it downstream meanwhile), then stops it.
    virtual HRESULT StopWhenReady() = 0;
};

// ---- filter registration ----------------------------------------------------------------------------

struct REGPINTYPES {
    const GUID* clsMajorType;
    const GUID* clsMinorType;
};
struct REGPINMEDIUM {
    GUID clsMedium;
    DWORD dw1;
    DWORD dw2;
};

inline constexpr DWORD REG_PINFLAG_B_ZERO = 0x1;
inline constexpr DWORD REG_PINFLAG_B_RENDERER = 0x2;
inline constexpr DWORD REG_PINFLAG_B_MANY = 0x4;
inline constexpr DWORD REG_PINFLAG_B_OUTPUT = 0x8;

struct REGFILTERPINS2 {
    DWORD dwFlags;
    ULONG cInstances;
    ULONG nMediaTypes;
    const REGPINTYPES* lpMediaType;
    ULONG nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
};
// Version 2 registrations only.
struct REGFILTER2 {
    DWORD dwVersion;
    DWORD dwMerit;
    ULONG cPins2;
    const REGFILTERPINS2* rgPins2;
};

inline constexpr DWORD MERIT_PREFERRED = 0x800000;
inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

class IFilterMapper2 : public IUnknown {
public:
    virtual HRESULT CreateCategory(REFCLSID Category, DWORD Merit, LPCOLESTR Description) = 0;
    virtual HRESULT UnregisterFilter(const CLSID* Category, LPCOLESTR Instance, REFCLSID Filter) = 0;
    // Category null: the DirectShow filter category. Moniker may be null.
    virtual HRESULT RegisterFilter(REFCLSID Filter, LPCOLESTR Name, IMoniker** Moniker, const CLSID* Category,
                                   LPCOLESTR Instance, const REGFILTER2* Registration)
        = 0;
    // Monikers of the registered filters with at least Merit whose pins match; GUID_NULL (in a request
    // or a registration) matches any type or category. Ordered by merit, highest first.
    virtual HRESULT EnumMatchingFilters(IEnumMoniker** Enum, DWORD Flags, BOOL ExactMatch, DWORD Merit,
                                        BOOL InputNeeded, DWORD InputTypes, const GUID* InputTypeArray,
                                        const REGPINMEDIUM* MediumIn, const CLSID* PinCategoryIn, BOOL Render,
                                        BOOL OutputNeeded, DWORD OutputTypes, const GUID* OutputTypeArray,
                                        const REGPINMEDIUM* MediumOut, const CLSID* PinCategoryOut)
        = 0;
};

// ---- identifiers ------------------------------------------------------------------------------------

inline constexpr IID IID_IMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumFilters = {0x56A86893, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumMediaTypes = {0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr IID IID_IReferenceClock = {0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSample = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMemAllocator = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMemInputPin = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IFilterGraph = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IFilterMapper2 = {0xB79BB0B0, 0x33C1, 0x11D1, {0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};

inline constexpr CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_FilterMapper2 = {0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_MemoryAllocator = {0x1E651CC0, 0xB199, 0x11D0, {0x82, 0x12, 0x00, 0xC0, 0x4F, 0xC3, 0x2C, 0x45}};
inline constexpr CLSID CLSID_SystemClock = {0xE436EBB1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// The category every DirectShow filter is registered in unless a caller names another.
inline constexpr CLSID CLSID_LegacyAmFilterCategory = {0x083863F1, 0x70DE, 0x11D0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

inline constexpr GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

}  // namespace plat
