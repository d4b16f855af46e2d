#pragma once
// Save Segments in Loop: every segment between LoopStart and LoopEnd as its own numbered file, for each
// channel from FirstChannel to LastChannel. The name of piece i is FileName without its extension, i
// with leading zeros to the digits of SegmentListCount + 1, "L" or "R" for one channel of a stereo
// document whose channels are handled separately (mono files, numbered per channel), then the target
// extension: "/loops/loop.wav" gives "/loops/loop07R.wav". The last piece of each channel ends one frame
// before LoopEnd. Records each piece's written length in SegmentSizes (channel 1 from index 0, channel 2
// from 8192) and the piece counts at 16384 and 16385. A failed file does not stop the pieces after it.
//
// While it runs it changes LoopStart, LoopEnd and (channels handled separately) SegmentList and
// SegmentListCount, and puts them back before Execute ends. Contract of use: engine/SaveThread.h.

#include "engine/SaveThread.h"

class TCutWave : public TSaveThread {
protected:
    void Save() override;

private:
    // Writes piece Number (counted from 1) of one channel and records its length at SizeBase + Number - 1.
    void WritePiece(int Number, const QString& Suffix, int SizeBase, qint64 Start, qint64 Length, int ChannelSel);
};
