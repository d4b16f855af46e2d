#pragma once
// TWaveDevice: the wave device component of the main window. It plays a byte range of a sample store,
// once or looping, or a WAV or AIFF file from disk, through a ring of large blocks that it refills as
// the device hands them back; records 16-bit PCM from a wave input into the store; selects the output
// and input devices by number or by product name; and can make one channel alone audible.
//
// Main thread only: every call, and the device notices, which the wave layer delivers as callbacks on
// the main thread. The component owns its blocks, its record buffers and the file it plays; it does
// not own Store. A worker of a long operation may write the store meanwhile: while Busy is set,
// refilled blocks are silence and the store is not read.

#include "engine/NotifyEvent.h"
#include "platform/wavedev/WaveIn.h"
#include "platform/wavedev/WaveOut.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

class TFileAndMemoryStream;
namespace plat {
class TFileStream;
}

class TWaveDevice : public QObject {
public:
    static constexpr int SlotCount = 10;         // block slots, numbered 1 to 10
    static constexpr int MaxRecordBuffers = 10;
    static constexpr quint32 RecordBufferBytes = 32768;

    explicit TWaveDevice(QObject* Owner = nullptr);
    // Closes an open input and output (their notices are dropped), frees every block.
    ~TWaveDevice() override;
    TWaveDevice(const TWaveDevice&) = delete;
    TWaveDevice& operator=(const TWaveDevice&) = delete;

    // Output device: a number from 0, or -1 for the wave mapper. Setting the number takes the product
    // name from the device (empty when there is no such device); setting the name selects the first
    // device, from the mapper on, that carries it, and changes nothing when none does.
    int DeviceID() const { return FDeviceID; }
    void SetDeviceID(int Value);
    const QString& ProductName() const { return FProductName; }
    void SetProductName(const QString& Value);
    // The same for the input devices.
    int InputDeviceID() const { return FInputDeviceID; }
    void SetInputDeviceID(int Value);
    const QString& InputProductName() const { return FInputProductName; }
    void SetInputProductName(const QString& Value);

    // Raised when the last queued block of a playback comes back and the region does not restart;
    // also after StopPlayback of a store playback, once the returned blocks have drained.
    TNotifyEvent OnWaveoutput;

    // Output format (store playback: 16 bits; PlayFile replaces it with the file's).
    quint8 Channels = 0;
    quint8 Bits = 16;
    quint32 Rate = 0;
    // Block length in seconds and blocks queued at once, 1 to 10 each.
    quint8 Seconds = 4;
    quint8 Buffers = 6;
    // What playback reads and recording writes (at its current position).
    TFileAndMemoryStream* Store = nullptr;
    // Set while a long operation runs: refills are silence.
    bool Busy = false;
    bool Playing = false;
    bool OutputOpen = false;

    // Recording format (16 bits) and the buffers cycled through the input, at most 10.
    quint8 RecordChannels = 1;
    quint32 RecordRate = 44100;
    quint8 RecordBufferCount = 4;
    qint32 RecordedBytes = 0;      // bytes written to Store since StartRecording
    qint32 LastRecordedBytes = 0;  // RecordedBytes when the input last closed
    bool InputOpen = false;
    bool Recording = false;

    // Opens DeviceID with the output format; 0 when open (or already open), else the device's code
    // after an error box.
    virtual plat::MMResult OpenOutput();
    // Opens InputDeviceID with the recording format, prepares the buffers and gives the first one to
    // the device; error boxes on failure, and the input stays closed.
    virtual void OpenInput();
    // Reads the queued blocks of a store playback again from where they came from, so that an edit
    // made while playing is heard at once.
    virtual void RefillBuffers();
    // Restores the volume, stops the device, frees every block and closes the device. A playback in
    // progress ends without OnWaveoutput.
    virtual plat::MMResult CloseOutput();
    // Records what was recorded after the stop, frees the buffers, LastRecordedBytes := RecordedBytes,
    // closes the device.
    virtual void CloseInput();
    virtual plat::MMResult ResetAndCloseOutput();
    // Stops playback: the device returns every block. A file playback closes the output. Returns true.
    virtual bool StopPlayback();
    // Bytes the device played since the play started.
    virtual quint32 GetPlayPosition();
    // 1: right channel only, 2: left only, 3: both, at the louder side's volume; 4: the volume the
    // output had when opened. Only while the output is open.
    virtual void SetMonitorChannel(quint8 Mode);
    // Starts recording into Store at its position. From now on every buffer of the ring is in the
    // device, each given back as soon as it is written, so that a main thread held up for as long as
    // the other buffers last loses no input. When a write to Store fails, the recording stops by
    // itself: RecordedBytes counts the buffers written before, the input closes once the device has
    // returned its buffers, and the error is shown once.
    virtual void StartRecording();
    // Plays a WAV (name ending in ".wav") or AIFF file. False when playback started, true when the
    // file is unreadable or the output did not open.
    virtual bool PlayFile(const QString& FileName);
    // Plays Length bytes of Store from Start, once or repeated. Playing stays false when nothing could
    // be queued (output closed). Returns 0.
    virtual int PlayRegion(quint32 Start, qint32 Length, bool Loop);
    virtual int StubMethod();
    virtual void SetDefaultBufferCount();
    // Stops the input; the buffers it returns are still written to Store, and the last of them
    // closes the input.
    void StopRecording();

    // The state of the ring, for diagnostics and tests.
    int QueuedBlocks() const { return FQueued; }  // blocks in the device now
    int QueuedRecordBuffers() const { return FInputQueued; }  // record buffers in the device now
    int BlocksInUse() const { return FInUse; }
    int RefillSlot() const { return FRefillSlot; }
    quint32 SlotLength(int Number) const;  // bytes of the block last filled into slot 1..10
    bool SlotQueued(int Number) const;

private:
    struct TPlaySlot {
        std::vector<char> Block;  // grown to the block length + 16, never shrunk while open
        quint32 StorePosition = 0;
        quint32 RegionOffset = 0;
        plat::WaveHeader Header;
    };
    // The 8-bit and 16-bit sample layout of an AIFF file, turned into what the device plays.
    enum class TFileSamples { AsStored, SwapWords, FlipSign };

    TPlaySlot& Slot(int Number) { return FSlots[std::size_t(Number - 1)]; }
    const TPlaySlot& Slot(int Number) const { return FSlots[std::size_t(Number - 1)]; }
    int BufferCount() const;
    int RecordSlots() const;

    void BeginPlay(quint32 Start, quint32 Length, bool Loop, quint32 BlockLength);
    void FillSlot(int Number, quint32 Length, bool Silent);
    void ReadRegion(char* Dest, quint32 Count, bool Silent);
    void ReadSource(char* Dest, quint32 Position, quint32 Count);
    void QueueSlot(int Number);
    void UnprepareSlots();
    void FreeBlocks();
    void EndPlayState();
    plat::MMResult CloseOutputDevice(bool Reset);
    void OutputDone();

    bool PrepareRecording();
    bool AddBuffer();
    void KeepRecorded(const plat::WaveHeader& Header);
    void InputDone();
    void CloseInputDevice();
    void ReportStoreFailure();

    int FDeviceID = plat::WAVE_MAPPER;
    int FInputDeviceID = plat::WAVE_MAPPER;
    QString FProductName;
    QString FInputProductName;

    // Playback.
    plat::HWaveOut FWaveOut = nullptr;
    quint32 FSavedVolume = 0xFFFFFFFF;
    quint8 FMonitorMode = 3;
    std::array<TPlaySlot, SlotCount> FSlots;
    quint32 FBlockLength = 0;  // BL
    int FInUse = 0;            // N
    int FQueued = 0;           // Q
    int FRefillSlot = 1;
    int FOldestSlot = 1;
    quint32 FRegionStart = 0;
    quint32 FRegionLength = 0;  // L
    quint32 FReadPosition = 0;  // store position, or file offset for a file
    quint32 FRegionRead = 0;    // C
    bool FAllQueued = false;
    bool FLooping = false;
    bool FLoopRefill = false;
    bool FFilePlaying = false;
    bool FStarted = false;
    // Notices still to come for blocks queued so far, and how many of them belong to blocks queued
    // before the current play started (a new play resets the device first).
    int FOutstanding = 0;
    int FIgnoreCount = 0;
    std::unique_ptr<plat::TFileStream> FPlayFile;
    TFileSamples FFileSamples = TFileSamples::AsStored;

    // Recording.
    plat::HWaveIn FWaveIn = nullptr;
    std::unique_ptr<std::array<plat::WaveHeader, MaxRecordBuffers>> FRecordHeaders;
    std::unique_ptr<char[]> FRecordBuffers;
    quint32 FRecordLength = 0;
    int FAddSlot = 0;
    int FCompleteSlot = 0;
    int FInputQueued = 0;  // buffers given to the device and not yet returned
    bool FPrepared = false;
    // A write to Store failed during this take: nothing more is written, the recording stops and the
    // error is shown once.
    bool FStoreFailed = false;
    QString FStoreError;  // not shown yet
};

// Reverses the four bytes of a 32-bit value (big-endian to little-endian).
quint32 SwapLong(quint32 Value);
