#include "engine/FileAndMemoryStream.h"

#include <QFile>

#include <unistd.h>

namespace {

// Empties the file of Stream before it is closed for good. A file once cut to size 0 has its delayed
// blocks written out when it is closed (ext4 does so for files replaced by truncation), and deleting it
// then waits for that writing: a pass over the whole sound to the disk for a file about to go. An
// emptied file has nothing to write. Best effort: a failure only costs that time.
void EmptyBeforeClosing(plat::TFileStream* Stream)
{
    if (Stream && Stream->Handle() >= 0 && ::ftruncate(Stream->Handle(), 0) != 0) {
        // Nothing to do: the file is closed and deleted all the same.
    }
}

}  // namespace

TFileAndMemoryStream::TFileAndMemoryStream(bool InMemory, quint16 Mode, const QString& FileName)
    : FInMemory(InMemory)
{
    if (InMemory) {
        FMemoryStream = new plat::TMemoryStream();
        return;
    }
    FFileName = FileName;
    FMode = Mode;
    FFileStream = new plat::TFileStream(FileName, Mode);
}

TFileAndMemoryStream::~TFileAndMemoryStream()
{
    ReleaseInner();
}

plat::TStream& TFileAndMemoryStream::Inner()
{
    if (FFileStream)
        return *FFileStream;
    if (FMemoryStream)
        return *FMemoryStream;
    throw plat::EStreamError(QStringLiteral("The store has been released"));
}

plat::TMemoryStream& TFileAndMemoryStream::Memory()
{
    Inner();
    return *FMemoryStream;
}

void TFileAndMemoryStream::ReleaseInner()
{
    delete FFileStream;
    FFileStream = nullptr;
    delete FMemoryStream;
    FMemoryStream = nullptr;
}

qint32 TFileAndMemoryStream::Read(void* Buffer, qint32 Count)
{
    return Inner().Read(Buffer, Count);
}

qint32 TFileAndMemoryStream::Write(const void* Buffer, qint32 Count)
{
    return Inner().Write(Buffer, Count);
}

qint32 TFileAndMemoryStream::Seek(qint32 Offset, int Origin)
{
    return Inner().Seek(Offset, Origin);
}

void TFileAndMemoryStream::SetSize(qint32 NewSize)
{
    Inner().SetSize(NewSize);
}

qint32 TFileAndMemoryStream::GetSize()
{
    return Inner().GetSize();
}

void TFileAndMemoryStream::SetStreamSize(qint32 NewSize)
{
    SetSize(NewSize);
}

qint32 TFileAndMemoryStream::CopyFrom(plat::TStream& Source, qint32 Count)
{
    return Inner().CopyFrom(Source, Count);
}

void TFileAndMemoryStream::Clear()
{
    if (FInMemory)
        Memory().Clear();
    else
        Inner().SetSize(0);
}

void TFileAndMemoryStream::FreeStream()
{
    ReleaseInner();
}

void TFileAndMemoryStream::LoadFromFile(const QString& Name)
{
    if (FInMemory)
        Memory().LoadFromFile(Name);
}

void TFileAndMemoryStream::SaveToFile(const QString& Name)
{
    if (FInMemory)
        Memory().SaveToFile(Name);
}

void TFileAndMemoryStream::Reset()
{
    EmptyBeforeClosing(FFileStream);
    ReleaseInner();
    if (FInMemory) {
        FMemoryStream = new plat::TMemoryStream();
        return;
    }
    ::unlink(QFile::encodeName(FFileName).constData());
    FFileStream = new plat::TFileStream(FFileName, FMode);
}

void FreeTempStore(TFileAndMemoryStream* Store)
{
    if (!Store)
        return;
    try {
        const bool DeleteFile = !Store->FInMemory;
        const QString Name = Store->FFileName;
        if (DeleteFile)
            EmptyBeforeClosing(Store->FFileStream);
        Store->ReleaseInner();
        if (DeleteFile && !Name.isEmpty())
            ::unlink(QFile::encodeName(Name).constData());
    } catch (...) {
        // Releasing is best effort: a file already gone or a failing close must not reach the caller.
    }
}
