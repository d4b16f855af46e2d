#pragma once
// CD digital audio extraction: the drive list, drive handles, the table of contents, the CDDB disc
// identifier and audio reads, plain or with jitter correction. Built on libcdio (drives, table of
// contents, plain reads) and libcdio-paranoia (the jitter-corrected read).
//
// Drives are the machine's CD drives followed by the image drives that $QUORVEL_CD_IMAGES names (see
// CdDrive.h). A drive is chosen by the host adapter, target and LUN of its TCDDriveRec; a handle stays
// valid until CloseCDHandle, also when the drive list is read again.
//
// Results of the calls that report one: SS_COMP (1) success, SS_ERR (4) failure. Every call accepts
// the handle 0 (or a closed one) and fails for it. Callable from any thread; one handle is used by one
// thread at a time (calls on one handle are serialised all the same).

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <memory>
#include <span>

namespace plat {

using HCDROM = qint32;  // 0: no drive

inline constexpr int SS_COMP = 1;
inline constexpr int SS_ERR = 4;

inline constexpr int CdFrameBytes = 2352;    // one CD frame: 588 stereo 16-bit sample frames
inline constexpr int CdFramesPerSecond = 75;
inline constexpr int CdMsfOffset = 150;      // minute/second/frame addresses count from 2 seconds before block 0
inline constexpr quint8 LeadOutTrack = 0xAA; // track number of the lead-out entry
inline constexpr int MaxCdDrives = 8;
inline constexpr int MaxTocEntries = 100;

// The sum of the decimal digits of N: how a CDDB disc identifier folds a track's start second.
int CddbDigitSum(quint32 N);

// Parameters of ModifyCDParms and QueryCDParms.
inline constexpr int CDP_FRAMES_PER_SECOND = 34;  // query: CD frames a second
inline constexpr int CDP_MSF = 36;                // 1: ReadTOC gives minute/second/frame addresses; 0: block numbers
inline constexpr int CDP_OVERLAP = 37;            // frames the jitter-corrected read overlaps

// What GetCDHandle is given to choose and set up a drive.
struct TCDHandleParams {
    quint8 Size = 12;
    quint8 Version = 1;
    quint8 HostAdapter = 0;
    quint8 Target = 0;
    quint8 Lun = 0;
    quint8 ReadType = 0;
    quint32 JitterCorrection = 0;
    quint8 JitterFrames = 1;
    quint8 OverlapFrames = 3;
};

// One drive of the list. Each text ends at its first zero byte or at the end of its field.
struct TCDDriveRec {
    quint8 HostAdapter = 0;
    quint8 Target = 0;
    quint8 Lun = 0;
    quint8 Pad = 0;
    std::array<char, 65> Id{};  // the device's name, cut to the field
    std::array<char, 9> Vendor{};
    std::array<char, 17> ProductId{};
    std::array<char, 5> Revision{};
    std::array<char, 21> VendorSpecific{};
};

struct TCDList {
    quint8 Max = MaxCdDrives;  // records the caller has room for (at most MaxCdDrives)
    quint8 Num = 0;            // records filled
    std::array<TCDDriveRec, MaxCdDrives> Cd{};
};

// One entry of the table of contents. Address: bytes 0, minutes, seconds, frames in minute/second/
// frame form; a big-endian block number in block form.
struct TTocEntry {
    quint8 Reserved1 = 0;
    quint8 AdrControl = 0;  // ADR in the high nibble, control bits in the low one (0x04: data track)
    quint8 TrackNumber = 0;
    quint8 Reserved2 = 0;
    std::array<quint8, 4> Address{};
};

// The table of contents: entries for tracks FirstTrack..LastTrack in order, then the lead-out.
struct TCDToc {
    quint16 TocLength = 0;  // bytes after this field: 2 + 8 per entry
    quint8 FirstTrack = 0;
    quint8 LastTrack = 0;
    std::array<TTocEntry, MaxTocEntries> Tracks{};
};

// The read buffer: a header of six 32-bit fields, the audio area directly behind it.
struct TTrackBuf {
    qint32 StartFrame = 0;   // first frame to read
    qint32 FrameCount = 0;   // frames to read
    qint32 MaxLength = 0;    // bytes of the audio area
    qint32 Length = 0;       // bytes of valid audio after a read
    qint32 Status = 0;
    qint32 StartOffset = 0;  // where the valid audio begins in the audio area, in bytes

    quint8* Audio() { return reinterpret_cast<quint8*>(this + 1); }
    const quint8* Audio() const { return reinterpret_cast<const quint8*>(this + 1); }
    // The valid audio after a read.
    std::span<const quint8> ValidAudio() const;
};
static_assert(sizeof(TTrackBuf) == 24);

struct TTrackBufDeleter {
    void operator()(TTrackBuf* Buffer) const;
};
using PTrackBuf = std::unique_ptr<TTrackBuf, TTrackBufDeleter>;

// One buffer of Frames x 2,352 + 24 bytes: every header field 0 except MaxLength = Frames x 2,352; the
// audio area zeroed.
PTrackBuf NewTrackBuffer(int Frames);

// The number of drives (the bus is not asked: every drive counts as its own adapter).
int GetNumAdapters();
// Reads the drive list anew: up to List.Max records (at most MaxCdDrives), real drives first. SS_COMP.
int GetCDList(TCDList& List);
// Opens the drive of the last list read with Params' adapter, target and LUN (the list is read first
// when it has not been). 0 when there is none or it cannot be opened.
HCDROM GetCDHandle(const TCDHandleParams& Params);
// Closes Handle; false for an unknown one.
bool CloseCDHandle(HCDROM Handle);
// Sets a parameter of the handle (CDP_MSF, CDP_OVERLAP); SS_ERR for another one or a bad handle.
int ModifyCDParms(HCDROM Handle, int Which, quint32 Value);
// The value of a parameter: CDP_MSF, CDP_OVERLAP, CDP_FRAMES_PER_SECOND (75); 0 for any other and for
// a bad handle.
quint32 QueryCDParms(HCDROM Handle, int Which);
// The disc's table of contents, with addresses in the form CDP_MSF chooses. SS_ERR when the drive
// cannot read it (no disc, no track); Toc is left as it was then.
int ReadTOC(HCDROM Handle, TCDToc& Toc);
// CDDB identification: word 0 the disc identifier, word 1 the track count N, words 2..N+1 the tracks'
// start addresses in frames (block + 150), word N+2 the disc length in seconds. Words beyond the span
// are not written; SS_ERR when the span holds fewer than N + 3 words or the table cannot be read.
int GetCDDBDiskID(HCDROM Handle, std::span<quint32> Words);
// Plain read of Buffer.FrameCount frames from Buffer.StartFrame into the audio area: SS_COMP with
// Length and StartOffset describing the audio, or SS_ERR (a frame outside the disc, a frame the drive
// cannot read, a count the buffer has no room for) with Length 0.
int ReadCDAudioLBA(HCDROM Handle, TTrackBuf& Buffer);
// The same read with jitter correction: the frames are read and verified by overlapping reads until
// two agree. A read that goes on where the previous one on this handle ended continues its
// verification; any other starts afresh. Overlap is the caller's overlap buffer; it is not changed.
// SS_ERR when a frame cannot be read after repeated tries.
int ReadCDAudioLBAEx(HCDROM Handle, TTrackBuf& Buffer, TTrackBuf& Overlap);

}  // namespace plat
