#pragma once
// Byte streams with 32-bit signed positions: an abstract TStream, a file stream on a POSIX file
// descriptor and a growable memory stream. Not thread-safe: one thread uses a stream at a time.
// Nothing here wraps past 2 GiB: a size or write that would pass it throws EStreamError.

#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace plat {

// Root of the stream errors; a 2 GiB refusal and a bad position or origin are raised as this class.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be created (create mode) or opened.
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
// ReadBuffer / CopyFrom got fewer bytes than asked for.
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
// WriteBuffer / CopyFrom wrote fewer bytes than asked for, or a file write failed (disk full, I/O error).
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Seek origins.
constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

// File open modes: one access mode or'ed with one share mode, or fmCreate alone.
// fmCreate creates the file or truncates it, opens it for reading and writing with exclusive access.
constexpr quint16 fmCreate = 0xFF00;
constexpr quint16 fmOpenRead = 0x0000;
constexpr quint16 fmOpenWrite = 0x0001;
constexpr quint16 fmOpenReadWrite = 0x0002;
constexpr quint16 fmShareExclusive = 0x0010;
constexpr quint16 fmShareDenyWrite = 0x0020;
constexpr quint16 fmShareDenyNone = 0x0040;

// Largest size and position a stream holds (2 GiB - 1).
constexpr qint64 MaxStreamSize = 0x7FFFFFFF;

class TStream {
public:
    virtual ~TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Bytes moved (0 at the end of the stream); never more than Count.
    virtual qint32 Read(void* Buffer, qint32 Count) = 0;
    // Bytes written; throws EStreamError when the write would pass 2 GiB, EWriteError on an I/O error.
    virtual qint32 Write(const void* Buffer, qint32 Count) = 0;
    // Origin soFromBeginning / soFromCurrent / soFromEnd; returns the new position.
    // A position outside 0..2 GiB-1 throws EStreamError.
    virtual qint32 Seek(qint32 Offset, int Origin) = 0;
    // A file stream's position moves to NewSize; a memory stream's stays unless past the new end.
    // Growth past 2 GiB throws EStreamError.
    virtual void SetSize(qint32 NewSize) = 0;

    virtual qint32 GetSize();
    qint32 GetPosition() { return Seek(0, soFromCurrent); }
    void SetPosition(qint32 Pos) { Seek(Pos, soFromBeginning); }

    // Throw EReadError / EWriteError when fewer than Count bytes move.
    void ReadBuffer(void* Buffer, qint32 Count);
    void WriteBuffer(const void* Buffer, qint32 Count);

    // Copies Count bytes from Source's position to this position; Count 0 copies the whole Source
    // from its start. Throws on a short read or write. Returns the bytes copied.
    qint32 CopyFrom(TStream& Source, qint32 Count);

protected:
    TStream() = default;
};

class TFileStream : public TStream {
public:
    // Opens FileName with Mode. fmCreate: throws EFCreateError when the file cannot be made;
    // other modes: throws EFOpenError when the file cannot be opened.
    TFileStream(const QString& FileName, quint16 Mode);
    ~TFileStream() override;

    qint32 Read(void* Buffer, qint32 Count) override;
    qint32 Write(const void* Buffer, qint32 Count) override;
    qint32 Seek(qint32 Offset, int Origin) override;
    void SetSize(qint32 NewSize) override;

    const QString& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }

private:
    QString FFileName;
    int FHandle = -1;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;

    qint32 Read(void* Buffer, qint32 Count) override;
    qint32 Write(const void* Buffer, qint32 Count) override;
    qint32 Seek(qint32 Offset, int Origin) override;
    void SetSize(qint32 NewSize) override;
    qint32 GetSize() override { return FSize; }

    // Size 0, position 0.
    void Clear();
    // Replaces the contents with the whole of Stream / the file FileName; position 0.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const QString& FileName);
    // Write the whole contents; the position is left alone. SaveToFile writes beside FileName and
    // renames over it, so a failure leaves an existing file untouched.
    void SaveToStream(TStream& Stream);
    void SaveToFile(const QString& FileName);

    // The first GetSize() bytes are the contents; valid until the next call that changes the size.
    const char* Memory() const { return FData.constData(); }
    char* Memory() { return FData.data(); }

private:
    QByteArray FData;  // capacity; may be longer than FSize
    qint32 FSize = 0;
    qint32 FPosition = 0;
};

}  // namespace plat
