#pragma once
// The block routines every worker moves sound data with: plain copies between two stores, a
// channel-picking read, channel conversion, and moves inside one store. They run on the calling worker
// thread, stream in fixed pieces (never the whole sound in memory), move the progress gauge only
// through ProcessProgress, and read and write the stores from their current positions, leaving each
// position just after the bytes it read or wrote. Store errors are thrown as they come.
//
// Between two pieces (never after the last) a routine asks whether to stop: by default it stops when
// DocWindow->CancelRequested is set (CopyConvertSegment never stops by default). A worker that must
// hold for the progress window, or must not be stopped in a phase, passes a TBlockControl instead.
// Each routine returns the bytes it got through (of its Count), so a caller sees an early stop.

#include <QtGlobal>

#include <functional>

namespace plat {
class TStream;
}

// Bytes a routine has just written: Count bytes from Data, now at byte Position of the store written.
using TWrittenBytes = std::function<void(qint32 Position, const char* Data, qint32 Count)>;

struct TBlockControl {
    // Asked between pieces; true stops the routine. Null: the routine's default.
    std::function<bool()> StopRequested;
    // Bytes of Count finished so far, kept up to date after every piece, so it is right also when the
    // routine throws. For MoveStoreRange the bytes moved (from the front of the range when moving down,
    // from its back when moving up).
    qint32 Done = 0;
    // When set, MoveStoreRange, CopyConvertChannels and CopyConvertSegment hand it each piece they
    // wrote, in the order they wrote them.
    TWrittenBytes Written;
};

// Little-endian 16-bit samples of a piece buffer, by sample index.
qint16 SampleAt(const char* Data, qint32 Index);
void SetSampleAt(char* Data, qint32 Index, qint16 Value);

// Copy sizes.
constexpr qint32 CopyPieceBytes = 65536;
// Pieces copied from file to file between two file-backed stores.
constexpr qint32 FileCopyPieceBytes = 1 << 22;
constexpr qint32 MovePieceBytes = 512000;

// Copies Count bytes between the positions of A and B: Direction 1 from A to B, 0 from B to A, in
// pieces of FileCopyPieceBytes between two file-backed stores and of CopyPieceBytes otherwise.
// No gauge. Returns the bytes copied.
qint32 CopyStoreBlocks(plat::TStream* A, plat::TStream* B, qint32 Count, int Direction,
                       TBlockControl* Control = nullptr);

// Fills Buffer with Count bytes from Store's position. Mode 1 takes the bytes as they are; any other
// Mode takes the first 16-bit sample of every 4 store bytes (one channel of stereo frames), reading
// 2 x Count store bytes. Gauge From..To, set before each piece. Returns the bytes filled.
qint32 ReadStoreChannel(plat::TStream* Store, char* Buffer, qint32 Count, int Mode, int To, int From,
                        TBlockControl* Control = nullptr);

// Conversion kinds of CopyConvertChannels and CopyConvertSegment.
enum TConvertKind : int {
    ckCopy = 0,        // as they are
    ckLeft = 1,        // stereo to mono: the left sample of each frame
    ckRight = 2,       //   the right sample
    ckMix = 3,         //   (left + right) / 2, truncated toward zero
    ckIntoLeft = 4,    // mono to stereo: the left sample of a frame, the right kept
    ckIntoRight = 5,   //   the right sample, the left kept
    ckIntoBoth = 6,    //   both samples
    ckStereoLeft = 7,  // stereo into the first sample of each Dst frame (the second kept): the image's left
    ckStereoRight = 8, //   its right
    ckStereoMix = 9,   //   (left + right) / 2, truncated toward zero
};

// Reads Count bytes from Src's position and writes them converted to Dst's position, piece by piece
// (kinds 0 to 6). Kinds 1-3 write half and 4-6 twice the bytes read. For kinds 4 and 5 the sample
// that is not written is kept from the bytes Dst holds where the frame is written, for the first
// KeptBytes bytes from Dst's starting position (the frames of the replaced range), and 0 beyond them;
// Dst's bytes there must still be the document's. Gauge From..To after each piece. Returns the bytes
// read from Src.
qint32 CopyConvertChannels(plat::TStream* Src, plat::TStream* Dst, qint32 Count, int Kind, int To, int From,
                           qint32 KeptBytes = 0, TBlockControl* Control = nullptr);

// Moves Count bytes inside Store from position From to position To in pieces of 512,000 bytes: front to
// back when moving down, back to front when moving up, so overlapping ranges move intact. From = To
// only sets the gauge to GaugeTo. Gauge GaugeFrom..GaugeTo. Leaves the position after the last piece
// written. Returns the bytes moved.
qint32 MoveStoreRange(plat::TStream* Store, qint32 From, qint32 To, qint32 Count, int GaugeTo, int GaugeFrom,
                      TBlockControl* Control = nullptr);

// The paste-into-segment form: first limits Count so that the bytes written fit the segment
// (DocWindow->EditEnd - DocWindow->EditStart; kinds 0 and 7-9 at most the range, 1-3 at most twice
// it, 4-6 at most half of it, each rounded down to whole source frames), then converts as
// CopyConvertChannels with every frame of the segment kept (kinds 4 and 5), or, for kinds 7-9, a
// stereo image written into the first sample of every 4 Dst bytes while the second stays. Does not
// stop by default. Returns the bytes read from Src.
qint32 CopyConvertSegment(plat::TStream* Src, plat::TStream* Dst, qint32 Count, int Kind, int To, int From,
                          TBlockControl* Control = nullptr);
