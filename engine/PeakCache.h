#pragma once
// The peak cache: the summary of the sample store that the wave view draws a zoomed-out sound from.
// For each block of DocWindow->WaveCacheSize store bytes, in store order, one 32-bit little-endian entry
// per channel (left first): min + 65,536 x max of the block's samples of that channel, in wrapping
// 32-bit arithmetic (so min is the low 16 bits and max = (entry - min) / 65,536).

#include "platform/threads/Thread.h"

#include <QtGlobal>

#include <vector>

namespace plat {
class TMemoryStream;
}

// Rebuilds DocWindow->PeakCache from the whole of SampleStore (including any bytes after
// SampleDataLength) and clears SegmentListCount so the segment list is built again. Moves the progress
// gauge (ProcessProgress) from From to To percent. Runs on the calling thread, while the main window is
// busy and the wave view does not read the cache. The cache is sized once for the store's length and
// filled in place (an existing cache object is kept and reused).
void RebuildPeakCache(int From, int To);

// An update of the peak cache that follows one change of the sound. The caller describes the change:
// the store's bytes before Start stay as they were when the cache was last built or updated, the old
// bytes from OldEnd up to End (by default the old store's end) come to lie from NewEnd on, and every
// other byte the store ends with is new (the bytes from Start to NewEnd, and any written past the moved
// ones). Construct it before the change when the change will hand it the bytes it moves (Written), or
// any time before Finish otherwise. Runs on the thread that makes the change; the cache belongs to it
// meanwhile (the wave view does not read it, and nothing else rebuilds or updates it).
//
// Finish leaves the cache exactly as RebuildPeakCache would, summarising only the blocks the change
// touched: the entries of the bytes that follow move with them when they moved by whole blocks, and
// otherwise come from the moved bytes as Written saw them go past, so that no pass over the rest of the
// sound is made for them. Bytes not seen are read from the store. When the cache was not built by these
// routines for the present block size and channel count, or was replaced or freed since, or the change
// does not fit the store's sizes, Finish rebuilds it whole.
class TPeakCacheEdit {
public:
    TPeakCacheEdit(qint32 Start, qint32 OldEnd, qint32 NewEnd, qint32 End = -1);
    // A whole new sound of Channels channels (1 or 2) replacing the store's contents, of about Bytes
    // bytes (the cache is sized for them at once): every block comes from the bytes Written sees or,
    // failing them, from the store.
    static TPeakCacheEdit NewSound(int Channels, qint32 Bytes);

    // Count bytes the change has just written at store position Position that stay as they are until
    // Finish: the moved bytes as the move writes them, in pieces that follow on from one another (up or
    // down), or a new sound's bytes. The entries of the blocks they complete are made at once, in the
    // cache itself, which until Finish then holds neither the old nor the new summary.
    void Written(qint32 Position, const char* Data, qint32 Count);
    // Whether Written has changed the cache: a change that stops before Finish then leaves a cache that
    // must be rebuilt (Rebuild).
    bool Touched() const { return FTouched; }

    // After the change: the cache of the store as it now is. Gauge From..To.
    void Finish(int From, int To);
    // After a change that did not end as described: the whole cache from the store, for the channel
    // count the change is for. Gauge From..To.
    void Rebuild(int From, int To);

private:
    enum class TMode { Rebuild, Shift, Pieces };
    // A block of which Written has seen only some bytes, From to To (store positions, one run).
    struct TPartBlock {
        qint32 Block = -1;
        qint64 From = 0;
        qint64 To = 0;
        std::vector<char> Bytes;
    };

    TPeakCacheEdit() = default;
    void Part(qint32 Block, qint64 Position, const char* Data, qint64 Count);
    void Covered(qint32 First, qint32 End);
    void EnsureEntries(qint32 Blocks);
    bool StillFits(qint32 StoreBytes) const;
    void FinishShift(qint32 StoreBytes, int From, int To);
    void FinishPieces(qint32 StoreBytes, int From, int To);

    TMode FMode = TMode::Rebuild;
    qint32 FStart = 0;
    qint32 FOldEnd = 0;
    qint32 FNewEnd = 0;
    qint32 FEnd = 0;
    // The cache object the change goes on with, and the block size and channels of its entries.
    const plat::TMemoryStream* FCache = nullptr;
    qint32 FBlockBytes = 0;
    int FChannels = 1;
    // A new sound: its own channel count, and the length the cache is sized for.
    bool FOwnChannels = false;
    qint32 FExpectedBytes = 0;
    // Blocks from FChangeEnd on hold only moved (or new-sound) bytes; blocks FCoveredFirst to
    // FCoveredEnd - 1 already have their entries from Written.
    qint32 FChangeEnd = 0;
    qint32 FCoveredFirst = 0;
    qint32 FCoveredEnd = 0;
    TPartBlock FParts[3];  // the two sides of the latest junction of pieces, and the short last block
    bool FTouched = false;
    // Written saw bytes out of order: every block from FChangeEnd on is read from the store.
    bool FScattered = false;
};

// The same as a TPeakCacheEdit that saw no bytes, made and finished after the change.
void UpdatePeakCache(qint32 Start, qint32 OldEnd, qint32 NewEnd, int From, int To);

// A worker that rebuilds the peak cache (gauge 0 to 100) for a command that changed the sound without
// a worker of its own. The starter keeps the main window busy and sets OnTerminate and FreeOnTerminate
// as for any worker; the rebuild runs on the worker, so the window keeps handling events meanwhile.
class TScanWaveThread : public plat::TThread {
protected:
    void Execute() override;
};
