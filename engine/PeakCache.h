#pragma once
// The peak cache: the summary of the sample store that the wave view draws a zoomed-out sound from.
// For each block of DocWindow->WaveCacheSize store bytes, in store order, one 32-bit little-endian entry
// per channel (left first): min + 65,536 x max of the block's samples of that channel, in wrapping
// 32-bit arithmetic (so min is the low 16 bits and max = (entry - min) / 65,536).

#include "platform/threads/Thread.h"

// Rebuilds DocWindow->PeakCache from the whole of SampleStore (including any bytes after
// SampleDataLength) and clears SegmentListCount so the segment list is built again. Moves the progress
// gauge (ProcessProgress) from From to To percent. Runs on the calling thread, while the main window is
// busy and the wave view does not read the cache. The cache is sized once for the store's length and
// filled in place (an existing cache object is kept and reused).
void RebuildPeakCache(int From, int To);

// The same result after a change that the caller describes: the store's bytes before Start are as they
// were when the cache was last built or updated, the old bytes from OldEnd on now lie from NewEnd on (up
// to the store's end, which may also have dropped old bytes past them), and the bytes from Start to
// NewEnd are new. Only the blocks the change touched are summarised again, and the entries of the bytes
// that followed move with them when they moved by whole blocks (else every block from Start on is
// summarised again). The cache ends exactly as RebuildPeakCache would leave it. When the cache was not
// built by these routines for the present block size and channel count, or was replaced or freed since,
// or the change does not fit the store's sizes, it does a whole rebuild.
void UpdatePeakCache(qint32 Start, qint32 OldEnd, qint32 NewEnd, int From, int To);

// A worker that rebuilds the peak cache (gauge 0 to 100) for a command that changed the sound without
// a worker of its own. The starter keeps the main window busy and sets OnTerminate and FreeOnTerminate
// as for any worker; the rebuild runs on the worker, so the window keeps handling events meanwhile.
class TScanWaveThread : public plat::TThread {
protected:
    void Execute() override;
};
