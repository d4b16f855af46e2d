#pragma once
// The small COM of the DirectShow layer: result codes with their Windows values, GUIDs, IUnknown and
// a reference-holding pointer. Objects are C++ classes whose interfaces are abstract classes; every
// module that hands an interface to another (a test filter server, libMarnex.so, the programs) is built
// by the same compiler, so the virtual-call layout is the binary interface between them.
//
// Rules every object keeps: QueryInterface adds a reference to what it hands out; AddRef and Release
// return the new count; the object deletes itself when its count reaches 0; out parameters are set to
// null on failure. No exception leaves a method of the layer's own objects unless its interface says
// so; objects of other modules may throw, and their callers say what they do about it.

#include <QtGlobal>

#include <cstdint>
#include <utility>

namespace plat {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using WCHAR = char16_t;
using LPOLESTR = WCHAR*;
using LPCOLESTR = const WCHAR*;
using LCID = std::uint32_t;
// Window handle: the QWidget* of the window, opaque below the widget layer.
using HWND = void*;

constexpr bool SUCCEEDED(HRESULT Hr) { return Hr >= 0; }
constexpr bool FAILED(HRESULT Hr) { return Hr < 0; }
constexpr HRESULT MakeResult(std::uint32_t Code) { return static_cast<HRESULT>(Code); }

// Generic results.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeResult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeResult(0x800401F0);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeResult(0x800401F9);
inline constexpr HRESULT STG_E_FILENOTFOUND = MakeResult(0x80030002);
inline constexpr HRESULT STG_E_READFAULT = MakeResult(0x8003001E);
inline constexpr HRESULT STG_E_WRITEFAULT = MakeResult(0x8003001D);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeResult(0x80030001);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeResult(0x80020005);
// A Win32 error code as a result (HRESULT_FROM_WIN32).
constexpr HRESULT HResultFromWin32(std::uint32_t Error)
{
    return Error == 0 ? S_OK : MakeResult((Error & 0xFFFF) | 0x80070000);
}
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_WRITE_FAULT = 29;

// DirectShow results.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeResult(0x00040103);
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = MakeResult(0x0004022D);
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeResult(0x00040237);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = MakeResult(0x00040270);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeResult(0x80040249);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = MakeResult(0x80040251);
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeResult(0x80040200);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = MakeResult(0x80040203);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeResult(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeResult(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeResult(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeResult(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeResult(0x8004020A);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = MakeResult(0x8004020B);
inline constexpr HRESULT VFW_E_BUFFER_NOTSET = MakeResult(0x8004020C);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = MakeResult(0x8004020D);
inline constexpr HRESULT VFW_E_BADALIGN = MakeResult(0x8004020E);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = MakeResult(0x8004020F);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = MakeResult(0x80040210);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = MakeResult(0x80040211);
inline constexpr HRESULT VFW_E_SIZENOTSET = MakeResult(0x80040212);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeResult(0x80040216);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeResult(0x8004025F);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeResult(0x80040217);
inline constexpr HRESULT VFW_E_NOT_STOPPED = MakeResult(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeResult(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeResult(0x8004022A);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = MakeResult(0x8004023C);

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool IsEqualGUID(REFGUID A, REFGUID B)
{
    if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3)
        return false;
    for (int I = 0; I < 8; ++I) {
        if (A.Data4[I] != B.Data4[I])
            return false;
    }
    return true;
}
constexpr bool operator==(REFGUID A, REFGUID B) { return IsEqualGUID(A, B); }
constexpr bool operator<(REFGUID A, REFGUID B)
{
    if (A.Data1 != B.Data1)
        return A.Data1 < B.Data1;
    if (A.Data2 != B.Data2)
        return A.Data2 < B.Data2;
    if (A.Data3 != B.Data3)
        return A.Data3 < B.Data3;
    for (int I = 0; I < 8; ++I) {
        if (A.Data4[I] != B.Data4[I])
            return A.Data4[I] < B.Data4[I];
    }
    return false;
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID Iid, void** Object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Holds one reference to an interface; releases it when reset or destroyed.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller owns (no AddRef).
    static ComPtr Attach(T* Raw)
    {
        ComPtr P;
        P.FRaw = Raw;
        return P;
    }
    // Adds a reference of its own.
    static ComPtr Share(T* Raw)
    {
        if (Raw)
            Raw->AddRef();
        return Attach(Raw);
    }
    ComPtr(const ComPtr& Other)
        : FRaw(Other.FRaw)
    {
        if (FRaw)
            FRaw->AddRef();
    }
    ComPtr(ComPtr&& Other) noexcept
        : FRaw(std::exchange(Other.FRaw, nullptr))
    {
    }
    ComPtr& operator=(ComPtr Other) noexcept
    {
        std::swap(FRaw, Other.FRaw);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset()
    {
        if (T* Old = std::exchange(FRaw, nullptr))
            Old->Release();
    }
    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(FRaw, nullptr); }
    T* Get() const { return FRaw; }
    T* operator->() const { return FRaw; }
    explicit operator bool() const { return FRaw != nullptr; }
    // For out parameters: releases what is held, then lets the callee fill in a new reference.
    T** Receive()
    {
        Reset();
        return &FRaw;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    // QueryInterface into another holder.
    template <typename U>
    HRESULT As(REFIID Iid, ComPtr<U>& Out) const
    {
        if (!FRaw) {
            Out.Reset();
            return E_POINTER;
        }
        return FRaw->QueryInterface(Iid, Out.ReceiveVoid());
    }

private:
    T* FRaw = nullptr;
};

}  // namespace plat
