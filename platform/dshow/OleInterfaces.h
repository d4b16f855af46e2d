#pragma once
// The OLE interfaces the DirectShow layer uses: class factories, persistence and streams, property
// bags and monikers, property pages. Each keeps the slot order of its Windows namesake, reduced to the
// operations this system calls; the identifiers are the Windows ones where a caller depends on them.

#include "platform/dshow/ComBase.h"
#include "platform/dshow/ComMemory.h"

namespace plat {

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* Outer, REFIID Iid, void** Object) = 0;
    virtual HRESULT LockServer(BOOL Lock) = 0;
};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- streams and persistence ------------------------------------------------------------------------

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

struct STATSTG {
    std::uint64_t cbSize;
};

class IStream : public IUnknown {
public:
    // Read and Write move up to Count bytes and report how many moved (Done may be null). A read at
    // the end moves 0 bytes and answers S_FALSE when fewer than Count moved.
    virtual HRESULT Read(void* Buffer, ULONG Count, ULONG* Done) = 0;
    virtual HRESULT Write(const void* Buffer, ULONG Count, ULONG* Done) = 0;
    virtual HRESULT Seek(std::int64_t Move, DWORD Origin, std::uint64_t* NewPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t NewSize) = 0;
    virtual HRESULT Stat(STATSTG* Stat, DWORD Flag) = 0;
};
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IPersist : public IUnknown {
public:
    virtual HRESULT GetClassID(CLSID* ClassId) = 0;
};
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IPersistStream : public IPersist {
public:
    virtual HRESULT IsDirty() = 0;
    // Load reads from the stream's current position; Save writes at it.
    virtual HRESULT Load(IStream* Stream) = 0;
    virtual HRESULT Save(IStream* Stream, BOOL ClearDirty) = 0;
    virtual HRESULT GetSizeMax(std::uint64_t* Size) = 0;
};
inline constexpr IID IID_IPersistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- property bags and monikers ---------------------------------------------------------------------

class IErrorLog;

class IPropertyBag : public IUnknown {
public:
    // Read: Value->vt names the type wanted (VT_BSTR for texts); the caller frees the result with
    // VariantClear.
    virtual HRESULT Read(LPCOLESTR Name, VARIANT* Value, IErrorLog* Log) = 0;
    virtual HRESULT Write(LPCOLESTR Name, VARIANT* Value) = 0;
};
inline constexpr IID IID_IPropertyBag = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

class IBindCtx;

class IMoniker : public IUnknown {
public:
    // The object the moniker names (a filter: IID_IBaseFilter).
    virtual HRESULT BindToObject(IBindCtx* Context, IMoniker* Left, REFIID Iid, void** Object) = 0;
    // Its storage (IID_IPropertyBag: the registration's values).
    virtual HRESULT BindToStorage(IBindCtx* Context, IMoniker* Left, REFIID Iid, void** Object) = 0;
};
inline constexpr IID IID_IMoniker = {0x0000000F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IEnumMoniker : public IUnknown {
public:
    // S_OK when Count monikers were fetched, S_FALSE when fewer.
    virtual HRESULT Next(ULONG Count, IMoniker** Monikers, ULONG* Fetched) = 0;
    virtual HRESULT Skip(ULONG Count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMoniker** Copy) = 0;
};
inline constexpr IID IID_IEnumMoniker = {0x00000102, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- property pages ---------------------------------------------------------------------------------

struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct MSG;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNORMAL = 1;

// A list of GUIDs in task memory; the receiver frees pElems with CoTaskMemFree.
struct CAUUID {
    ULONG cElems;
    GUID* pElems;
};

class ISpecifyPropertyPages : public IUnknown {
public:
    virtual HRESULT GetPages(CAUUID* Pages) = 0;
};
inline constexpr IID IID_ISpecifyPropertyPages = {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// Page information; the receiver frees the texts with CoTaskMemFree.
struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

class IPropertyPageSite : public IUnknown {
public:
    virtual HRESULT OnStatusChange(DWORD Flags) = 0;
    virtual HRESULT GetLocaleID(LCID* Locale) = 0;
    virtual HRESULT GetPageContainer(IUnknown** Container) = 0;
    virtual HRESULT TranslateAccelerator(MSG* Message) = 0;
};
inline constexpr IID IID_IPropertyPageSite = {0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// A page's window is a QWidget made by Activate as a child of Parent (a QWidget*) at Rect, and
// destroyed by Deactivate. Every call comes from the thread that owns the parent (the main thread).
class IPropertyPage : public IUnknown {
public:
    virtual HRESULT SetPageSite(IPropertyPageSite* Site) = 0;
    virtual HRESULT Activate(HWND Parent, const RECT* Rect, BOOL Modal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* Info) = 0;
    virtual HRESULT SetObjects(ULONG Count, IUnknown** Objects) = 0;
    virtual HRESULT Show(int ShowCommand) = 0;
    virtual HRESULT Move(const RECT* Rect) = 0;
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCOLESTR HelpDir) = 0;
    virtual HRESULT TranslateAccelerator(MSG* Message) = 0;
};
inline constexpr IID IID_IPropertyPage = {0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// ---- effect presets ---------------------------------------------------------------------------------

// Presets built into an effect.
class IInternalPresets : public IUnknown {
public:
    virtual HRESULT GetCount(LONG* Count) = 0;
    // Name of preset Index into Buffer (Length units, including the terminating zero).
    virtual HRESULT GetName(LONG Index, WCHAR* Buffer, LONG Length) = 0;
    virtual HRESULT Select(LONG Index) = 0;
};
inline constexpr IID IID_IInternalPresets = {0x36A22460, 0x0CC9, 0x11D0, {0x85, 0x74, 0x00, 0xA0, 0xC9, 0x05, 0x39, 0x12}};

}  // namespace plat
