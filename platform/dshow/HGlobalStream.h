#pragma once
// Global memory blocks and the stream over one (the persistence streams of presets). A block keeps
// its exact size: GlobalSize is the size last given to GlobalAlloc or reached by the stream writing
// into it. The stream grows its block as it is written and frees it on its last release when made
// with DeleteOnRelease. One thread uses a block and its stream at a time.

#include "platform/dshow/OleInterfaces.h"

#include <cstddef>

namespace plat {

using HGLOBAL = struct TGlobalBlock*;

inline constexpr unsigned GMEM_FIXED = 0x0000;
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;

// Null when out of memory. The contents are zero-filled.
HGLOBAL GlobalAlloc(unsigned Flags, std::size_t Size);
void* GlobalLock(HGLOBAL Block);
bool GlobalUnlock(HGLOBAL Block);
std::size_t GlobalSize(HGLOBAL Block);
// Null when freed; the block itself when it could not be.
HGLOBAL GlobalFree(HGLOBAL Block);

// A stream over Block (a new empty block when null) at position 0, size = the block's size.
HRESULT CreateStreamOnHGlobal(HGLOBAL Block, BOOL DeleteOnRelease, IStream** Stream);
// The block under a stream made by CreateStreamOnHGlobal.
HRESULT GetHGlobalFromStream(IStream* Stream, HGLOBAL* Block);

}  // namespace plat
