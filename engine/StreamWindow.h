#pragma once
// A window of a stream held in memory: serves reads inside a fixed byte range of the stream from one
// large read, so a reader that walks the range a small block at a time costs one read per window
// instead of a seek and a read per block. The window follows the reader in either direction: a read
// behind the window fills it so that it ends with that read, any other read outside it fills it from
// that read on.
//
// The stream must not change while a range is being served (Reset forgets what was held). One thread
// uses a window at a time. The memory is fixed: allocated with the object.

#include <QtGlobal>

#include <memory>

namespace plat {
class TStream;
}

class TStreamWindow {
public:
    explicit TStreamWindow(qint32 Capacity);
    TStreamWindow(const TStreamWindow&) = delete;
    TStreamWindow& operator=(const TStreamWindow&) = delete;

    // Serves bytes [First, End) of Stream from now on; nothing is read yet. Stream is not owned.
    void Reset(plat::TStream* Stream, qint64 First, qint64 End);
    // The Count bytes at Position, valid until the next call. Moves the stream's position when the
    // window is filled. Throws plat::EStreamError when the bytes lie outside the range or Count passes
    // the capacity, plat::EReadError when the stream ends before them, and what the stream throws.
    const char* Bytes(qint64 Position, qint32 Count);

private:
    void Fill(qint64 From);

    const qint32 FCapacity;
    std::unique_ptr<char[]> FBuffer;
    plat::TStream* FStream = nullptr;
    qint64 FFirst = 0;
    qint64 FEnd = 0;
    qint64 FHeldFrom = 0;  // stream position of the buffer's first byte
    qint32 FHeld = 0;      // bytes held
};
