/*
 * Streams audio through a ring of six CWaveBuffer blocks: Write fills the block at FCurrentBlock
 * and, once that block fills and is queued, moves to the next index modulo six. Starting a block
 * takes a semaphore unit, and the device's notice gives it back through WaveOutDoneProc. FNewBlock
 * tells whether the current block already holds its unit, which Stop and Flush use to decide how
 * that unit returns. Stop, Flush and Close interrupt the semaphore before taking FWriter, so a
 * writer blocked in Acquire returns and frees the mutex.
 */
#include "engine/AudioDriver.h"

#include <algorithm>
#include <cstring>
#include <new>

void WaveOutDoneProc(TCountingSemaphore* Semaphore)
{
    // A null semaphore is ignored.
    if (Semaphore)
        Semaphore->Release();
}

// ---- CWaveBuffer ------------------------------------------------------------------------------------

CWaveBuffer::~CWaveBuffer()
{
    // Only a block that got its memory has a header to unprepare.
    if (FData)
        plat::UnprepareWaveHeader(&FHeader);
}

bool CWaveBuffer::Prepare(plat::HWaveOut DeviceHandle, quint32 Bytes)
{
    FDevice = DeviceHandle;
    FFill = 0;
    // A failed allocation gives null rather than throwing; a zero size is refused as well and
    // leaves the block without memory, so Append takes nothing from it.
    FData.reset(new (std::nothrow) char[Bytes]);
    if (!FData || Bytes == 0) {
        FData.reset();
        return false;
    }
    FSize = Bytes;
    FHeader.data = FData.get();
    FHeader.bufferLength = Bytes;
    FHeader.bytesRecorded = 0;
    FHeader.user = 0;
    FHeader.flags = 0;
    return plat::WaveOutPrepareHeader(FDevice, &FHeader) == plat::MMSYSERR_NOERROR;
}

bool CWaveBuffer::Append(const char* Data, quint32 Count, quint32& Taken)
{
    Taken = 0;
    if (!FData)
        return false;
    // A 4096-byte block holding 3000 takes 1096 of 2000 bytes, fills, is queued and returns true;
    // the caller puts the other 904 bytes in the next block.
    Taken = std::min(Count, FSize - FFill);
    std::memcpy(FData.get() + FFill, Data, Taken);
    FFill += Taken;
    if (FFill < FSize)
        return false;
    FFill = 0;
    // Abort may have set the length to 0, so the full size is restored before each queueing.
    FHeader.bufferLength = FSize;
    plat::WaveOutWrite(FDevice, &FHeader);
    return true;
}

void CWaveBuffer::Abort()
{
    FFill = 0;
    // A block being filled holds a semaphore unit with no notice to come. Queueing it at length 0
    // makes the device return it, and its notice then gives the unit back.
    if (FData && !Queued()) {
        FHeader.bufferLength = 0;
        plat::WaveOutWrite(FDevice, &FHeader);
    }
    plat::WaveOutReset(FDevice);
}

// ---- TAudioDriver -----------------------------------------------------------------------------------

TAudioDriver::TAudioDriver(QObject* Owner)
    : QObject(Owner)
{
}

TAudioDriver::~TAudioDriver()
{
    Close();
}

plat::MMResult TAudioDriver::Open(int DeviceID, quint8 Channels, quint32 BlockBytes, quint8 Bits, quint32 Rate)
{
    if (FSemaphore)
        Close();
    FCurrentBlock = 0;
    FNewBlock = true;
    FChannels = Channels;
    FRate = Rate;
    FSemaphore = std::make_unique<TCountingSemaphore>(BlockCount, BlockCount);
    plat::WaveFormat Format;
    Format.channels = Channels;
    Format.rate = Rate;
    Format.bits = Bits;
    TCountingSemaphore* Semaphore = FSemaphore.get();
    // The notice captures the raw semaphore, which lives until Close has reset and closed the
    // device.
    const plat::MMResult Result = plat::WaveOutOpen(
        &FDevice, DeviceID, Format, [Semaphore](plat::WaveHeader*) { WaveOutDoneProc(Semaphore); },
        plat::WaveNotify::DeviceThread);
    // A failed open leaves no handle, and FDeviceOpen stays false, which keeps Write away from the
    // blocks made below.
    if (Result != plat::MMSYSERR_NOERROR)
        FDevice = nullptr;
    FDeviceOpen = Result == plat::MMSYSERR_NOERROR;
    for (std::unique_ptr<CWaveBuffer>& Block : FBlocks) {
        Block = std::make_unique<CWaveBuffer>();
        Block->Prepare(FDevice, BlockBytes);
    }
    return Result;
}

void TAudioDriver::Write(const void* Data, qint32 Count)
{
    std::lock_guard Lock(FWriter);
    if (!FDeviceOpen)
        return;
    const char* Bytes = static_cast<const char*>(Data);
    try {
        // Interrupted is tested on every pass, so Stop, Flush or Close end a long write between
        // blocks.
        while (Count > 0 && !FSemaphore->Interrupted()) {
            CWaveBuffer& Block = *FBlocks[std::size_t(FCurrentBlock)];
            if (FNewBlock) {
                const TCountingSemaphore::TWaitResult Wait = FSemaphore->Acquire(BlockWait);
                if (Wait == TCountingSemaphore::TWaitResult::Interrupted)
                    return;
                // The next block in the ring is the oldest one sent. A unit is handed back only
                // when Acquire actually took one, not after a timeout.
                if (Block.Queued()) {
                    // The oldest block is still playing: drop the data rather than write over it.
                    if (Wait == TCountingSemaphore::TWaitResult::Acquired)
                        FSemaphore->Release();
                    return;
                }
                FNewBlock = false;
            }
            quint32 Taken = 0;
            const bool Queued = Block.Append(Bytes, quint32(Count), Taken);
            if (!Queued && Taken == 0)
                return;  // a block that could not be prepared takes nothing
            Bytes += Taken;
            Count -= qint32(Taken);
            // The data ended inside the block: FNewBlock stays false, so the next Write goes on
            // filling this block without taking another unit.
            if (!Queued)
                break;
            FNewBlock = true;
            FCurrentBlock = (FCurrentBlock + 1) % BlockCount;
        }
    } catch (...) {
    }
}

void TAudioDriver::Stop()
{
    if (!FSemaphore)
        return;
    // Interrupting before taking the lock makes a writer waiting in Acquire return and free
    // FWriter.
    FSemaphore->Interrupt();
    std::lock_guard Lock(FWriter);
    if (FDevice)
        plat::WaveOutReset(FDevice);
    for (std::unique_ptr<CWaveBuffer>& Block : FBlocks)
        if (Block)
            Block->Empty();
    FCurrentBlock = 0;
    // The returned blocks give their units back through their notices; only the unit of a block
    // being filled is given back here.
    if (!FNewBlock)
        FSemaphore->Release();
    FNewBlock = true;
    FSemaphore->Resume();
}

void TAudioDriver::Flush()
{
    if (!FSemaphore)
        return;
    FSemaphore->Interrupt();
    std::lock_guard Lock(FWriter);
    if (!FNewBlock) {
        // Abort queues the partial block empty, so its unit returns through the device's notice
        // rather than here, and the index moves past it.
        FBlocks[std::size_t(FCurrentBlock)]->Abort();
        FNewBlock = true;
        FCurrentBlock = (FCurrentBlock + 1) % BlockCount;
    }
    FSemaphore->Resume();
}

void TAudioDriver::Close()
{
    try {
        if (FSemaphore)
            FSemaphore->Interrupt();
        std::lock_guard Lock(FWriter);
        // Cleared under the lock, so any later Write returns at once.
        FDeviceOpen = false;
        // The device is reset before the blocks are freed, because a block must not be destroyed
        // while the device holds it.
        if (FDevice)
            plat::WaveOutReset(FDevice);
        for (std::unique_ptr<CWaveBuffer>& Block : FBlocks)
            Block.reset();
        if (FDevice)
            plat::WaveOutClose(FDevice);
        FDevice = nullptr;
        if (FSemaphore)
            FSemaphore->Fill();
        FSemaphore.reset();
        FCurrentBlock = 0;
        FNewBlock = true;
    } catch (...) {
    }
}

int TAudioDriver::FreeBlocks() const
{
    // 0 while no driver is open.
    return FSemaphore ? FSemaphore->Count() : 0;
}
