#include "platform/dshow/Unknown.h"

namespace plat {

ULONG CUnknown::NonDelegatingAddRef()
{
    return ULONG(++m_cRef);
}

ULONG CUnknown::NonDelegatingRelease()
{
    const LONG Count = --m_cRef;
    if (Count == 0) {
        // Guards against a destructor that adds and drops a reference of its own.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return ULONG(Count);
}

}  // namespace plat
