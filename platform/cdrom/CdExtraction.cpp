/*
 * Maps integer handles to opened TCdDrive objects and turns the table of contents, CDDB data and
 * audio reads into the fixed records and SS_ codes of the handle calls. GetCDList stores a copy of
 * the drive list, and GetCDHandle indexes that copy by host adapter. Each handle call finds its
 * handle under TableLock and keeps a shared reference. It then holds the handle's own mutex for
 * the drive work, so TableLock is never held across a drive operation and closing a handle waits
 * for the call in progress.
 */
#include "platform/cdrom/CdExtraction.h"

#include "platform/cdrom/CdDrive.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>

namespace plat {

namespace {

// A per-handle record shared by the table and by each running call; the drive is destroyed along
// with the last reference.
struct THandle {
    std::mutex Lock;  // one call at a time on the handle
    std::unique_ptr<TCdDrive> Drive;
    bool Msf = false;
    quint32 Overlap = 3;
};

// Guards Handles, LastHandle, LastList and ListRead.
std::mutex TableLock;
std::map<HCDROM, std::shared_ptr<THandle>> Handles;
HCDROM LastHandle = 0;
std::vector<TCdDriveInfo> LastList;
// True once any GetCDList has run; until then GetCDHandle reads the list itself.
bool ListRead = false;

// The returned shared pointer keeps the record alive even if CloseCDHandle removes it from the
// table meanwhile.
std::shared_ptr<THandle> Find(HCDROM Handle)
{
    std::lock_guard<std::mutex> Guard(TableLock);
    const auto Found = Handles.find(Handle);
    return Found == Handles.end() ? nullptr : Found->second;
}

// Converts with QFile's file-name encoding, zero-fills the field and copies at most N bytes. A
// text of N bytes or more fills the field with no zero: a 12-byte vendor in the 9-byte Vendor
// keeps its first 9 bytes.
template <std::size_t N>
void CopyText(std::array<char, N>& Field, const QString& Text)
{
    const QByteArray Bytes = QFile::encodeName(Text);
    Field.fill(0);
    std::memcpy(Field.data(), Bytes.constData(), std::min<std::size_t>(N, std::size_t(Bytes.size())));
}

// The MSF form counts from 150 frames before block 0. Block 16,350 gives 16,500 frames: 16,500 /
// 4,500 = 3 minutes, 220 % 60 = 40 seconds, 16,500 % 75 = 0 frames. The block form writes the
// block as an unsigned 32-bit value, high byte first.
void SetAddress(TTocEntry& Entry, qint32 Block, bool Msf)
{
    if (Msf) {
        const qint32 Frames = Block + CdMsfOffset;
        Entry.Address = {0, quint8(Frames / (60 * CdFramesPerSecond)), quint8(Frames / CdFramesPerSecond % 60),
                         quint8(Frames % CdFramesPerSecond)};
    } else {
        const auto Value = quint32(Block);
        Entry.Address = {quint8(Value >> 24), quint8(Value >> 16), quint8(Value >> 8), quint8(Value)};
    }
}

// Dividing MaxLength, rather than multiplying FrameCount, keeps the test clear of qint32 overflow.
// MaxLength 23,520 holds 10 frames, so FrameCount 10 passes and 11 fails.
bool FitsBuffer(const TTrackBuf& Buffer)
{
    return Buffer.FrameCount > 0 && Buffer.MaxLength >= 0 && Buffer.FrameCount <= Buffer.MaxLength / CdFrameBytes;
}

}  // namespace

// The range is checked by subtraction, so no sum can overflow. With MaxLength 4,704, StartOffset
// 2,352 and Length 2,352 the span is the second frame; any range past the area gives an empty
// span.
std::span<const quint8> TTrackBuf::ValidAudio() const
{
    if (StartOffset < 0 || Length < 0 || StartOffset > MaxLength || Length > MaxLength - StartOffset)
        return {};
    return {Audio() + StartOffset, std::size_t(Length)};
}

// NewTrackBuffer builds the header with placement new on raw memory, so the header is destroyed
// and the raw block freed separately.
void TTrackBufDeleter::operator()(TTrackBuf* Buffer) const
{
    if (Buffer != nullptr) {
        Buffer->~TTrackBuf();
        ::operator delete(Buffer);
    }
}

// Header and audio share one allocation, so Audio(), the address right after the header, lies
// inside it. A negative Frames gives an empty audio area.
PTrackBuf NewTrackBuffer(int Frames)
{
    const std::size_t Audio = std::size_t(std::max(Frames, 0)) * CdFrameBytes;
    void* Memory = ::operator new(sizeof(TTrackBuf) + Audio);
    PTrackBuf Buffer(new (Memory) TTrackBuf);
    Buffer->MaxLength = qint32(Audio);
    std::memset(Buffer->Audio(), 0, Audio);
    return Buffer;
}

// Reads the list anew but leaves alone the copy that GetCDHandle uses.
int GetNumAdapters()
{
    return int(ListCdDrives().size());
}

// The stored copy holds every drive found, including those past the caller's room. Each record's
// HostAdapter is its index in that copy, which GetCDHandle takes back; Target and Lun stay 0.
int GetCDList(TCDList& List)
{
    std::vector<TCdDriveInfo> Drives = ListCdDrives();
    {
        std::lock_guard<std::mutex> Guard(TableLock);
        LastList = Drives;
        ListRead = true;
    }
    // A Max above MaxCdDrives is cut down, so Cd is never indexed past its 8 records.
    const int Room = std::min<int>(List.Max, MaxCdDrives);
    List.Num = 0;
    for (int I = 0; I < Room && I < int(Drives.size()); ++I) {
        TCDDriveRec& Rec = List.Cd[I];
        Rec = TCDDriveRec{};
        Rec.HostAdapter = quint8(I);
        CopyText(Rec.Id, Drives[I].Device);
        CopyText(Rec.Vendor, Drives[I].Vendor);
        CopyText(Rec.ProductId, Drives[I].Product);
        CopyText(Rec.Revision, Drives[I].Revision);
        ++List.Num;
    }
    return SS_COMP;
}

// The drive is opened without TableLock held, so a slow open does not stall calls on other
// handles.
HCDROM GetCDHandle(const TCDHandleParams& Params)
{
    bool Read = false;
    {
        std::lock_guard<std::mutex> Guard(TableLock);
        Read = ListRead;
    }
    if (!Read) {
        TCDList List;
        GetCDList(List);
    }
    TCdDriveInfo Info;
    {
        std::lock_guard<std::mutex> Guard(TableLock);
        // Each drive is its own adapter, so only target 0 with LUN 0 names a drive.
        if (Params.Target != 0 || Params.Lun != 0 || Params.HostAdapter >= LastList.size())
            return 0;
        Info = LastList[Params.HostAdapter];
    }
    auto Handle = std::make_shared<THandle>();
    Handle->Drive = TCdDrive::Open(Info);
    if (Handle->Drive == nullptr)
        return 0;
    Handle->Overlap = Params.OverlapFrames;
    std::lock_guard<std::mutex> Guard(TableLock);
    // Counts past the largest value back to 1 and skips numbers still in use, so 0 is never handed
    // out and no open handle is given twice.
    do
        LastHandle = LastHandle == std::numeric_limits<HCDROM>::max() ? 1 : LastHandle + 1;
    while (Handles.count(LastHandle) != 0);
    Handles[LastHandle] = Handle;
    return LastHandle;
}

bool CloseCDHandle(HCDROM Handle)
{
    // The handle leaves the table first, so new calls on it fail while a running one finishes.
    std::shared_ptr<THandle> Closed;
    {
        std::lock_guard<std::mutex> Guard(TableLock);
        const auto Found = Handles.find(Handle);
        if (Found == Handles.end())
            return false;
        Closed = std::move(Found->second);
        Handles.erase(Found);
    }
    // A call still running on the handle ends first; the drive closes with the last reference.
    std::lock_guard<std::mutex> Guard(Closed->Lock);
    return true;
}

// Any nonzero Value turns MSF addresses on; the overlap is stored as given.
int ModifyCDParms(HCDROM Handle, int Which, quint32 Value)
{
    const std::shared_ptr<THandle> H = Find(Handle);
    if (H == nullptr)
        return SS_ERR;
    std::lock_guard<std::mutex> Guard(H->Lock);
    switch (Which) {
    case CDP_MSF:
        H->Msf = Value != 0;
        return SS_COMP;
    case CDP_OVERLAP:
        H->Overlap = Value;
        return SS_COMP;
    default:
        return SS_ERR;
    }
}

quint32 QueryCDParms(HCDROM Handle, int Which)
{
    const std::shared_ptr<THandle> H = Find(Handle);
    if (H == nullptr)
        return 0;
    std::lock_guard<std::mutex> Guard(H->Lock);
    switch (Which) {
    case CDP_MSF:
        return H->Msf ? 1 : 0;
    case CDP_OVERLAP:
        return H->Overlap;
    case CDP_FRAMES_PER_SECOND:
        return CdFramesPerSecond;
    default:
        return 0;
    }
}

// The table is built in a local record, so Toc changes only on success. One entry per track plus
// the lead-out must fit in MaxTocEntries, which allows at most 99 tracks.
int ReadTOC(HCDROM Handle, TCDToc& Toc)
{
    const std::shared_ptr<THandle> H = Find(Handle);
    if (H == nullptr)
        return SS_ERR;
    std::lock_guard<std::mutex> Guard(H->Lock);
    const std::vector<TCdTrack>& Tracks = H->Drive->Tracks();
    if (Tracks.empty() || Tracks.size() + 1 > std::size_t(MaxTocEntries))
        return SS_ERR;
    TCDToc Result;
    Result.FirstTrack = quint8(Tracks.front().Number);
    Result.LastTrack = quint8(Tracks.back().Number);
    for (std::size_t I = 0; I <= Tracks.size(); ++I) {
        TTocEntry& Entry = Result.Tracks[I];
        const bool LeadOut = I == Tracks.size();
        Entry.TrackNumber = LeadOut ? LeadOutTrack : quint8(Tracks[I].Number);
        // Every entry gets ADR 1 in the high nibble, with 0x04 added for a data track.
        Entry.AdrControl = quint8(0x10 | (!LeadOut && !Tracks[I].Audio ? 0x04 : 0));
        SetAddress(Entry, LeadOut ? H->Drive->LeadOut() : Tracks[I].Start, H->Msf);
    }
    // Two bytes for the track numbers plus 8 per entry: 10 tracks and the lead-out give 2 + 88 =
    // 90.
    Result.TocLength = quint16(2 + 8 * (Tracks.size() + 1));
    Toc = Result;
    return SS_COMP;
}

int CddbDigitSum(quint32 N)
{
    int Sum = 0;
    for (; N > 0; N /= 10)
        Sum += int(N % 10);
    return Sum;
}

// Example: one track at block 0 and the lead-out at block 16,350. The offset is 150, its second is
// 2, and the digit sum is 2. The lead-out second is 16,500 / 75 = 220 and the length is 220 - 2 =
// 218. Word 0 = (2 << 24) | (218 << 8) | 1 = 0x0200DA01, followed by 1, 150 and 220.
int GetCDDBDiskID(HCDROM Handle, std::span<quint32> Words)
{
    const std::shared_ptr<THandle> H = Find(Handle);
    if (H == nullptr)
        return SS_ERR;
    std::lock_guard<std::mutex> Guard(H->Lock);
    const std::vector<TCdTrack>& Tracks = H->Drive->Tracks();
    if (Tracks.empty() || Words.size() < Tracks.size() + 3)
        return SS_ERR;
    quint32 Sum = 0;
    for (std::size_t I = 0; I < Tracks.size(); ++I) {
        const quint32 Offset = quint32(Tracks[I].Start + CdMsfOffset);
        Words[2 + I] = Offset;
        Sum += quint32(CddbDigitSum(Offset / CdFramesPerSecond));
    }
    const quint32 LeadOutSeconds = quint32(H->Drive->LeadOut() + CdMsfOffset) / CdFramesPerSecond;
    const quint32 Length = LeadOutSeconds - quint32(Tracks.front().Start + CdMsfOffset) / CdFramesPerSecond;
    Words[0] = ((Sum % 255) << 24) | (Length << 8) | quint32(Tracks.size());
    Words[1] = quint32(Tracks.size());
    Words[2 + Tracks.size()] = LeadOutSeconds;
    return SS_COMP;
}

// Length and StartOffset are cleared before any check, so every failure reports Length 0. Frames
// land at the start of the area, so StartOffset stays 0 on success.
int ReadCDAudioLBA(HCDROM Handle, TTrackBuf& Buffer)
{
    Buffer.Length = 0;
    Buffer.StartOffset = 0;
    const std::shared_ptr<THandle> H = Find(Handle);
    if (H == nullptr || !FitsBuffer(Buffer))
        return SS_ERR;
    std::lock_guard<std::mutex> Guard(H->Lock);
    if (!H->Drive->ReadAudio(Buffer.StartFrame, Buffer.FrameCount, Buffer.Audio()))
        return SS_ERR;
    Buffer.Length = Buffer.FrameCount * CdFrameBytes;
    return SS_COMP;
}

// The point where the previous verified read ended is kept in the handle's own drive, so
// continuation is per handle. Overlap is not read.
int ReadCDAudioLBAEx(HCDROM Handle, TTrackBuf& Buffer, TTrackBuf& Overlap)
{
    Buffer.Length = 0;
    Buffer.StartOffset = 0;
    const std::shared_ptr<THandle> H = Find(Handle);
    if (H == nullptr || !FitsBuffer(Buffer))
        return SS_ERR;
    std::lock_guard<std::mutex> Guard(H->Lock);
    if (!H->Drive->ReadAudioVerified(Buffer.StartFrame, Buffer.FrameCount, Buffer.Audio()))
        return SS_ERR;
    Buffer.Length = Buffer.FrameCount * CdFrameBytes;
    return SS_COMP;
}

}  // namespace plat
