#pragma once
// The ring between a MIDI input's delivery thread (the one producer) and the main thread (the one
// consumer). Fixed capacity, made before the port opens; Push and Pop never lock or allocate. The
// producer moves only the write count and the consumer only the read count, so the number queued,
// their difference, is the same seen from either side.

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <memory>

namespace plat {

struct MidiRingItem {
    quint32 Time = 0;        // milliseconds since the input started
    quint32 ShortMsg = 0;    // status | data1 << 8 | data2 << 16; 0 for a system-exclusive block
    qint32 SysexBuffer = -1; // the buffer holding the block, -1 for a short message
    quint16 SysexLength = 0;
    quint64 Ordinal = 0;     // messages queued before this one
    bool Answered = false;   // the answer rule answered it
};

class MidiRing {
public:
    explicit MidiRing(std::size_t Capacity)
        : FItems(std::make_unique<MidiRingItem[]>(Capacity ? Capacity : 1)),
          FCapacity(Capacity)
    {
    }

    std::size_t Capacity() const { return FCapacity; }
    // Any thread; exact on the consumer's side, a lower bound on the producer's.
    std::size_t Count() const
    {
        return std::size_t(FWritten.load(std::memory_order_acquire) - FRead.load(std::memory_order_acquire));
    }

    // Producer: false when the ring is full (the item is not queued).
    bool Push(const MidiRingItem& Item)
    {
        const std::size_t written = FWritten.load(std::memory_order_relaxed);
        if (written - FRead.load(std::memory_order_acquire) >= FCapacity)
            return false;
        FItems[written % FCapacity] = Item;
        FWritten.store(written + 1, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest item, false when the ring is empty.
    bool Peek(MidiRingItem& Item) const
    {
        const std::size_t read = FRead.load(std::memory_order_relaxed);
        if (FWritten.load(std::memory_order_acquire) == read)
            return false;
        Item = FItems[read % FCapacity];
        return true;
    }
    // Consumer: removes the item Peek gave.
    void Pop() { FRead.store(FRead.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    std::unique_ptr<MidiRingItem[]> FItems;
    std::size_t FCapacity;
    std::atomic<std::size_t> FWritten{0};
    std::atomic<std::size_t> FRead{0};
};

}  // namespace plat
