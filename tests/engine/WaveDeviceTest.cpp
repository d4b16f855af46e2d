// The wave device component against the null device (which plays at the real rate and keeps every
// byte it played), and once against a real JACK server with its dummy driver.

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveDevice.h"
#include "platform/wavedev/NullWaveDevice.h"
#include "platform/wavedev/WaveDevices.h"
#include "tests/engine/EventPump.h"
#include "tests/engine/SoundFixtures.h"
#include "tests/support/JackServerChild.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Upper bound for every wait in this file. The longest region played to its end here is 20,000
// bytes, which lasts 2.5 s at 8,000 bytes a second, so running into this timeout means an event
// never arrived.
constexpr int PlayTimeoutMs = 30000;

// Count bytes of 16-bit little-endian samples, sample k holding First + k: a misplaced byte or block
// shows as a break in the staircase.
QByteArray SampleStaircase(int Count, quint16 First = 0)
{
    QByteArray Bytes(Count, '\0');
    // The loop writes only whole byte pairs, so an odd Count leaves the last byte zero. Example:
    // Count 6 and First 5 give the bytes 05 00 06 00 07 00.
    for (int K = 0; K + 1 < Count; K += 2)
        qToLittleEndian<quint16>(quint16(First + K / 2), Bytes.data() + K);
    return Bytes;
}

// Region repeated from its start until Count bytes.
QByteArray Cyclic(const QByteArray& Region, qsizetype Count)
{
    QByteArray Bytes;
    // Region must not be empty, or the loop never ends. Example: a 2,402-byte Region and Count
    // 5,000 take three copies (7,206 bytes), and left() cuts them to 5,000.
    while (Bytes.size() < Count)
        Bytes += Region;
    return Bytes.left(Count);
}

// 16-bit mono at 4,000 Hz with one-second blocks: BL is 8,000 bytes.
class WaveAudioTest : public ::testing::Test {
protected:
    // Rate × Bits / 8 × Channels × Seconds = 4,000 × 2 × 1 × 1 = 8,000 bytes, the length of one
    // full block.
    static constexpr quint32 BL = 8000;

    void SetUp() override
    {
        // The variable is set before any TWaveDevice is built or opened, so the wave layer picks
        // the null back end.
        qputenv("QUORVEL_WAVEDEV", "null");
        plat::NullWaveDevice::Clear();
        // 120,000 bytes is 60,000 samples with values 0 to 59,999, so the staircase never wraps
        // and every byte offset of Content is unique.
        Content = SampleStaircase(120000);
        Store = std::make_unique<TFileAndMemoryStream>(true, 0, QString());
        Store->WriteBuffer(Content.constData(), qint32(Content.size()));
        Audio = std::make_unique<TWaveDevice>();
        // A raw pointer: Store must outlive Audio, which is why TearDown resets Audio first.
        Audio->Store = Store.get();
        Audio->Channels = 1;
        Audio->Rate = 4000;
        Audio->Bits = 16;
        Audio->Seconds = 1;
        // Counts done events. The check also proves that the device passes itself as Sender.
        Audio->OnWaveoutput = [this](QObject* Sender) {
            EXPECT_EQ(Sender, Audio.get());
            ++Done;
        };
    }

    void TearDown() override
    {
        // Audio goes first because it still points at Store through a raw pointer.
        Audio.reset();
        Store.reset();
    }

    // mid() clamps at the end of Content, so a region running past it comes back shorter.
    QByteArray Region(quint32 Start, quint32 Length) const { return Content.mid(Start, Length); }
    static QByteArray Played() { return plat::NullWaveDevice::Played(); }
    bool NoSlotQueued() const
    {
        // Slots are numbered from 1 to SlotCount, not from 0.
        for (int Slot = 1; Slot <= TWaveDevice::SlotCount; ++Slot)
            if (Audio->SlotQueued(Slot))
                return false;
        return true;
    }

    QByteArray Content;
    std::unique_ptr<TFileAndMemoryStream> Store;
    std::unique_ptr<TWaveDevice> Audio;
    int Done = 0;
};

// ---- play modes -------------------------------------------------------------------------------------

struct TPlayCase {
    const char* Name;
    // Number of ring slots PlayRegion may fill before refills take over.
    int Buffers;
    quint32 Start;
    quint32 Length;
    bool Loop;
    int Blocks;         // blocks queued by PlayRegion
    quint32 LastBlock;  // length of the last of them
    // A lower bound only: the slot index is sampled at each poll of the wait.
    int MinRefills;
    quint32 StopAfter;  // 0: play to the end; else stop once the device played this many bytes
};

// Lets gtest print a case by its Name instead of dumping the raw struct bytes.
void PrintTo(const TPlayCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class WaveAudioPlayModes : public WaveAudioTest, public ::testing::WithParamInterface<TPlayCase> {};

TEST_P(WaveAudioPlayModes, BlocksAndSlotsMatchWhatTheDevicePlayed)
{
    const TPlayCase& Case = GetParam();
    Audio->Buffers = quint8(Case.Buffers);
    ASSERT_EQ(Audio->OpenOutput(), plat::MMSYSERR_NOERROR);
    EXPECT_EQ(Audio->PlayRegion(Case.Start, qint32(Case.Length), Case.Loop), 0);
    EXPECT_TRUE(Audio->Playing);
    // ASSERT rather than EXPECT, because the slot loop below indexes by Blocks. Example: 16,000
    // bytes with 6 buffers gives 8,000, 8,000 and an empty third block; with only 2 buffers the
    // same region fills exactly two slots.
    ASSERT_EQ(Audio->BlocksInUse(), Case.Blocks);
    EXPECT_EQ(Audio->QueuedBlocks(), Case.Blocks);
    for (int Slot = 1; Slot < Case.Blocks; ++Slot)
        EXPECT_EQ(Audio->SlotLength(Slot), BL) << "slot " << Slot;
    EXPECT_EQ(Audio->SlotLength(Case.Blocks), Case.LastBlock);

    // Every refill takes the next slot, wrapping from 10 to 1; the ring never holds more blocks
    // than it started with.
    std::vector<int> Refills;
    // The slot index before any refill; Watch records each later value it sees change.
    int LastRefill = Audio->RefillSlot();
    bool RingKept = true;
    // Runs on every poll of the waits below, so the ring bound is checked throughout playback.
    auto Watch = [&] {
        RingKept = RingKept && Audio->QueuedBlocks() <= Case.Blocks;
        if (Audio->RefillSlot() != LastRefill)
            Refills.push_back(LastRefill = Audio->RefillSlot());
    };
    // A region played to its end must reach the device byte for byte. Looping cases and the long
    // ten-buffer case never end on their own, so they are stopped once StopAfter bytes have
    // played.
    if (Case.StopAfter == 0) {
        ASSERT_TRUE(WaitUntil([&] { Watch(); return Done > 0; }, PlayTimeoutMs));
        EXPECT_EQ(Played(), Region(Case.Start, Case.Length));
    } else {
        ASSERT_TRUE(WaitUntil([&] { Watch(); return quint32(Played().size()) >= Case.StopAfter; }, PlayTimeoutMs));
        // No done event may have come yet: a loop never ends, and 96,000 bytes outlast the
        // 28,000-byte stop point.
        EXPECT_EQ(Done, 0);
        // Stopping returns every queued block at once; the done event then follows asynchronously,
        // hence the next wait.
        Audio->StopPlayback();
        EXPECT_FALSE(Audio->Playing);
        EXPECT_TRUE(NoSlotQueued()) << "the reset returns every block";
        ASSERT_TRUE(WaitUntil([&] { return Done > 0; }, PlayTimeoutMs)) << "the returned blocks drain";
        const QByteArray Got = Played();
        // Whatever was played before the stop must tile the region from its start. For a region
        // that does not loop, Got is shorter than the region, so Cyclic reduces to a plain prefix.
        EXPECT_EQ(Got, Cyclic(Region(Case.Start, Case.Length), Got.size()));
    }
    EXPECT_EQ(Done, 1);
    EXPECT_FALSE(Audio->Playing);
    EXPECT_EQ(Audio->QueuedBlocks(), 0);
    EXPECT_TRUE(RingKept);
    EXPECT_GE(int(Refills.size()), Case.MinRefills);
    for (std::size_t K = 0; K < Refills.size(); ++K)
        EXPECT_EQ(Refills[K], (Case.Buffers + int(K)) % TWaveDevice::SlotCount + 1) << "refill " << K;
}

// LongerThanTheRing queues 2,000 to 18,000 and needs one refill for the last 4,000 bytes.
// ShortLoop tiles its 2,402 bytes inside full 8,000-byte blocks. LongLoop's refill carries its
// last 2,000 bytes and then restarts at 0.
INSTANTIATE_TEST_SUITE_P(
    Regions, WaveAudioPlayModes,
    ::testing::Values(TPlayCase{"ShorterThanOneBlock", 6, 100, 3000, false, 1, 3000, 0, 0},
                      TPlayCase{"MultipleOfTheBlockEndsWithAnEmptyBlock", 6, 0, 16000, false, 3, 0, 0, 0},
                      TPlayCase{"AsLongAsTheRing", 2, 0, 16000, false, 2, 8000, 0, 0},
                      TPlayCase{"LongerThanTheRingRefills", 2, 2000, 20000, false, 2, 8000, 1, 0},
                      TPlayCase{"ShortLoopRepeatsInsideTheBlocks", 2, 500, 2402, true, 2, 8000, 1, 20000},
                      TPlayCase{"LongLoopRestartsAfterItsEnd", 2, 0, 18000, true, 2, 8000, 2, 30000},
                      TPlayCase{"TenBuffersNeverRefillAQueuedSlot", 10, 0, 96000, false, 10, 8000, 2, 28000}),
    [](const ::testing::TestParamInfo<TPlayCase>& Info) { return std::string(Info.param.Name); });

TEST_F(WaveAudioTest, RefillsAreSilenceWhileBusy)
{
    Audio->Buffers = 2;
    ASSERT_EQ(Audio->OpenOutput(), plat::MMSYSERR_NOERROR);
    Audio->Busy = true;  // the first blocks are still read from the store
    // 24,000 bytes from offset 4,000. The two initial blocks hold real sound, but the third block,
    // a refill made while Busy, must be 8,000 zero bytes.
    Audio->PlayRegion(4000, 3 * BL, false);
    ASSERT_TRUE(WaitUntil([&] { return Done > 0; }, PlayTimeoutMs));
    EXPECT_EQ(Played(), Region(4000, 2 * BL) + QByteArray(BL, '\0'));
}

TEST_F(WaveAudioTest, RefillBuffersRereadsTheQueuedBlocks)
{
    Audio->Buffers = 2;
    ASSERT_EQ(Audio->OpenOutput(), plat::MMSYSERR_NOERROR);
    Audio->PlayRegion(0, 2 * BL, false);
    ASSERT_TRUE(WaitUntil([&] { return Played().size() > 0; }, PlayTimeoutMs));
    // An edit of the whole region while it plays: what is still to play is heard edited.
    const QByteArray Edited = SampleStaircase(2 * BL, 40000);
    Store->Seek(0, plat::soFromBeginning);
    Store->WriteBuffer(Edited.constData(), Edited.size());
    // Bytes the device pulls while RefillBuffers runs (between Before and After) may be old or
    // new, so they are left unchecked.
    const qsizetype Before = Played().size();
    Audio->RefillBuffers();
    // Played() holds every byte pulled so far: what was pulled before the refill is the old sound,
    // everything pulled after it the edited one.
    const qsizetype After = Played().size();
    ASSERT_TRUE(WaitUntil([&] { return Done > 0; }, PlayTimeoutMs));
    const QByteArray Got = Played();
    ASSERT_EQ(Got.size(), 2 * BL);
    EXPECT_EQ(Got.left(Before), Content.left(Before));
    EXPECT_EQ(Got.mid(After), Edited.mid(After));
}

// ---- stop, pending play, closed output --------------------------------------------------------------

TEST_F(WaveAudioTest, StopDrainsThenTheDoneEventStartsThePendingPlay)
{
    Audio->Buffers = 2;
    ASSERT_EQ(Audio->OpenOutput(), plat::MMSYSERR_NOERROR);
    Audio->PlayRegion(0, 3 * BL, false);
    // Waits until 2,000 bytes, a quarter second, have played, so the stop falls inside the first
    // block.
    ASSERT_TRUE(WaitUntil([&] { return Played().size() >= 2000; }, PlayTimeoutMs));

    const QByteArray Next = Region(40000, 3000);
    QByteArray AtFirstDone;
    // The handler starts the next region from within the first done event; a second done event
    // must then follow once that region has played.
    Audio->OnWaveoutput = [&](QObject*) {
        if (++Done == 1) {
            AtFirstDone = Played();
            Audio->PlayRegion(40000, 3000, false);
        }
    };
    Audio->StopPlayback();
    EXPECT_FALSE(Audio->Playing);
    EXPECT_TRUE(NoSlotQueued());
    ASSERT_TRUE(WaitUntil([&] { return Done == 2; }, PlayTimeoutMs));
    EXPECT_EQ(AtFirstDone, Region(0, AtFirstDone.size()));
    // After the stop, nothing from the stopped blocks may be heard: the device plays exactly what
    // it had, then the new 3,000 bytes.
    EXPECT_EQ(Played(), AtFirstDone + Next);
}

TEST_F(WaveAudioTest, APlayRightAfterAStopIgnoresTheStoppedBlocks)
{
    Audio->Buffers = 2;
    ASSERT_EQ(Audio->OpenOutput(), plat::MMSYSERR_NOERROR);
    Audio->PlayRegion(0, 3 * BL, false);
    ASSERT_TRUE(WaitUntil([&] { return Played().size() >= 2000; }, PlayTimeoutMs));

    const QByteArray Next = Region(40000, 3000);
    QByteArray AtDone;
    Audio->OnWaveoutput = [&](QObject*) {
        ++Done;
        AtDone = Played();
    };
    Audio->StopPlayback();
    // Called before the stop's done event has arrived. Only one done event may come, and it must
    // come after the new region.
    Audio->PlayRegion(40000, 3000, false);
    ASSERT_TRUE(WaitUntil([&] { return Done > 0; }, PlayTimeoutMs));
    EXPECT_TRUE(AtDone.endsWith(Next)) << "the done event came before the new region had played";
    // Gives a stray second done event time to arrive before the count is checked.
    PumpFor(300);
    EXPECT_EQ(Done, 1);
}

TEST_F(WaveAudioTest, PlayingWithTheOutputClosedQueuesNothingAndIsNotPlaying)
{
    // OpenOutput was never called.
    Audio->PlayRegion(0, BL, false);
    EXPECT_FALSE(Audio->Playing);
    EXPECT_EQ(Audio->QueuedBlocks(), 0);
    EXPECT_EQ(Audio->GetPlayPosition(), 0u);
}

TEST_F(WaveAudioTest, AnUnplayableRateShowsTheRateBoxAndLeavesTheOutputClosed)
{
    ScriptedMessages Boxes;
    // ScriptedMessages answers the box with OK and records what was shown.
    Boxes.Expect(QStringLiteral("Soundcard cannot cope with playback rate of sample;\r\n"
                                "Try selecting the Microsoft Sound Mapper device in options."),
                 plat::mtError, plat::mbOK, plat::mrOk);
    // 2,000 Hz is a rate the null device refuses with WAVERR_BADFORMAT.
    Audio->Rate = 2000;
    EXPECT_EQ(Audio->OpenOutput(), plat::WAVERR_BADFORMAT);
    ASSERT_EQ(Boxes.Shown().size(), 1);
    EXPECT_EQ(Boxes.Shown().front().Caption, QStringLiteral("Error Opening Wave Output Device:#32"));
    EXPECT_FALSE(Audio->OutputOpen);
}

// ---- monitor channel and device choice --------------------------------------------------------------

TEST_F(WaveAudioTest, MonitorChannelSetsTheVolumeOfOneSideOrBoth)
{
    ASSERT_EQ(Audio->OpenOutput(), plat::MMSYSERR_NOERROR);
    struct TStep {
        quint8 Mode;
        quint32 Volume;
    };
    // 1 and 2 follow the slice points' channel numbers: 1 right, 2 left.
    const TStep Steps[] = {{1, 0xFFFF0000u}, {2, 0x0000FFFFu}, {9, 0x0000FFFFu}, {3, 0xFFFFFFFFu}, {1, 0xFFFF0000u}, {4, 0xFFFFFFFFu}};
    for (const TStep& Step : Steps) {
        Audio->SetMonitorChannel(Step.Mode);
        EXPECT_EQ(plat::NullWaveDevice::Volume(), Step.Volume) << "mode " << int(Step.Mode);
    }
}

TEST_F(WaveAudioTest, DevicesAreChosenByNumberOrByProductName)
{
    Audio->SetDeviceID(0);
    EXPECT_EQ(Audio->ProductName(), QStringLiteral("Null output"));
    // "Sound Mapper" selects WAVE_MAPPER rather than a numbered device.
    Audio->SetProductName(QStringLiteral("Sound Mapper"));
    EXPECT_EQ(Audio->DeviceID(), plat::WAVE_MAPPER);
    Audio->SetProductName(QStringLiteral("Null output"));
    EXPECT_EQ(Audio->DeviceID(), 0);
    // An unknown name, or one of an input device, leaves the output at device 0.
    Audio->SetProductName(QStringLiteral("No such device"));
    EXPECT_EQ(Audio->DeviceID(), 0);
    EXPECT_EQ(Audio->ProductName(), QStringLiteral("Null output"));
    Audio->SetProductName(QStringLiteral("Null input"));
    EXPECT_EQ(Audio->DeviceID(), 0);

    // An output device's name does not match any input, so the input falls to the mapper.
    Audio->SetInputProductName(QStringLiteral("Null output"));
    EXPECT_EQ(Audio->InputDeviceID(), plat::WAVE_MAPPER);
    Audio->SetInputProductName(QStringLiteral("Null input"));
    EXPECT_EQ(Audio->InputDeviceID(), 0);
    Audio->SetInputDeviceID(plat::WAVE_MAPPER);
    EXPECT_EQ(Audio->InputProductName(), QStringLiteral("Sound Mapper"));
}

// ---- files ------------------------------------------------------------------------------------------

struct TFileCase {
    const char* Name;
    const char* Suffix;
    int Bits;
    int Channels;
    // Frames per channel. Aiff16LongerThanTheRing has 20,000 bytes against two 8,000-byte blocks,
    // so it needs refills.
    int Frames;
};

void PrintTo(const TFileCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class WaveAudioFiles : public WaveAudioTest, public ::testing::WithParamInterface<TFileCase> {};

// sox writes the file from raw signed samples; the device must receive them little-endian, and 8-bit
// samples unsigned, whatever the container stored.
TEST_P(WaveAudioFiles, PlayFileGivesTheDeviceTheSamplesInItsOwnLayout)
{
    const TFileCase& Case = GetParam();
    // Wav16Stereo: 1,500 × 2 × 16 / 8 = 6,000 bytes.
    const int Bytes = Case.Frames * Case.Channels * Case.Bits / 8;
    QByteArray Raw;
    if (Case.Bits == 16) {
        Raw = SamplesToBytes(NoiseSamples(Bytes / 2, 7));
    } else {
        Raw = QByteArray(Bytes, '\0');
        for (int K = 0; K < Bytes; ++K)
            Raw[K] = char(K * 37 + 3);
    }
    const QString RawPath = TestDir() + QStringLiteral("/sound.raw");
    const QString FilePath = TestDir() + QStringLiteral("/sound") + QLatin1String(Case.Suffix);
    ASSERT_TRUE(WriteFileBytes(RawPath, Raw));
    // sox reads the raw bytes as little-endian signed samples at 4,000 Hz and writes the container
    // that the suffix selects.
    ASSERT_TRUE(RunSox({QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("4000"),
                        QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-b"),
                        QString::number(Case.Bits), QStringLiteral("-c"), QString::number(Case.Channels),
                        QStringLiteral("-L"), RawPath, FilePath}));
    QByteArray Expected = Raw;
    if (Case.Bits == 8)
        for (char& Byte : Expected)
            Byte = char(quint8(Byte) ^ 0x80);

    Audio->Buffers = 2;
    // PlayFile returns false on success and true on refusal. It opens the output itself and takes
    // Channels and Bits from the file.
    ASSERT_FALSE(Audio->PlayFile(FilePath));
    EXPECT_TRUE(Audio->Playing);
    EXPECT_EQ(Audio->Channels, Case.Channels);
    EXPECT_EQ(Audio->Bits, Case.Bits);
    ASSERT_TRUE(WaitUntil([&] { return Done > 0; }, PlayTimeoutMs));
    EXPECT_EQ(Played(), Expected);
    Audio->StopPlayback();
    // Stopping a file's playback also closes the output that PlayFile opened.
    EXPECT_FALSE(Audio->OutputOpen);
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveAudioFiles,
                         ::testing::Values(TFileCase{"Wav16Stereo", ".wav", 16, 2, 1500},
                                           TFileCase{"Aiff16LongerThanTheRing", ".aiff", 16, 1, 10000},
                                           TFileCase{"Aiff8", ".aif", 8, 1, 3000},
                                           TFileCase{"Wav8", ".wav", 8, 1, 3000}),
                         [](const ::testing::TestParamInfo<TFileCase>& Info) { return std::string(Info.param.Name); });

TEST_F(WaveAudioTest, AnUnreadableFileIsRefusedWithoutABox)
{
    const QString Path = TestDir() + QStringLiteral("/broken.wav");
    // A 12-byte RIFF header with no chunks after it.
    ASSERT_TRUE(WriteFileBytes(Path, QByteArray("RIFF\x04\0\0\0WAVE", 12)));
    EXPECT_TRUE(Audio->PlayFile(Path));
    EXPECT_TRUE(Audio->PlayFile(TestDir() + QStringLiteral("/missing.aiff")));
    EXPECT_FALSE(Audio->Playing);
    EXPECT_FALSE(Audio->OutputOpen);
}

// ---- recording --------------------------------------------------------------------------------------

enum class TStopKind {
    LetTheBuffersCloseTheInput,  // as the recording dialog does
    CloseAtOnce                  // as the transport's Stop does
};

struct TRecordCase {
    const char* Name;
    quint32 Rate;
    quint8 Channels;
    int FullBuffersFirst;  // wait for this many full buffers, else stop after 300 ms
    TStopKind Stop;
};

void PrintTo(const TRecordCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class WaveAudioRecording : public WaveAudioTest, public ::testing::WithParamInterface<TRecordCase> {};

TEST_P(WaveAudioRecording, EverythingRecordedUpToTheStopIsInTheStore)
{
    const TRecordCase& Case = GetParam();
    // 200,000 samples from 11 upward, more than any case records before it stops.
    const QByteArray Sound = SampleStaircase(400000, 11);
    plat::NullWaveDevice::SetInputSound(Sound);
    // The store is emptied and rewound, so recorded bytes start at offset 0 and its size equals
    // RecordedBytes.
    Store->SetSize(0);
    Store->Seek(0, plat::soFromBeginning);
    Audio->RecordBufferCount = 4;
    Audio->RecordChannels = Case.Channels;
    Audio->RecordRate = Case.Rate;
    Audio->OpenInput();
    ASSERT_TRUE(Audio->InputOpen);
    Audio->StartRecording();
    ASSERT_TRUE(Audio->Recording);
    // Every buffer is in the device while recording, so a busy main thread loses nothing until the
    // whole ring is full.
    EXPECT_EQ(Audio->QueuedRecordBuffers(), 4);
    const quint32 BufferLength = TWaveDevice::RecordBufferBytes;  // a multiple of 2 and of 4
    if (Case.FullBuffersFirst > 0) {
        // 192 kHz stereo is 768,000 bytes a second, so three full buffers arrive quickly.
        ASSERT_TRUE(WaitUntil([&] { return Audio->RecordedBytes >= Case.FullBuffersFirst * qint32(BufferLength); },
                              PlayTimeoutMs));
    } else {
        PumpFor(300);
    }
    EXPECT_EQ(Audio->QueuedRecordBuffers(), 4) << "each buffer written goes straight back";
    const qint32 BeforeStop = Audio->RecordedBytes;

    // With LetTheBuffersCloseTheInput, the input closes only once the returned buffers have been
    // handled; CloseAtOnce closes it straight away.
    Audio->StopRecording();
    if (Case.Stop == TStopKind::CloseAtOnce)
        Audio->CloseInput();
    ASSERT_TRUE(WaitUntil([&] { return !Audio->InputOpen; }, PlayTimeoutMs));
    EXPECT_FALSE(Audio->Recording);
    EXPECT_EQ(Audio->LastRecordedBytes, Audio->RecordedBytes);
    if (Case.FullBuffersFirst == 0) {
        EXPECT_GT(Audio->RecordedBytes, 0) << "the partly filled buffer was dropped";
    }
    EXPECT_GE(Audio->RecordedBytes, BeforeStop);
    // Only whole frames are kept: 2 bytes for mono, 4 for stereo.
    EXPECT_EQ(Audio->RecordedBytes % (2 * Case.Channels), 0);
    ASSERT_EQ(Store->GetSize(), Audio->RecordedBytes);
    QByteArray Kept(Audio->RecordedBytes, '\0');
    Store->Seek(0, plat::soFromBeginning);
    Store->ReadBuffer(Kept.data(), Kept.size());
    // The store must hold a gap-free prefix of the input, in order.
    EXPECT_EQ(Kept, Sound.left(Kept.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, WaveAudioRecording,
    ::testing::Values(TRecordCase{"PartBufferThenReturnedBuffersClose", 4000, 1, 0, TStopKind::LetTheBuffersCloseTheInput},
                      TRecordCase{"PartBufferThenCloseAtOnce", 4000, 1, 0, TStopKind::CloseAtOnce},
                      TRecordCase{"SeveralBuffersThenTheRest", 192000, 2, 3, TStopKind::LetTheBuffersCloseTheInput}),
    [](const ::testing::TestParamInfo<TRecordCase>& Info) { return std::string(Info.param.Name); });

// ---- a real audio server ----------------------------------------------------------------------------

// Runs as a child process (the wave layer picks its back end once per process): PortAudio over the
// JACK server named in JACK_DEFAULT_SERVER.
TEST(WaveAudioServerChild, DISABLED_PlaysARegionThroughTheServer)
{
    // Runs only inside the child process. The DISABLED_ prefix keeps it out of ordinary runs, and
    // the parent selects it by name.
    if (qEnvironmentVariable("OSTREL_AUDIO_SERVER_CHILD") != QStringLiteral("1"))
        GTEST_SKIP() << "run only as the child of WaveAudioServer.ARegionPlaysThroughJack";
    // Unset, so the wave layer chooses its real back end instead of the null device.
    qunsetenv("QUORVEL_WAVEDEV");

    const int Device = JackWaveOutputDevice();
    ASSERT_GE(Device, 0) << "PortAudio does not list the JACK server's device";

    // 44,100 × 2 × 5 / 2 = 220,500 samples (441,000 bytes). With 176,400-byte blocks and 2
    // buffers, playback needs refills.
    const QByteArray Sound = SamplesToBytes(NoiseSamples(44100 * 2 * 5 / 2, 3));  // 2.5 s of stereo
    TFileAndMemoryStream Store(true, 0, QString());
    Store.WriteBuffer(Sound.constData(), qint32(Sound.size()));
    TWaveDevice Audio;
    Audio.Store = &Store;
    Audio.Channels = 2;
    Audio.Rate = 44100;
    Audio.Bits = 16;
    Audio.Seconds = 1;
    Audio.Buffers = 2;
    Audio.SetProductName(QStringLiteral("system"));
    // Selecting by the product name "system" must land on the device index that PortAudio reports
    // for JACK.
    ASSERT_EQ(Audio.DeviceID(), Device);
    int Done = 0;
    Audio.OnWaveoutput = [&](QObject*) { ++Done; };
    ASSERT_EQ(Audio.OpenOutput(), plat::MMSYSERR_NOERROR);
    Audio.PlayRegion(0, qint32(Sound.size()), false);
    ASSERT_TRUE(Audio.Playing);
    ASSERT_TRUE(WaitUntil([&] { return Done > 0; }, 30000));
    EXPECT_EQ(Done, 1);
    EXPECT_EQ(Audio.QueuedBlocks(), 0);
    // The play position counts bytes, so after the last block it equals the whole region.
    EXPECT_EQ(Audio.GetPlayPosition(), quint32(Sound.size())) << "every block was played to its end";
    EXPECT_EQ(Audio.CloseOutput(), plat::MMSYSERR_NOERROR);
}

TEST(WaveAudioServer, ARegionPlaysThroughJack)
{
    // Starts this binary as a child with OSTREL_AUDIO_SERVER_CHILD set, filtered to the disabled
    // test above.
    RunChildOnJackServer(QStringLiteral("wave"), "OSTREL_AUDIO_SERVER_CHILD",
                         QStringLiteral("WaveAudioServerChild.DISABLED_PlaysARegionThroughTheServer"));
}

}  // namespace
