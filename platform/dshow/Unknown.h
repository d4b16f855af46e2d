#pragma once
// Base of the layer's COM objects: a thread-safe reference count and the lock classes the filters
// use. Objects of the layer are never aggregated (CoCreateInstance refuses an outer object), so an
// object's IUnknown is its own.

#include "platform/dshow/ComBase.h"

#include <atomic>
#include <mutex>

namespace plat {

// Hands out Interface with one more reference.
inline HRESULT GetInterface(IUnknown* Interface, void** Object)
{
    if (!Object)
        return E_POINTER;
    *Object = Interface;
    Interface->AddRef();
    return S_OK;
}

// Reference counting for one object. A derived class answers its interfaces in
// NonDelegatingQueryInterface (IID_IUnknown included) and routes IUnknown there with
// DECLARE_IUNKNOWN. The object is created with count 0: the creator's first QueryInterface makes it 1.
class CUnknown {
public:
    CUnknown() = default;
    virtual ~CUnknown() = default;
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    virtual HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) = 0;
    virtual ULONG NonDelegatingAddRef();
    // Deletes the object when the count reaches 0.
    virtual ULONG NonDelegatingRelease();

protected:
    std::atomic<LONG> m_cRef{0};
};

#define DECLARE_IUNKNOWN                                                                                    \
    plat::HRESULT QueryInterface(plat::REFIID Iid, void** Object) override                                  \
    {                                                                                                       \
        return NonDelegatingQueryInterface(Iid, Object);                                                    \
    }                                                                                                       \
    plat::ULONG AddRef() override { return NonDelegatingAddRef(); }                                         \
    plat::ULONG Release() override { return NonDelegatingRelease(); }

// A recursive lock (a Windows critical section).
class CCritSec {
public:
    void Lock() { FMutex.lock(); }
    void Unlock() { FMutex.unlock(); }

private:
    std::recursive_mutex FMutex;
};

class CAutoLock {
public:
    explicit CAutoLock(CCritSec* Lock)
        : FLock(Lock)
    {
        FLock->Lock();
    }
    ~CAutoLock() { FLock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* FLock;
};

}  // namespace plat
