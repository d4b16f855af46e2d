#pragma once
// TAudioDriver: streams PCM handed to it in pieces of any size to a wave output through six prepared
// blocks. Nothing plays until a block is full. Each queued block holds one unit of a counting
// semaphore (6 of 6 when nothing is queued); the device gives the unit back through WaveOutDoneProc
// when the block has played, so a writer that starts a new block waits for a free one and is paced
// by the playback.
//
// Threads: Open, Stop, Flush and Close on the main thread; Write on one writer thread at a time (the
// preview thread, or the thread that delivers a processed block); WaveOutDoneProc on the device's
// notice thread. Stop, Flush and Close first end a Write in progress (a waiting writer returns at
// once, dropping the rest of its data) and wait until it has left, so that they never change a block
// or the current index under the writer. The owner ends its writer thread before Close.

#include "engine/CountingSemaphore.h"
#include "platform/wavedev/WaveOut.h"

#include <QObject>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// One output block: owns its memory and its device header.
class CWaveBuffer {
public:
    CWaveBuffer() = default;
    // Unprepares the header and frees the memory. The block must not be queued.
    ~CWaveBuffer();
    CWaveBuffer(const CWaveBuffer&) = delete;
    CWaveBuffer& operator=(const CWaveBuffer&) = delete;

    // Keeps the handle, allocates Bytes bytes and prepares the header. False when either fails.
    bool Prepare(plat::HWaveOut DeviceHandle, quint32 Bytes);
    // Copies what fits behind the bytes already in the block; Taken is that number. When the block
    // is then full it is queued, its fill starts again at 0 and the result is true.
    bool Append(const char* Data, quint32 Count, quint32& Taken);
    // Drops what the block holds, queues it empty (so that it comes back like any other) and resets
    // the device: every queued block comes back.
    void Abort();
    // Forgets what the block holds, without queueing it.
    void Empty() { FFill = 0; }

    // The device still holds the block.
    bool Queued() const { return FHeader.flags & plat::WHDR_INQUEUE; }
    quint32 Filled() const { return FFill; }

private:
    plat::HWaveOut FDevice = nullptr;
    std::unique_ptr<char[]> FData;
    quint32 FSize = 0;
    quint32 FFill = 0;
    plat::WaveHeader FHeader;
};

class TAudioDriver : public QObject {
public:
    static constexpr int BlockCount = 6;
    static constexpr std::chrono::milliseconds BlockWait{500};

    explicit TAudioDriver(QObject* Owner = nullptr);
    // Closes.
    ~TAudioDriver() override;
    TAudioDriver(const TAudioDriver&) = delete;
    TAudioDriver& operator=(const TAudioDriver&) = delete;

    // Opens DeviceID (-1 the mapper) for PCM with Channels, Bits and Rate and prepares six blocks of
    // BlockBytes bytes. Returns the device's result code, 0 when it opened. A driver already open is
    // closed first.
    plat::MMResult Open(int DeviceID, quint8 Channels, quint32 BlockBytes, quint8 Bits, quint32 Rate);
    // Writer thread. Appends Count bytes to the blocks, queueing each block as it fills. Starting a
    // new block waits for a free one, at most BlockWait; when the oldest block is still queued after
    // that, the rest of Data is dropped rather than written over it. Nothing when the device did not
    // open. Virtual so that the plug-in data callback, which plays only during a preview, reaches it
    // without linking the device code into programs that never preview.
    virtual void Write(const void* Data, qint32 Count);
    // Stops the device (every queued block comes back) and drops the block being filled.
    void Stop();
    // Drops the block being filled, if any, and stops the device.
    void Flush();
    // Stops and closes the device and frees the blocks; a waiting writer goes on. Never throws.
    void Close();

    bool DeviceOpen() const { return FDeviceOpen; }
    // Units of the semaphore: blocks free for writing (for tests and diagnostics).
    int FreeBlocks() const;

private:

    std::unique_ptr<TCountingSemaphore> FSemaphore;
    std::array<std::unique_ptr<CWaveBuffer>, BlockCount> FBlocks;
    plat::HWaveOut FDevice = nullptr;
    std::atomic<bool> FDeviceOpen{false};
    // Owned by the writer while it is inside Write; Stop, Flush and Close take it to exclude it.
    std::mutex FWriter;
    int FCurrentBlock = 0;
    bool FNewBlock = true;
    quint8 FChannels = 0;
    quint32 FRate = 0;
};

// The device's notice for one returned block, on its notice thread: frees one unit of Semaphore.
// Takes only the semaphore's short lock.
void WaveOutDoneProc(TCountingSemaphore* Semaphore);
