/*
 * Emulates movable global memory blocks with a heap-held byte vector and a lock count, and offers
 * a stream over one block. The stream reads, writes and resizes the block's vector directly, so
 * GlobalSize and the stream's Stat report the same size. GetHGlobalFromStream finds the block
 * again by querying the stream for a private interface id that CHGlobalStream answers. A pointer
 * from GlobalLock is the vector's storage, so it stays valid only until a stream Write or SetSize
 * resizes the block.
 */
#include "platform/dshow/HGlobalStream.h"

#include "platform/dshow/Enumerators.h"
#include "platform/dshow/Unknown.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace plat {

struct TGlobalBlock {
    std::vector<std::uint8_t> Bytes;
    // Counts GlobalLock calls not yet matched by GlobalUnlock.
    int Locks = 0;
};

// The flags are ignored: every block is zero-filled, and a bad_alloc from new or from the vector
// becomes a null handle.
HGLOBAL GlobalAlloc(unsigned, std::size_t Size)
{
    try {
        auto* Block = new TGlobalBlock;
        Block->Bytes.assign(Size, 0);
        return Block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* GlobalLock(HGLOBAL Block)
{
    if (!Block)
        return nullptr;
    ++Block->Locks;
    return Block->Bytes.data();
}

bool GlobalUnlock(HGLOBAL Block)
{
    if (!Block || Block->Locks == 0)
        return false;
    // True while locks remain; the last unlock, or an unlock with no lock held, gives false.
    return --Block->Locks > 0;
}

std::size_t GlobalSize(HGLOBAL Block)
{
    return Block ? Block->Bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL Block)
{
    delete Block;
    return nullptr;
}

namespace {

// Identifies the layer's own memory streams for GetHGlobalFromStream.
constexpr IID IID_HGlobalStream = {0x6A1E3C52, 0x40B5, 0x4C48, {0x9C, 0x1E, 0x8D, 0x52, 0x63, 0x07, 0x11, 0xA4}};

// Reads and writes at FPosition, which may lie past the end after Seek. Reading there yields
// nothing and S_FALSE, and writing there first zero-fills the gap. Example: a 10-byte block, seek
// to 20, then write 4 bytes → size 24, with bytes 10 to 19 zero.
class CHGlobalStream : public CUnknown, public IStream {
public:
    CHGlobalStream(HGLOBAL Block, bool DeleteOnRelease)
        : FBlock(Block)
        , FDelete(DeleteOnRelease)
    {
    }
    ~CHGlobalStream() override
    {
        if (FDelete)
            GlobalFree(FBlock);
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IStream) || IsEqualGUID(Iid, IID_HGlobalStream))
            return GetInterface(static_cast<IStream*>(this), Object);
        *Object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT Read(void* Buffer, ULONG Count, ULONG* Done) override
    {
        if (!Buffer && Count)
            return E_POINTER;
        const std::size_t Size = FBlock->Bytes.size();
        const std::size_t Left = FPosition < Size ? Size - FPosition : 0;
        const ULONG Moved = ULONG(std::min<std::size_t>(Left, Count));
        if (Moved)
            std::memcpy(Buffer, FBlock->Bytes.data() + FPosition, Moved);
        FPosition += Moved;
        if (Done)
            *Done = Moved;
        // S_FALSE signals a short read; Done still reports the bytes moved.
        return Moved == Count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* Buffer, ULONG Count, ULONG* Done) override
    {
        if (!Buffer && Count)
            return E_POINTER;
        if (Done)
            *Done = 0;
        try {
            // A write past the end grows the block to exactly the end of the written bytes.
            if (FPosition + Count > FBlock->Bytes.size())
                FBlock->Bytes.resize(FPosition + Count, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (Count)
            std::memcpy(FBlock->Bytes.data() + FPosition, Buffer, Count);
        FPosition += Count;
        if (Done)
            *Done = Count;
        return S_OK;
    }
    HRESULT Seek(std::int64_t Move, DWORD Origin, std::uint64_t* NewPosition) override
    {
        std::int64_t Base;
        switch (Origin) {
        case STREAM_SEEK_SET:
            Base = 0;
            break;
        case STREAM_SEEK_CUR:
            Base = std::int64_t(FPosition);
            break;
        case STREAM_SEEK_END:
            Base = std::int64_t(FBlock->Bytes.size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // Only negative targets are refused; SetSize leaves FPosition unchanged even when it then
        // lies past the new end.
        if (Base + Move < 0)
            return STG_E_INVALIDFUNCTION;
        FPosition = std::size_t(Base + Move);
        if (NewPosition)
            *NewPosition = FPosition;
        return S_OK;
    }
    HRESULT SetSize(std::uint64_t NewSize) override
    {
        try {
            FBlock->Bytes.resize(std::size_t(NewSize), 0);
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT Stat(STATSTG* Stat, DWORD) override
    {
        if (!Stat)
            return E_POINTER;
        // Only the size is filled in; the other STATSTG fields stay as the caller left them.
        Stat->cbSize = FBlock->Bytes.size();
        return S_OK;
    }

    HGLOBAL Block() const { return FBlock; }

private:
    HGLOBAL FBlock;
    bool FDelete;
    std::size_t FPosition = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL Block, BOOL DeleteOnRelease, IStream** Stream)
{
    if (!Stream)
        return E_POINTER;
    *Stream = nullptr;
    // A block is made here only when the caller passes none. If the stream cannot be created, only
    // such a block is freed, never the caller's. With DeleteOnRelease false, a block made here
    // outlives the stream and stays reachable through GetHGlobalFromStream.
    const bool Owned = Block == nullptr;
    if (Owned) {
        Block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!Block)
            return E_OUTOFMEMORY;
    }
    auto* Created = new (std::nothrow) CHGlobalStream(Block, DeleteOnRelease != 0);
    if (!Created) {
        if (Owned)
            GlobalFree(Block);
        return E_OUTOFMEMORY;
    }
    return HandOut(Created, IID_IStream, reinterpret_cast<void**>(Stream));
}

HRESULT GetHGlobalFromStream(IStream* Stream, HGLOBAL* Block)
{
    if (!Stream || !Block)
        return E_POINTER;
    *Block = nullptr;
    ComPtr<IStream> Own;
    // Only a stream that answers IID_HGlobalStream gets past here. CHGlobalStream answers with its
    // IStream pointer, which the cast below turns back into the object; Own releases the added
    // reference on return.
    if (FAILED(Stream->QueryInterface(IID_HGlobalStream, Own.ReceiveVoid())))
        return E_INVALIDARG;
    *Block = static_cast<CHGlobalStream*>(Own.Get())->Block();
    return S_OK;
}

}  // namespace plat
