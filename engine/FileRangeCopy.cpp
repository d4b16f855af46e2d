#include "engine/FileRangeCopy.h"

#include "engine/FileAndMemoryStream.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <typeinfo>
#include <unistd.h>

int FileHandleOf(plat::TStream* Stream)
{
    // Only the classes themselves: a class derived from them may do more in its Read or Write.
    if (!Stream)
        return -1;
    if (typeid(*Stream) == typeid(TFileAndMemoryStream)) {
        const auto* Store = static_cast<TFileAndMemoryStream*>(Stream);
        return Store->FileStream() ? Store->FileStream()->Handle() : -1;
    }
    if (typeid(*Stream) == typeid(plat::TFileStream))
        return static_cast<plat::TFileStream*>(Stream)->Handle();
    return -1;
}

qint64 CopyFileRange(int In, qint64 InOffset, int Out, qint64 OutOffset, qint64 Count)
{
    if (In < 0 || Out < 0 || Count <= 0 || OutOffset + Count > plat::MaxStreamSize)
        return 0;
    // Pieces that stay in the processor's cache between the read and the write. The buffer is the
    // thread's own, made once and never filled with zeros.
    constexpr qint64 PieceBytes = 1 << 19;
    thread_local const std::unique_ptr<char[]> Buffer(new char[PieceBytes]);
    qint64 Done = 0;
    while (Done < Count) {
        const ssize_t Read = ::pread(In, Buffer.get(), size_t(std::min(PieceBytes, Count - Done)), InOffset + Done);
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read <= 0)
            break;
        ssize_t Written = 0;
        while (Written < Read) {
            const ssize_t Piece = ::pwrite(Out, Buffer.get() + Written, size_t(Read - Written), OutOffset + Done + Written);
            if (Piece < 0 && errno == EINTR)
                continue;
            if (Piece <= 0)
                return Done + Written;
            Written += Piece;
        }
        Done += Read;
    }
    return Done;
}

qint64 CopyStreamRange(plat::TStream& Source, plat::TStream& Target, qint64 Count)
{
    const int In = FileHandleOf(&Source);
    const int Out = FileHandleOf(&Target);
    if (In < 0 || Out < 0)
        return 0;
    const qint32 From = Source.GetPosition();
    const qint32 To = Target.GetPosition();
    const qint64 Done = CopyFileRange(In, From, Out, To, Count);
    Source.SetPosition(qint32(From + Done));
    Target.SetPosition(qint32(To + Done));
    return Done;
}
