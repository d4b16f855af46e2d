#pragma once
// The store class of every sample store of the document: raw bytes either in memory or in a named
// file, chosen at creation. One thread uses a store at a time (the main thread before and after a
// worker, the worker in between). Every operation acts on the one inner stream; once that is gone
// (FreeStream, FreeTempStore) they throw plat::EStreamError, except Reset.

#include "platform/streams/Streams.h"

#include <QString>
#include <QtGlobal>

class TFileAndMemoryStream : public plat::TStream {
public:
    // InMemory: an empty memory stream (Mode and FileName unused). Otherwise opens a file stream on
    // FileName with Mode (the system passes plat::fmCreate, which creates or truncates the file);
    // throws plat::EFCreateError when the file cannot be made.
    TFileAndMemoryStream(bool InMemory, quint16 Mode, const QString& FileName);
    // Closes the file; does not delete it.
    ~TFileAndMemoryStream() override;

    qint32 Read(void* Buffer, qint32 Count) override;
    qint32 Write(const void* Buffer, qint32 Count) override;
    qint32 Seek(qint32 Offset, int Origin) override;
    void SetSize(qint32 NewSize) override;
    qint32 GetSize() override;

    void SetStreamSize(qint32 NewSize);
    // Copies Count bytes from Source's position (Count 0: the whole Source from its start) and
    // returns the bytes copied; throws on a short read or write.
    qint32 CopyFrom(plat::TStream& Source, qint32 Count);

    // Memory-backed: empties the memory stream; file-backed: sets the file's size to 0.
    void Clear();
    // Frees the inner stream, closing the file without deleting it. Afterwards only Reset (or
    // FreeTempStore) may be called.
    void FreeStream();
    // Memory-backed only; no effect on a file-backed store. LoadFromFile leaves the position at 0 and
    // keeps the old contents when Name cannot be opened.
    void LoadFromFile(const QString& Name);
    void SaveToFile(const QString& Name);
    // Starts afresh: a new empty memory stream, or the file deleted and created again with Mode.
    void Reset();

    bool InMemory() const { return FInMemory; }
    const QString& FileName() const { return FFileName; }
    quint16 Mode() const { return FMode; }
    // The inner stream that exists (null after FreeStream).
    plat::TFileStream* FileStream() const { return FFileStream; }
    plat::TMemoryStream* MemoryStream() const { return FMemoryStream; }

private:
    // Throw plat::EStreamError once the inner stream is gone.
    plat::TStream& Inner();
    plat::TMemoryStream& Memory();
    void ReleaseInner();

    quint16 FMode = 0;
    bool FInMemory = false;
    plat::TFileStream* FFileStream = nullptr;
    plat::TMemoryStream* FMemoryStream = nullptr;
    QString FFileName;

    friend void FreeTempStore(TFileAndMemoryStream* Store);
};

// Releases a store for good: frees its inner stream and, when file-backed, deletes its file. The
// object stays allocated and must not be used again. Never throws; a null Store is ignored.
void FreeTempStore(TFileAndMemoryStream* Store);
