#pragma once
// One CD drive, opened: its table of contents and its audio reads, plain or verified with
// libcdio-paranoia. A drive is a device of the machine (through libcdio) or an image drive: a CUE
// sheet with its BIN file, shown as a drive so that everything above runs without a CD drive.
//
// Audio reads, plain or verified, refuse a range that touches a data track: a drive delivers no data
// sector as audio.
//
// Image drives come from $QUORVEL_CD_IMAGES, a ':'-separated list of .cue files; they are listed after
// the real drives. Like a drive they refuse to read a frame at or past the lead-out, and they fail
// every read that touches a frame listed in $QUORVEL_CD_BAD_SECTORS (block numbers and ranges
// "first-last", separated by commas), read when the drive is opened.
//
// One thread uses an opened drive at a time; opening, closing and the list may run on any thread.

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

struct _CdIo;
struct cdrom_drive_s;
struct cdrom_paranoia_s;

namespace plat {

struct TCdDriveInfo {
    QString Device;  // the device node, or the .cue file of an image drive
    bool Image = false;
    QString Vendor;
    QString Product;
    QString Revision;
};

// The drives as they are now: the machine's drives, then the image drives.
std::vector<TCdDriveInfo> ListCdDrives();

struct TCdTrack {
    int Number = 0;
    qint32 Start = 0;  // first block
    bool Audio = true;
};

class TCdDrive {
public:
    // Opens the drive and reads its table of contents; null when the drive cannot be opened. A drive
    // without a readable disc opens with no tracks.
    static std::unique_ptr<TCdDrive> Open(const TCdDriveInfo& Info);
    ~TCdDrive();
    TCdDrive(const TCdDrive&) = delete;
    TCdDrive& operator=(const TCdDrive&) = delete;

    const TCdDriveInfo& Info() const { return FInfo; }
    // Tracks in order; empty when there is no disc or no table of contents.
    const std::vector<TCdTrack>& Tracks() const { return FTracks; }
    // First block of the lead-out.
    qint32 LeadOut() const { return FLeadOut; }

    // Count frames from block First into Buffer (Count x 2,352 bytes), as the drive delivers them.
    bool ReadAudio(qint32 First, qint32 Count, void* Buffer);
    // The same frames read with jitter correction. A read that starts where the previous verified read
    // ended continues its verification; any other seeks first.
    bool ReadAudioVerified(qint32 First, qint32 Count, void* Buffer);

private:
    TCdDrive() = default;
    bool ReadToc();
    bool OpenParanoia();
    // The frames First..First+Count-1 lie on the disc and, on an image drive, none is a bad sector.
    bool Readable(qint32 First, qint32 Count) const;
    // None of the frames First..First+Count-1 belongs to a data track.
    bool AllAudio(qint32 First, qint32 Count) const;
    static long HookedRead(cdrom_drive_s* Drive, void* Buffer, qint32 First, long Count);

    TCdDriveInfo FInfo;
    _CdIo* FCdio = nullptr;
    cdrom_drive_s* FParanoiaDrive = nullptr;
    cdrom_paranoia_s* FParanoia = nullptr;
    long (*FPlainRead)(cdrom_drive_s*, void*, qint32, long) = nullptr;
    std::vector<TCdTrack> FTracks;
    qint32 FLeadOut = 0;
    std::vector<std::pair<qint32, qint32>> FBadRanges;  // image drives: first and last bad block
    qint32 FNextVerified = -1;  // block after the last verified read; -1 when none
};

}  // namespace plat
