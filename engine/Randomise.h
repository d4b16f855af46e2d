#pragma once
// Randomise: shuffles the pieces of the edit range between the segment boundaries in force (SegmentList)
// into a random order. Undo kind 16 or 17, progress message 11.
//
// Before Start the command sets DocWindow->EditStart and EditEnd (whole frames), DocWindow->ChannelMode
// and EditScratchStream (UndoStore after the snapshot, or a "CVRND" store without undo: the range is
// copied there either way and the pieces are read back from that copy); the wave view has built
// SegmentList. A mono sound, or a stereo sound whose channels are linked, is shuffled in whole frames
// once; a stereo sound whose channels are handled separately is shuffled per channel selected by the
// channel mode (both for mode 3), each channel by its own boundaries, the other channel untouched.
// SegmentList is only read. The lengths do not change; the completion reads Outcome() and
// UndoDataValid.

#include "engine/ProcessThread.h"

#include <vector>

class trandom : public TProcessThread {
public:
    // The shuffle draws from a generator seeded with Seed: the same seed and pieces give the same order.
    explicit trandom(quint32 Seed = ClockSeed());

    // A seed taken from the system clock.
    static quint32 ClockSeed();

protected:
    TProcessOutcome Process() override;

private:
    // A piece in frames from the start of the range.
    struct TPiece {
        qint32 Start;
        qint32 Length;
    };
    // One shuffle: whole frames (Channel -1) or one channel's samples (0 left, 1 right) of a stereo sound.
    struct TPass {
        int Channel;
        std::vector<TPiece> Pieces;
    };

    TPass MakePass(int Channel, qint32 Start, qint32 End) const;
    // Copies Piece from the scratch copy to frame Write of the range.
    bool CopyPiece(const TPass& Pass, const TPiece& Piece, qint32 Start, qint32 Write);

    const quint32 FSeed;
};
