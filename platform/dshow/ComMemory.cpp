/*
 * Implements task memory, BSTR strings and VARIANT clearing on top of malloc and free. A BSTR is
 * one block holding a 32-bit byte count, then the UTF-16 units, then a zero unit. The caller gets
 * a pointer just past the count, so SysFreeString and SysStringLen step back four bytes to find
 * the block and its length.
 */
#include "platform/dshow/ComMemory.h"

#include <cstdlib>
#include <cstring>

namespace plat {

void* CoTaskMemAlloc(std::size_t Size)
{
    // A zero size asks for one byte, so a zero-size request still yields a distinct non-null block
    // unless memory runs out.
    return std::malloc(Size ? Size : 1);
}

void CoTaskMemFree(void* Block)
{
    std::free(Block);
}

LPOLESTR CoTaskMemString(const QString& Text)
{
    auto* Copy = static_cast<LPOLESTR>(CoTaskMemAlloc((std::size_t(Text.size()) + 1) * sizeof(WCHAR)));
    if (!Copy)
        return nullptr;
    std::memcpy(Copy, Text.utf16(), std::size_t(Text.size()) * sizeof(WCHAR));
    Copy[Text.size()] = 0;
    return Copy;
}

BSTR SysAllocStringLen(LPCOLESTR Text, ULONG Length)
{
    auto* Block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + (std::size_t(Length) + 1) * sizeof(WCHAR)));
    if (!Block)
        return nullptr;
    // The prefix counts bytes, not units: Length 3 stores 6.
    const std::uint32_t Bytes = Length * sizeof(WCHAR);
    std::memcpy(Block, &Bytes, sizeof Bytes);
    auto* Units = reinterpret_cast<BSTR>(Block + sizeof(std::uint32_t));
    // Null Text with a nonzero Length gives that many zero units.
    if (Text)
        std::memcpy(Units, Text, Bytes);
    else
        std::memset(Units, 0, Bytes);
    Units[Length] = 0;
    return Units;
}

BSTR SysAllocString(LPCOLESTR Text)
{
    if (!Text)
        return nullptr;
    ULONG Length = 0;
    while (Text[Length])
        ++Length;
    return SysAllocStringLen(Text, Length);
}

BSTR SysAllocQString(const QString& Text)
{
    return SysAllocStringLen(reinterpret_cast<LPCOLESTR>(Text.utf16()), ULONG(Text.size()));
}

void SysFreeString(BSTR Text)
{
    if (Text)
        std::free(reinterpret_cast<char*>(Text) - sizeof(std::uint32_t));
}

ULONG SysStringLen(BSTR Text)
{
    if (!Text)
        return 0;
    std::uint32_t Bytes;
    // The count is copied out with memcpy rather than read through a cast pointer; a prefix of 6
    // gives 3 units.
    std::memcpy(&Bytes, reinterpret_cast<char*>(Text) - sizeof Bytes, sizeof Bytes);
    return Bytes / sizeof(WCHAR);
}

void VariantInit(VARIANT* Variant)
{
    Variant->vt = VT_EMPTY;
    Variant->bstrVal = nullptr;
}

HRESULT VariantClear(VARIANT* Variant)
{
    if (!Variant)
        return E_POINTER;
    // Only a BSTR variant owns memory; VT_I4 and VT_EMPTY have nothing to free.
    if (Variant->vt == VT_BSTR)
        SysFreeString(Variant->bstrVal);
    VariantInit(Variant);
    return S_OK;
}

}  // namespace plat
