#pragma once
// COM task memory, BSTR strings and a VARIANT reduced to what property bags carry. Any thread; memory
// from these functions may be freed by any module (every one allocates through the C library).

#include "platform/dshow/ComBase.h"

#include <QString>

#include <cstddef>

namespace plat {

void* CoTaskMemAlloc(std::size_t Size);
void CoTaskMemFree(void* Block);
// A CoTaskMemAlloc'ed copy of Text with its terminating zero (for PROPPAGEINFO titles and the like).
LPOLESTR CoTaskMemString(const QString& Text);

// BSTR: UTF-16 units preceded by their byte length (32-bit) and followed by a zero unit; the pointer
// points at the first unit. Null is the empty string.
using BSTR = WCHAR*;
BSTR SysAllocString(LPCOLESTR Text);
BSTR SysAllocStringLen(LPCOLESTR Text, ULONG Length);
BSTR SysAllocQString(const QString& Text);
void SysFreeString(BSTR Text);
ULONG SysStringLen(BSTR Text);

using VARTYPE = std::uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;

struct VARIANT {
    VARTYPE vt;
    union {
        LONG lVal;
        BSTR bstrVal;
    };
};
void VariantInit(VARIANT* Variant);
// Frees what the variant owns (its BSTR) and makes it VT_EMPTY.
HRESULT VariantClear(VARIANT* Variant);

}  // namespace plat
