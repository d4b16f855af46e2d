#include "engine/FileRangeCopy.h"

#include "engine/FileAndMemoryStream.h"

#include <cerrno>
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
    loff_t From = InOffset;
    loff_t To = OutOffset;
    qint64 Done = 0;
    while (Done < Count) {
        const ssize_t Copied = ::copy_file_range(In, &From, Out, &To, size_t(Count - Done), 0);
        if (Copied < 0 && errno == EINTR)
            continue;
        if (Copied <= 0)
            break;
        Done += Copied;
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
