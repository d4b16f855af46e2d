/*
 * Drives one wave output and one wave input for the main window. Playback fills up to
 * BufferCount() slots of the ten-slot ring from Store or from an opened sound file through
 * FillSlot, ReadRegion and ReadSource, then queues them. Each time the device returns a block,
 * OutputDone refills the next slot, until the region is read or, while looping, without end. The
 * counters FQueued, FOutstanding and FIgnoreCount are shared by BeginPlay, OutputDone and
 * StopPlayback, and tell notices of the current play from those of blocks reset away. Recording
 * needs OpenInput, then StartRecording; InputDone writes each returned buffer to Store and hands
 * it back, and after StopRecording the last returned buffer closes the input.
 */
#include "engine/WaveDevice.h"

#include "engine/FileAndMemoryStream.h"
#include "engine/WavParser.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/streams/Streams.h"
#include "platform/wavedev/WaveDevices.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Shown in place of the device's own error text when an open fails with WAVERR_BADFORMAT.
const QString OutputRateText = QStringLiteral(
    "Soundcard cannot cope with playback rate of sample;\r\nTry selecting the Microsoft Sound Mapper device in options.");
const QString InputRateText = QStringLiteral(
    "Soundcard cannot cope with sample rate;\r\nTry selecting the Microsoft Sound Mapper device in options.");

// The caption gets the numeric result code appended after its trailing '#'.
void ShowDeviceError(plat::MMResult Code, const QString& Caption, const QString& FormatText)
{
    const QString Text = Code == plat::WAVERR_BADFORMAT ? FormatText : plat::WaveGetErrorText(Code);
    plat::ShowMessageBox(Text, Caption + QString::number(Code), plat::mtError, plat::mbOK);
}

void RecordError(const QString& Text)
{
    plat::MessageDlg(Text, plat::mtError, plat::mbOK);
}

// Steps through slot numbers 1 to 10 and wraps: 3 gives 4, and 10 gives 10 % 10 + 1 = 1.
int NextSlot(int Slot)
{
    return Slot % TWaveDevice::SlotCount + 1;
}

// Swaps each byte pair, turning big-endian 16-bit samples into little-endian ones; with an odd
// Count, the last byte stays as it is (Count 5 swaps 0-1 and 2-3 only).
void SwapBufferWords(char* Data, quint32 Count)
{
    for (quint32 I = 0; I + 1 < Count; I += 2)
        std::swap(Data[I], Data[I + 1]);
}

// AIFF 8-bit samples are signed; the device takes 8-bit samples unsigned.
void FlipSignBits(char* Data, quint32 Count)
{
    // Example: signed 0x80 (-128) becomes 0x00, and signed 0x00 becomes 0x80, the unsigned
    // midpoint.
    for (quint32 I = 0; I < Count; ++I)
        Data[I] = char(quint8(Data[I]) ^ 0x80);
}

}  // namespace

quint32 SwapLong(quint32 Value)
{
    // Example: 0x11223344 becomes 0x44332211.
    return (Value >> 24) | ((Value >> 8) & 0xFF00) | ((Value << 8) & 0xFF0000) | (Value << 24);
}

TWaveDevice::TWaveDevice(QObject* Owner)
    : QObject(Owner)
{
}

TWaveDevice::~TWaveDevice()
{
    // The owner may already have freed the store: nothing more is written to it.
    Store = nullptr;
    // Runs when only the handle is left, too, so that a half-open input is still closed.
    if (InputOpen || FWaveIn)
        CloseInput();
    if (FWaveOut)
        ResetAndCloseOutput();
}

// ---- devices ----------------------------------------------------------------------------------------

void TWaveDevice::SetDeviceID(int Value)
{
    FDeviceID = Value;
    plat::WaveDevCaps Caps;
    FProductName = plat::WaveOutGetDevCaps(Value, Caps) == plat::MMSYSERR_NOERROR ? Caps.productName : QString();
}

void TWaveDevice::SetProductName(const QString& Value)
{
    const int Count = plat::WaveOutGetNumDevs();
    // Starts at WAVE_MAPPER, so the mapper is tested before device 0; SetDeviceID then reads the
    // name again from the device it found.
    for (int Device = plat::WAVE_MAPPER; Device < Count; ++Device) {
        plat::WaveDevCaps Caps;
        if (plat::WaveOutGetDevCaps(Device, Caps) == plat::MMSYSERR_NOERROR && Caps.productName == Value) {
            FProductName = Value;
            SetDeviceID(Device);
            return;
        }
    }
}

void TWaveDevice::SetInputDeviceID(int Value)
{
    FInputDeviceID = Value;
    plat::WaveDevCaps Caps;
    FInputProductName = plat::WaveInGetDevCaps(Value, Caps) == plat::MMSYSERR_NOERROR ? Caps.productName : QString();
}

void TWaveDevice::SetInputProductName(const QString& Value)
{
    const int Count = plat::WaveInGetNumDevs();
    for (int Device = plat::WAVE_MAPPER; Device < Count; ++Device) {
        plat::WaveDevCaps Caps;
        if (plat::WaveInGetDevCaps(Device, Caps) == plat::MMSYSERR_NOERROR && Caps.productName == Value) {
            FInputProductName = Value;
            SetInputDeviceID(Device);
            return;
        }
    }
}

// ---- output -----------------------------------------------------------------------------------------

plat::MMResult TWaveDevice::OpenOutput()
{
    // An open output keeps its format: new Channels, Rate or Bits take effect only after a close.
    if (OutputOpen)
        return plat::MMSYSERR_NOERROR;
    plat::WaveFormat Format;
    Format.channels = Channels;
    Format.rate = Rate;
    Format.bits = Bits;
    // The wave layer calls OutputDone once for each header the device gives back.
    const plat::MMResult Result =
        plat::WaveOutOpen(&FWaveOut, FDeviceID, Format, [this](plat::WaveHeader*) { OutputDone(); });
    if (Result != plat::MMSYSERR_NOERROR) {
        FWaveOut = nullptr;
        ShowDeviceError(Result, QStringLiteral("Error Opening Wave Output Device:#"), OutputRateText);
        return Result;
    }
    OutputOpen = true;
    // Saved so that CloseOutputDevice can restore it and SetMonitorChannel mode 4 can return to
    // it.
    plat::WaveOutGetVolume(FWaveOut, FSavedVolume);
    return plat::MMSYSERR_NOERROR;
}

plat::MMResult TWaveDevice::CloseOutput()
{
    // Resets the device only while OutputOpen is set; ResetAndCloseOutput resets whenever there is
    // a handle.
    return CloseOutputDevice(OutputOpen);
}

plat::MMResult TWaveDevice::ResetAndCloseOutput()
{
    return CloseOutputDevice(true);
}

plat::MMResult TWaveDevice::CloseOutputDevice(bool Reset)
{
    // The volume is restored and the headers are unprepared before the close, because both need
    // the handle. With no handle, the blocks are freed and INVALHANDLE is returned. A failed close
    // keeps the handle, the blocks and the play state.
    if (FWaveOut) {
        plat::WaveOutSetVolume(FWaveOut, FSavedVolume);
        if (Reset)
            plat::WaveOutReset(FWaveOut);
    }
    UnprepareSlots();
    if (!FWaveOut) {
        FreeBlocks();
        return plat::MMSYSERR_INVALHANDLE;
    }
    const plat::MMResult Result = plat::WaveOutClose(FWaveOut);
    if (Result == plat::MMSYSERR_NOERROR) {
        // The close dropped the notices still on their way: the play ends here.
        FWaveOut = nullptr;
        OutputOpen = false;
        FreeBlocks();
        EndPlayState();
    }
    return Result;
}

void TWaveDevice::EndPlayState()
{
    Playing = false;
    FQueued = 0;
    FOutstanding = 0;
    FIgnoreCount = 0;
    FStarted = false;
    FAllQueued = false;
    FLoopRefill = false;
    FFilePlaying = false;
    FPlayFile.reset();
}

void TWaveDevice::FreeBlocks()
{
    for (TPlaySlot& Each : FSlots) {
        // Assigning an empty vector releases the memory; clear() would keep the capacity.
        Each.Block = std::vector<char>();
        Each.Header.data = nullptr;
        Each.Header.bufferLength = 0;
    }
}

void TWaveDevice::UnprepareSlots()
{
    for (TPlaySlot& Each : FSlots)
        if (Each.Header.flags & plat::WHDR_PREPARED)
            plat::UnprepareWaveHeader(&Each.Header);
}

int TWaveDevice::BufferCount() const
{
    // Buffers outside 1..10 are pulled into range, so 0 queues one block.
    return std::clamp<int>(Buffers, 1, SlotCount);
}

int TWaveDevice::PlayRegion(quint32 Start, qint32 Length, bool Loop)
{
    FFilePlaying = false;
    FPlayFile.reset();
    // Store data is 16-bit: at 4 seconds, 2 channels and 44100 Hz, this gives 4 * 2 * 44100 * 2 =
    // 705,600 bytes.
    const quint32 BlockLength = std::clamp<quint32>(Seconds, 1, 10) * Channels * Rate * 2;
    // A negative Length plays as an empty region.
    BeginPlay(Start, quint32(std::max(Length, 0)), Loop, BlockLength);
    return 0;
}

void TWaveDevice::BeginPlay(quint32 Start, quint32 Length, bool Loop, quint32 BlockLength)
{
    FLooping = false;
    FAllQueued = false;
    FLoopRefill = false;
    FQueued = 0;
    FBlockLength = BlockLength;
    FRegionStart = Start;
    FRegionLength = Length;
    FReadPosition = Start;
    FRegionRead = 0;
    FOldestSlot = 1;
    // The refill slot starts at the last slot filled below, so the first refill in OutputDone goes
    // to the slot after it.
    FRefillSlot = BufferCount();
    Playing = false;
    if (BlockLength == 0)
        return;

    int N = BufferCount();
    const quint64 L = Length;
    const quint64 BL = BlockLength;
    // Example: L = 1,000,000 and BL = 705,600 with six buffers: 6 * BL exceeds L, so N = 1 + 1 =
    // 2. An empty region gives N = 1.
    if (L < N * BL)
        N = int(L / BL) + 1;
    if (FWaveOut) {
        plat::WaveOutReset(FWaveOut);
        // Every block queued before now has been returned; its notice is still to come.
        FIgnoreCount = FOutstanding;
    }
    UnprepareSlots();

    // Region longer than the ring: N full blocks now, and OutputDone refills the rest; with Loop,
    // the read restarts at the region start once the region is read.
    if (N * BL < L) {
        for (int Number = 1; Number <= N; ++Number)
            FillSlot(Number, BlockLength, false);
        FLoopRefill = Loop;
    } else if (Loop && L > 0) {
        FLooping = true;
        N = BufferCount();
        for (int Number = 1; Number <= N; ++Number)
            FillSlot(Number, BlockLength, false);
    } else {
        // The last block holds what is left: a full block when the region is exactly N blocks long,
        // an empty one when it is a shorter multiple of the block.
        FAllQueued = true;
        for (int Number = 1; Number < N; ++Number)
            FillSlot(Number, BlockLength, false);
        // Example: L = 1,000,000, BL = 705,600, N = 2: one full block, then 1,000,000 - 705,600 =
        // 294,400 bytes.
        FillSlot(N, quint32(L - (N - 1) * BL), false);
    }
    FInUse = N;

    if (FWaveOut) {
        for (int Number = 1; Number <= N; ++Number)
            QueueSlot(Number);
        FStarted = true;
    }
    // With the output closed nothing is queued, so Playing stays false.
    Playing = FQueued > 0;
}

void TWaveDevice::FillSlot(int Number, quint32 Length, bool Silent)
{
    TPlaySlot& Target = Slot(Number);
    const std::size_t Needed = std::size_t(FBlockLength) + 16;
    // A slot's block is reused from play to play and only grows; a shorter play sets just the
    // header length.
    if (Target.Block.size() < Needed)
        Target.Block = std::vector<char>(Needed);
    // Where the block's bytes come from, kept so that RefillBuffers can read them again.
    Target.StorePosition = FReadPosition;
    Target.RegionOffset = FRegionRead;
    Target.Header.data = Target.Block.data();
    Target.Header.bufferLength = Length;
    ReadRegion(Target.Block.data(), Length, Silent);
}

void TWaveDevice::ReadRegion(char* Dest, quint32 Count, bool Silent)
{
    const quint32 RegionEnd = FRegionStart + FRegionLength;
    while (Count > 0) {
        // Only a looping read is cut at the region end. Example: region 1000..1500, position 1400,
        // Count 300: 100 bytes up to 1500, then a wrap to 1000 and 200 more.
        const quint32 Piece = FLooping ? std::min(Count, RegionEnd - FReadPosition) : Count;
        // Silence still advances the positions, so the play keeps its place in the region.
        if (Silent)
            std::memset(Dest, 0, Piece);
        else
            ReadSource(Dest, FReadPosition, Piece);
        Dest += Piece;
        Count -= Piece;
        FReadPosition += Piece;
        FRegionRead += Piece;
        if (FLooping && FReadPosition >= RegionEnd) {
            FReadPosition = FRegionStart;
            FRegionRead = 0;
        }
    }
}

void TWaveDevice::ReadSource(char* Dest, quint32 Position, quint32 Count)
{
    plat::TStream* Source = FFilePlaying ? static_cast<plat::TStream*>(FPlayFile.get()) : Store;
    qint32 Got = 0;
    if (Source) {
        try {
            Source->Seek(qint32(Position), plat::soFromBeginning);
            // A negative read count counts as nothing read; a failed seek or read leaves the whole
            // count to the zero fill below.
            Got = std::max(Source->Read(Dest, qint32(Count)), 0);
        } catch (const plat::Exception&) {
            Got = 0;
        }
    }
    // Whatever was not read (no source, a short read, an error) plays as silence.
    std::memset(Dest + Got, 0, Count - quint32(Got));
    if (!FFilePlaying)
        return;
    if (FFileSamples == TFileSamples::SwapWords)
        SwapBufferWords(Dest, Count);
    else if (FFileSamples == TFileSamples::FlipSign)
        FlipSignBits(Dest, Count);
}

void TWaveDevice::QueueSlot(int Number)
{
    plat::WaveHeader& Header = Slot(Number).Header;
    // Carries the slot number with the header. A header that fails to prepare or write is not
    // counted in FQueued, so that slot is never waited for.
    Header.user = std::uintptr_t(Number);
    if (plat::WaveOutPrepareHeader(FWaveOut, &Header) != plat::MMSYSERR_NOERROR)
        return;
    if (plat::WaveOutWrite(FWaveOut, &Header) == plat::MMSYSERR_NOERROR) {
        ++FQueued;
        ++FOutstanding;
    }
}

void TWaveDevice::OutputDone()
{
    // Every notice counts against FOutstanding, even one that is ignored below.
    if (FOutstanding > 0)
        --FOutstanding;
    // No play has queued a block since the last EndPlayState, so there is nothing to refill or
    // report.
    if (!FStarted)
        return;
    // A notice for a block of the play that BeginPlay reset away: it must not refill the new ring.
    if (FIgnoreCount > 0) {
        --FIgnoreCount;
        return;
    }
    if (FQueued > 0)
        --FQueued;
    // A stopped store playback waits for its remaining blocks; only the last one goes on to raise
    // OnWaveoutput.
    if (!FFilePlaying && !Playing && FQueued > 0)
        return;
    // A play that refills its region again (FLoopRefill) does not end here.
    if (FQueued == 0 && (FFilePlaying || !FLoopRefill)) {
        Playing = false;
        if (OnWaveoutput)
            OnWaveoutput(this);
        return;
    }
    // Nothing left to read: the remaining queued blocks drain without refills.
    if (FAllQueued || FRegionRead >= FRegionLength)
        return;

    // Blocks return in queue order, so the returned block is the oldest slot's. The refill slot
    // runs through all ten slots, staying at most BufferCount() blocks ahead of the oldest.
    plat::WaveOutUnprepareHeader(FWaveOut, &Slot(FOldestSlot).Header);
    FOldestSlot = NextSlot(FOldestSlot);
    FRefillSlot = NextSlot(FRefillSlot);
    const quint32 Left = FRegionLength - FRegionRead;
    // Example: L = 5,000,000, BL = 705,600, 4,939,200 read: 60,800 left, so a short last block; a
    // looping read always takes a full block.
    const quint32 Chunk = Left > FBlockLength || FLooping ? FBlockLength : Left;
    // While Busy, a store refill is silence; a file play still reads the file.
    FillSlot(FRefillSlot, Chunk, Busy && !FFilePlaying);
    QueueSlot(FRefillSlot);
    // With FLoopRefill, the next refill starts the region again after this short last block.
    if (FRegionRead >= FRegionLength && FLoopRefill) {
        FRegionRead = 0;
        FReadPosition = FRegionStart;
    }
}

bool TWaveDevice::StopPlayback()
{
    try {
        if (FWaveOut)
            plat::WaveOutReset(FWaveOut);
        UnprepareSlots();
        // A file play also ends its play state through CloseOutput; a store play keeps the output
        // open.
        if (FFilePlaying) {
            FPlayFile.reset();
            CloseOutput();
        }
        // A store playback counts the returned blocks: the last of them raises OnWaveoutput.
        FIgnoreCount = 0;
        FAllQueued = false;
        FReadPosition = 0;
        Playing = false;
        FLoopRefill = false;
        FFilePlaying = false;
    } catch (...) {
    }
    // Any exception in the stop is swallowed, so the result is true in every case.
    return true;
}

void TWaveDevice::RefillBuffers()
{
    if (FFilePlaying)
        return;
    // The positions are saved and restored afterwards, so the next OutputDone refill continues
    // where it was. Each queued block is read again with its own recorded start and length.
    const quint32 SavedPosition = FReadPosition;
    const quint32 SavedRead = FRegionRead;
    for (TPlaySlot& Each : FSlots) {
        if (!(Each.Header.flags & plat::WHDR_INQUEUE) || Each.Block.empty())
            continue;
        FReadPosition = Each.StorePosition;
        FRegionRead = Each.RegionOffset;
        ReadRegion(Each.Block.data(), Each.Header.bufferLength, false);
    }
    FReadPosition = SavedPosition;
    FRegionRead = SavedRead;
}

quint32 TWaveDevice::GetPlayPosition()
{
    std::uint32_t Bytes = 0;
    // With no output the position is 0.
    if (FWaveOut)
        plat::WaveOutGetPosition(FWaveOut, Bytes);
    return Bytes;
}

void TWaveDevice::SetMonitorChannel(quint8 Mode)
{
    if (!OutputOpen)
        return;
    std::uint32_t Volume = 0;
    plat::WaveOutGetVolume(FWaveOut, Volume);
    // The louder side sets the level: low word 0x4000 and high word 0x8000 give V = 0x8000; mode 3
    // then sets 0x80008000.
    const quint32 V = std::max(Volume & 0xFFFF, Volume >> 16);
    // The mode is kept even when it is outside 1..4 and nothing else changes.
    FMonitorMode = Mode;
    switch (Mode) {
    case 1:
        Volume = V << 16;
        break;
    case 2:
        Volume = V;
        break;
    case 3:
        Volume = V * 0x10001;
        break;
    case 4:
        Volume = FSavedVolume;
        break;
    default:
        return;
    }
    plat::WaveOutSetVolume(FWaveOut, Volume);
}

bool TWaveDevice::PlayFile(const QString& FileName)
{
    try {
        // A format the document cannot hold throws, so the catch below returns true.
        const TWaveFormatRecord Format = ReadSoundFormat(FileName);
        quint32 DataStart = 0;
        quint32 DataLength = 0;
        try {
            TWaveDataExtractor Extractor(FileName);
            DataStart = Extractor.DataChunk.DataOffset;
            DataLength = ChunkBytesPresent(Extractor.DataChunk, Extractor.Parser().FileSize());
        } catch (const EChunkNotFound&) {
            // No sound data: the file plays as an empty block.
        }

        // Stopping a file play closes the output, so OpenOutput below opens it with this file's
        // format.
        StopPlayback();
        FPlayFile = std::make_unique<plat::TFileStream>(FileName, plat::fmOpenRead | plat::fmShareDenyNone);
        FFilePlaying = true;
        FFileSamples = TFileSamples::AsStored;
        // WAV data plays as stored. AIFF 8-bit samples have their sign flipped, and other AIFF
        // samples have their bytes swapped.
        if (!IsWaveFileName(FileName))
            FFileSamples = Format.BitsPerSample == 8 ? TFileSamples::FlipSign : TFileSamples::SwapWords;
        Channels = quint8(Format.Channels);
        Rate = Format.SamplesPerSec;
        Bits = quint8(Format.BitsPerSample);
        if (OpenOutput() != plat::MMSYSERR_NOERROR) {
            FFilePlaying = false;
            FPlayFile.reset();
            return true;
        }
        // Example: 4 seconds of 16-bit stereo at 44100 Hz is 4 * 2 * 2 * 44100 = 705,600 bytes;
        // 8-bit mono at 22050 Hz is 88,200.
        const quint32 BlockLength = std::clamp<quint32>(Seconds, 1, 10) * Channels * (Bits / 8) * Rate;
        BeginPlay(DataStart, DataLength, false, BlockLength);
        // The result is inverted: false means the play started.
        return false;
    } catch (...) {
        FFilePlaying = false;
        FPlayFile.reset();
        return true;
    }
}

int TWaveDevice::StubMethod()
{
    return 0;
}

void TWaveDevice::SetDefaultBufferCount()
{
    Playing = true;
    FInUse = 4;
}

quint32 TWaveDevice::SlotLength(int Number) const
{
    // Numbers outside 1..10 give 0 here and false below instead of touching a slot.
    return Number >= 1 && Number <= SlotCount ? Slot(Number).Header.bufferLength : 0;
}

bool TWaveDevice::SlotQueued(int Number) const
{
    return Number >= 1 && Number <= SlotCount && (Slot(Number).Header.flags & plat::WHDR_INQUEUE);
}

// ---- recording --------------------------------------------------------------------------------------

int TWaveDevice::RecordSlots() const
{
    // Two buffers are in the device at a time, so fewer than two slots cannot work.
    return std::clamp<int>(RecordBufferCount, 2, MaxRecordBuffers);
}

void TWaveDevice::OpenInput()
{
    if (InputOpen)
        return;
    plat::WaveFormat Format;
    Format.channels = RecordChannels;
    Format.rate = RecordRate;
    // Recording is always 16-bit, whatever Bits holds for output.
    Format.bits = 16;
    const plat::MMResult Result =
        plat::WaveInOpen(&FWaveIn, FInputDeviceID, Format, [this](plat::WaveHeader*) { InputDone(); });
    if (Result != plat::MMSYSERR_NOERROR) {
        FWaveIn = nullptr;
        ShowDeviceError(Result, QStringLiteral("Error opening wave input device:#"), InputRateText);
        return;
    }
    // InputOpen is set only when every header is prepared and the first buffer is in the device.
    if (PrepareRecording())
        InputOpen = true;
}

bool TWaveDevice::PrepareRecording()
{
    FAddSlot = 0;
    FCompleteSlot = 0;
    FInputQueued = 0;
    const quint32 Align = std::max<quint32>(quint32(RecordChannels) * 2, 1);
    // Rounds down to whole frames: with 3 channels the frame size is 6, so 32768 - 2 = 32766
    // bytes; with 0 channels the frame size becomes 1.
    FRecordLength = RecordBufferBytes - RecordBufferBytes % Align;
    try {
        // Room is made for the largest ring, but only RecordSlots() headers are prepared and used.
        FRecordHeaders = std::make_unique<std::array<plat::WaveHeader, MaxRecordBuffers>>();
    } catch (const std::bad_alloc&) {
        RecordError(QStringLiteral("An error occured when allocating wave memory."));
        CloseInputDevice();
        return false;
    }
    try {
        FRecordBuffers = std::make_unique<char[]>(std::size_t(MaxRecordBuffers) * RecordBufferBytes);
    } catch (const std::bad_alloc&) {
        RecordError(QStringLiteral("An error occured while allocating wave memory!"));
        CloseInputDevice();
        return false;
    }
    for (int Index = 0; Index < RecordSlots(); ++Index) {
        plat::WaveHeader& Header = (*FRecordHeaders)[std::size_t(Index)];
        Header.data = FRecordBuffers.get() + std::size_t(Index) * RecordBufferBytes;
        Header.bufferLength = FRecordLength;
        if (plat::WaveInPrepareHeader(FWaveIn, &Header) != plat::MMSYSERR_NOERROR) {
            CloseInputDevice();
            RecordError(QStringLiteral("Error preparing record header."));
            return false;
        }
    }
    // A failure here has already stopped the device and shown its box; FPrepared stays false.
    if (!AddBuffer())
        return false;
    FPrepared = true;
    return true;
}

bool TWaveDevice::AddBuffer()
{
    if (!FRecordHeaders)
        return false;
    plat::WaveHeader& Header = (*FRecordHeaders)[std::size_t(FAddSlot)];
    if (plat::WaveInAddBuffer(FWaveIn, &Header) != plat::MMSYSERR_NOERROR) {
        StopRecording();
        RecordError(QStringLiteral("Error adding buffer!"));
        return false;
    }
    ++FInputQueued;
    // Buffers are handed to the device round-robin over RecordSlots().
    FAddSlot = (FAddSlot + 1) % RecordSlots();
    return true;
}

void TWaveDevice::StartRecording()
{
    // Opening the input prepares the ring; this prepares it again only after a close.
    if (!FPrepared && !PrepareRecording())
        return;
    Recording = true;
    FStoreFailed = false;
    FStoreError.clear();
    if (plat::WaveInStart(FWaveIn) != plat::MMSYSERR_NOERROR) {
        RecordError(QStringLiteral("Error starting record!"));
        CloseInput();
        return;
    }
    RecordedBytes = 0;
    // Fills the ring, so that every buffer is in the device before the first one returns.
    while (Recording && FInputQueued < RecordSlots() && AddBuffer()) {
    }
}

void TWaveDevice::StopRecording()
{
    Recording = false;
    // The reset returns the buffers still in the device, and their notices still reach InputDone.
    if (FWaveIn && plat::WaveInReset(FWaveIn) != plat::MMSYSERR_NOERROR)
        plat::MessageDlg(QStringLiteral("Error stopping record!"), plat::mtWarning, plat::mbOK);
}

void TWaveDevice::KeepRecorded(const plat::WaveHeader& Header)
{
    // Never more than the buffer holds. A buffer with nothing in it, a missing Store or an earlier
    // failure writes nothing.
    const quint32 Bytes = std::min(Header.bytesRecorded, Header.bufferLength);
    if (Bytes == 0 || !Store || FStoreFailed)
        return;
    try {
        Store->Write(Header.data, qint32(Bytes));
    } catch (...) {
        // After one failed write nothing more is written, and RecordedBytes counts only the
        // buffers written before.
        FStoreFailed = true;
        FStoreError = plat::CurrentExceptionMessage();
        return;
    }
    RecordedBytes += qint32(Bytes);
}

void TWaveDevice::ReportStoreFailure()
{
    // The message is taken out before the box opens, so a notice run during the box finds it empty
    // and does not show it again.
    if (!FStoreError.isEmpty())
        RecordError(std::exchange(FStoreError, QString()));
}

void TWaveDevice::InputDone()
{
    // Buffers come back in the order they were added: the one returned is the complete slot's.
    if (FInputQueued == 0 || !FRecordHeaders)
        return;
    --FInputQueued;
    KeepRecorded((*FRecordHeaders)[std::size_t(FCompleteSlot)]);
    FCompleteSlot = (FCompleteSlot + 1) % RecordSlots();
    if (FStoreFailed && Recording)
        StopRecording();
    // Example with four slots: all four are in the device and FAddSlot is back at 0; slot 0
    // returns, FCompleteSlot moves to 1, and slot 0 goes back in.
    if (Recording)
        AddBuffer();
    else if (FInputQueued == 0)
        CloseInput();
    // Last: the box lets the device's further notices run.
    ReportStoreFailure();
}

void TWaveDevice::CloseInput()
{
    if (!InputOpen && !FWaveIn)
        return;
    if (FWaveIn && FRecordHeaders) {
        // Buffers returned by now (by the reset, too) whose notices have not run: their notices are
        // dropped by the close, so what they hold is kept here.
        plat::WaveInReset(FWaveIn);
        // Counts every buffer still in the device as returned; buffers with nothing recorded add
        // nothing to Store.
        while (FInputQueued > 0) {
            --FInputQueued;
            KeepRecorded((*FRecordHeaders)[std::size_t(FCompleteSlot)]);
            FCompleteSlot = (FCompleteSlot + 1) % RecordSlots();
        }
    }
    if (FRecordHeaders) {
        for (int Index = 0; Index < RecordSlots(); ++Index) {
            plat::WaveHeader& Header = (*FRecordHeaders)[std::size_t(Index)];
            // Only prepared headers are unprepared, and each failure shows its own box.
            if ((Header.flags & plat::WHDR_PREPARED)
                && plat::WaveInUnprepareHeader(FWaveIn, &Header) != plat::MMSYSERR_NOERROR)
                RecordError(QStringLiteral("An error occurred when unpreparing the wave headers"));
        }
    }
    LastRecordedBytes = RecordedBytes;
    if (FWaveIn && plat::WaveInClose(FWaveIn) != plat::MMSYSERR_NOERROR)
        RecordError(QStringLiteral("An error occurred when closing the input device."));
    FWaveIn = nullptr;
    FRecordHeaders.reset();
    FRecordBuffers.reset();
    InputOpen = false;
    Recording = false;
    FPrepared = false;
    ReportStoreFailure();
}

void TWaveDevice::CloseInputDevice()
{
    // Used when preparation fails: it closes the device without unpreparing headers or writing to
    // Store, and leaves InputOpen and FPrepared unchanged.
    if (FWaveIn) {
        plat::WaveInReset(FWaveIn);
        plat::WaveInClose(FWaveIn);
        FWaveIn = nullptr;
    }
    FRecordHeaders.reset();
    FRecordBuffers.reset();
    FInputQueued = 0;
}
