/*
 * Implements the byte streams: a base whose buffered reads and writes, copying and size query are
 * built on the four virtual primitives, a stream over a POSIX file descriptor, and a growable
 * memory stream. Targets and ends are computed in 64 bits by shared helpers and refused below zero
 * or past MaxStreamSize, so no 32-bit position wraps. The file stream keeps its position in the
 * descriptor and retries calls interrupted by signals. The memory stream's QByteArray capacity
 * runs ahead of its logical size, and every byte past the size is kept zero.
 */
#include "platform/streams/Streams.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace plat {

namespace {

QString SystemErrorText(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

void CheckGrowth(qint64 NewEnd)
{
    // NewEnd is a 64-bit sum, so a 32-bit position plus a count that passes 2 GiB is caught here
    // before it could wrap; 2,147,000,000 + 1,000,000 throws.
    if (NewEnd > MaxStreamSize)
        throw EStreamError(QStringLiteral("Sound data would exceed 2 GB"));
}

qint64 TargetPosition(qint64 Offset, int Origin, qint64 Current, qint64 Size)
{
    switch (Origin) {
    case soFromBeginning:
        return Offset;
    case soFromCurrent:
        return Current + Offset;
    case soFromEnd:
        return Size + Offset;
    default:
        throw EStreamError(QStringLiteral("Invalid seek origin %1").arg(Origin));
    }
}

void CheckPosition(qint64 Position)
{
    if (Position < 0)
        throw EStreamError(QStringLiteral("Invalid stream position"));
    CheckGrowth(Position);
}

}  // namespace

// ---- TStream --------------------------------------------------------------------------------------

qint32 TStream::GetSize()
{
    // Seeks to the end and back, so it works for any stream that implements only Seek; the
    // position is restored afterwards.
    const qint32 Position = Seek(0, soFromCurrent);
    const qint32 Size = Seek(0, soFromEnd);
    Seek(Position, soFromBeginning);
    return Size;
}

void TStream::ReadBuffer(void* Buffer, qint32 Count)
{
    // Count 0 never calls Read; any shorter result, including 0 at the end of the stream, is an
    // error here, unlike in Read itself.
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void* Buffer, qint32 Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

qint32 TStream::CopyFrom(TStream& Source, qint32 Count)
{
    if (Count < 0)
        throw EStreamError(QStringLiteral("Invalid stream copy count"));
    // Count 0 rewinds Source and takes its whole size, wherever its position was; an empty Source
    // then copies nothing.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.GetSize();
    }
    constexpr qint32 BlockSize = 65536;
    // The block is only as large as needed, up to 64 KiB: a 1000-byte copy allocates 1000 bytes,
    // while a 200,000-byte copy reuses one 65,536-byte block for three full pieces and one of
    // 3,392.
    std::vector<char> Block(static_cast<size_t>(std::min(Count, BlockSize)));
    qint32 Remaining = Count;
    while (Remaining > 0) {
        const qint32 Piece = std::min(Remaining, BlockSize);
        Source.ReadBuffer(Block.data(), Piece);
        WriteBuffer(Block.data(), Piece);
        Remaining -= Piece;
    }
    return Count;
}

// ---- TFileStream ----------------------------------------------------------------------------------

TFileStream::TFileStream(const QString& FileName, quint16 Mode)
    : FFileName(FileName)
{
    const QByteArray Path = QFile::encodeName(FileName);
    // fmCreate is compared as a whole value, not as a bit, so its access and share bits are never
    // decoded: create always means read/write and exclusive.
    const bool Create = Mode == fmCreate;
    int Flags = O_CLOEXEC;
    bool Exclusive = Create;
    if (Create) {
        Flags |= O_RDWR | O_CREAT;
    } else {
        // The low two bits pick the access; any other value, fmOpenRead (0) or 3, opens read-only.
        switch (Mode & 0x0003) {
        case fmOpenWrite:
            Flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            Flags |= O_RDWR;
            break;
        default:
            Flags |= O_RDONLY;
            break;
        }
        // Only fmShareExclusive takes the lock; fmShareDenyWrite and fmShareDenyNone open
        // unlocked.
        Exclusive = (Mode & 0x00F0) == fmShareExclusive;
    }

    // Closes a descriptor already opened and throws; because the constructor then throws, the
    // destructor never runs, so this close is the only one.
    auto Fail = [&](int Error) {
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = -1;
        const QString Detail = SystemErrorText(Error);
        if (Create)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, Detail));
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Detail));
    };

    if (FileName.isEmpty())
        Fail(ENOENT);
    do {
        // O_CREAT without O_TRUNC keeps the contents until the lock is held; 0666 is further
        // reduced by the process umask.
        FHandle = ::open(Path.constData(), Flags, 0666);
    } while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0)
        Fail(errno);
    // Advisory only: keeps a second exclusive opener of ours off the file. Truncation waits for the
    // lock so a file held by someone else is not emptied under them.
    if (Exclusive && ::flock(FHandle, LOCK_EX | LOCK_NB) != 0)
        Fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (Create && ::ftruncate(FHandle, 0) != 0)
        Fail(errno);
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

qint32 TFileStream::Read(void* Buffer, qint32 Count)
{
    if (Count <= 0)
        return 0;
    char* Out = static_cast<char*>(Buffer);
    qint32 Done = 0;
    // read may return fewer bytes than asked, so the loop goes on; it stops early only on a 0
    // return, so a short result means the end of the file.
    while (Done < Count) {
        const ssize_t Got = ::read(FHandle, Out + Done, static_cast<size_t>(Count - Done));
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(FFileName, SystemErrorText(errno)));
        }
        if (Got == 0)
            break;
        Done += static_cast<qint32>(Got);
    }
    return Done;
}

qint32 TFileStream::Write(const void* Buffer, qint32 Count)
{
    if (Count <= 0)
        return 0;
    // The offset is fetched so the 2 GiB check happens before any byte is written; a refused write
    // leaves the file unchanged.
    const off_t Position = ::lseek(FHandle, 0, SEEK_CUR);
    if (Position < 0)
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, SystemErrorText(errno)));
    CheckGrowth(static_cast<qint64>(Position) + Count);
    const char* In = static_cast<const char*>(Buffer);
    qint32 Done = 0;
    while (Done < Count) {
        const ssize_t Put = ::write(FHandle, In + Done, static_cast<size_t>(Count - Done));
        if (Put < 0) {
            if (errno == EINTR)
                continue;
            throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, SystemErrorText(errno)));
        }
        Done += static_cast<qint32>(Put);
    }
    return Done;
}

qint32 TFileStream::Seek(qint32 Offset, int Origin)
{
    const off_t Current = ::lseek(FHandle, 0, SEEK_CUR);
    // The end is measured only for soFromEnd; for the other origins End just repeats Current and
    // is not used.
    const off_t End = Origin == soFromEnd ? ::lseek(FHandle, 0, SEEK_END) : Current;
    if (Current < 0 || End < 0)
        throw EStreamError(QStringLiteral("Cannot seek in file \"%1\". %2").arg(FFileName, SystemErrorText(errno)));
    const qint64 Target = TargetPosition(Offset, Origin, Current, End);
    CheckPosition(Target);
    if (::lseek(FHandle, static_cast<off_t>(Target), SEEK_SET) < 0)
        throw EStreamError(QStringLiteral("Cannot seek in file \"%1\". %2").arg(FFileName, SystemErrorText(errno)));
    return static_cast<qint32>(Target);
}

void TFileStream::SetSize(qint32 NewSize)
{
    CheckPosition(NewSize);
    // ftruncate shrinks or extends, an extension reading back as zeros; the position then moves to
    // NewSize, unlike TMemoryStream's.
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        throw EWriteError(QStringLiteral("Cannot size file \"%1\". %2").arg(FFileName, SystemErrorText(errno)));
    Seek(NewSize, soFromBeginning);
}

// ---- TMemoryStream --------------------------------------------------------------------------------

namespace {

// Fresh memory is mapped page by page as it is first touched, and each fault costs far more than
// filling the page; for a large growth the kernel is asked to map it in 2 MB pages instead, where it
// can. Only the whole 2 MB pages inside the range are concerned; the request is only advice.
void AskForLargePages(char* Start, qint64 Bytes)
{
    constexpr quintptr LargePage = 2u << 20;
    if (Bytes < qint64(2 * LargePage))
        return;
    // First rounds the start up to a 2 MiB boundary and End rounds the end down: a growth at 3 MiB
    // of 5 MiB gives First 4 MiB and End 8 MiB, so only those 4 MiB are advised.
    const quintptr First = (reinterpret_cast<quintptr>(Start) + LargePage - 1) & ~(LargePage - 1);
    const quintptr End = (reinterpret_cast<quintptr>(Start) + quintptr(Bytes)) & ~(LargePage - 1);
    if (End > First)
        ::madvise(reinterpret_cast<void*>(First), End - First, MADV_HUGEPAGE);
}

}  // namespace

qint32 TMemoryStream::Read(void* Buffer, qint32 Count)
{
    if (Count <= 0 || FPosition >= FSize)
        return 0;
    // With size 100, position 90 and Count 50, it copies 10 bytes and leaves the position at 100.
    const qint32 Moved = std::min(Count, FSize - FPosition);
    std::memcpy(Buffer, FData.constData() + FPosition, static_cast<size_t>(Moved));
    FPosition += Moved;
    return Moved;
}

qint32 TMemoryStream::Write(const void* Buffer, qint32 Count)
{
    if (Count <= 0)
        return 0;
    const qint64 End = static_cast<qint64>(FPosition) + Count;
    CheckGrowth(End);
    // A write past the end, also after a seek beyond it, grows the size; the gap up to the
    // position reads as zeros because bytes past FSize are kept zero.
    if (End > FSize)
        SetSize(static_cast<qint32>(End));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = static_cast<qint32>(End);
    return Count;
}

qint32 TMemoryStream::Seek(qint32 Offset, int Origin)
{
    const qint64 Target = TargetPosition(Offset, Origin, FPosition, FSize);
    CheckPosition(Target);
    FPosition = static_cast<qint32>(Target);
    return FPosition;
}

void TMemoryStream::SetSize(qint32 NewSize)
{
    CheckPosition(NewSize);
    if (NewSize > FData.size()) {
        // Grow by half again so that a run of small writes stays linear, within the 2 GiB bound.
        const qint64 Wanted = std::max<qint64>(NewSize, std::min<qint64>(MaxStreamSize, FData.size() + FData.size() / 2));
        const qsizetype Old = FData.size();
        FData.resize(static_cast<qsizetype>(Wanted));
        AskForLargePages(FData.data() + Old, Wanted - Old);
        // New capacity is zeroed at once; growth inside the existing capacity skips this branch
        // and relies on those bytes already being zero.
        std::memset(FData.data() + Old, 0, static_cast<size_t>(Wanted - Old));
    } else if (NewSize < FSize) {
        // Shrinking keeps the capacity but zeroes the dropped tail, so a later regrowth within the
        // capacity shows zeros, not old data.
        std::memset(FData.data() + NewSize, 0, static_cast<size_t>(FSize - NewSize));
    }
    FSize = NewSize;
    if (FPosition > FSize)
        FPosition = FSize;
}

void TMemoryStream::Clear()
{
    FData = QByteArray();
    FSize = 0;
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream)
{
    Stream.SetPosition(0);
    // Clear drops the old capacity first, so SetSize allocates exactly Count bytes instead of
    // growing by half again.
    const qint32 Count = Stream.GetSize();
    Clear();
    SetSize(Count);
    Stream.ReadBuffer(FData.data(), Count);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const QString& FileName)
{
    TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(File);
}

void TMemoryStream::SaveToStream(TStream& Stream)
{
    // Only the first FSize bytes go out, not the spare capacity; this stream's position is neither
    // used nor moved.
    Stream.WriteBuffer(FData.constData(), FSize);
}

void TMemoryStream::SaveToFile(const QString& FileName)
{
    // Written beside the target and renamed over it, so a failed save leaves the old file whole.
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, File.errorString()));
    if (File.write(FData.constData(), FSize) != FSize || !File.commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, File.errorString()));
}

}  // namespace plat
