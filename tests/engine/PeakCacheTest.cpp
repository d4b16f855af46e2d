#include "engine/PeakCache.h"

#include "engine/ProgressState.h"
#include "engine/StoreSplice.h"
#include "platform/threads/MainThread.h"
#include "tests/engine/SoundFixtures.h"
#include "tests/support/TestSupport.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>

namespace {

struct Peak {
    int Min;
    int Max;
    bool operator==(const Peak&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const Peak& Value)
{
    return Out << "[" << Value.Min << ", " << Value.Max << "]";
}

// The cache decoded: max = (entry - min) / 65,536, min the low 16 bits.
std::vector<Peak> CacheEntries()
{
    std::vector<Peak> Entries;
    if (!DocWindow->PeakCache)
        return Entries;
    const plat::TMemoryStream& Cache = *DocWindow->PeakCache;
    const qint32 Size = const_cast<plat::TMemoryStream&>(Cache).GetSize();
    for (qint32 i = 0; i + 4 <= Size; i += 4) {
        const quint32 Entry = qFromLittleEndian<quint32>(Cache.Memory() + i);
        const int Min = qint16(Entry & 0xFFFF);
        Entries.push_back({Min, int(qint32(Entry - quint32(Min))) / 65536});
    }
    return Entries;
}

// Minimum and maximum of each block of BlockBytes store bytes and each channel, straight from the samples.
std::vector<Peak> DirectPeaks(const std::vector<qint16>& Samples, int Channels, int BlockBytes)
{
    std::vector<Peak> Entries;
    const int BlockFrames = BlockBytes / (2 * Channels);
    const int Frames = int(Samples.size()) / Channels;
    for (int First = 0; First < Frames; First += BlockFrames) {
        const int Last = std::min(Frames, First + BlockFrames);
        for (int c = 0; c < Channels; ++c) {
            Peak Block{32767, -32768};
            for (int f = First; f < Last; ++f) {
                Block.Min = std::min<int>(Block.Min, Samples[f * Channels + c]);
                Block.Max = std::max<int>(Block.Max, Samples[f * Channels + c]);
            }
            Entries.push_back(Block);
        }
    }
    return Entries;
}

class PeakCacheTest : public SoundDocumentTest {};

struct SpikeCase {
    int Channels;
    int BlockBytes;
};

std::ostream& operator<<(std::ostream& Out, const SpikeCase& Case)
{
    return Out << Case.Channels << " channel(s), " << Case.BlockBytes << "-byte blocks";
}

class PeakCacheSpikeTest : public PeakCacheTest, public ::testing::WithParamInterface<SpikeCase> {};

// Quiet sound with single-sample spikes up and down at even and odd sample positions, over several
// 128 KB pieces: every spike shows in its own block's entry, and no entry is shifted.
TEST_P(PeakCacheSpikeTest, MatchesTheDirectComputation)
{
    const SpikeCase& Case = GetParam();
    std::vector<qint16> Samples = NoiseSamples(200000, 1);
    for (qint16& Sample : Samples)
        Sample = qint16(Sample / 100);
    for (int i = 1001; i < int(Samples.size()); i += 7919)
        Samples[i] = qint16(i % 2 ? 30000 + i % 1000 : -30000 - i % 1000);
    for (int i = 1000; i < int(Samples.size()); i += 10007)
        Samples[i] = qint16(i % 2 ? -32768 : 32767);
    LoadSamples(Samples, Case.Channels);
    Window->WaveCacheSize = Case.BlockBytes;

    RebuildPeakCache(10, 90);

    EXPECT_EQ(CacheEntries(), DirectPeaks(Samples, Case.Channels, Case.BlockBytes));
    EXPECT_EQ(ProcessProgress.Position(), 90);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PeakCacheSpikeTest, ::testing::Values(
    SpikeCase{1, 128}, SpikeCase{2, 128}, SpikeCase{1, 192}, SpikeCase{2, 192}, SpikeCase{2, 64}));

TEST_F(PeakCacheTest, SmallSounds)
{
    Window->WaveCacheSize = 128;
    RebuildPeakCache(0, 100);
    ASSERT_NE(DocWindow->PeakCache, nullptr);
    EXPECT_EQ(DocWindow->PeakCache->GetSize(), 0);

    LoadSamples({100, -50, 20, 30}, 1);
    SegmentListCount = 5;
    RebuildPeakCache(0, 100);
    ASSERT_EQ(DocWindow->PeakCache->GetSize(), 4);
    EXPECT_EQ(qFromLittleEndian<qint32>(DocWindow->PeakCache->Memory()), -50 + 65536 * 100);
    EXPECT_EQ(SegmentListCount, 0u);

    // Stereo with a silent right channel.
    LoadSamples({1000, 0, -3000, 0, 2000, 0, -7, 0}, 2);
    RebuildPeakCache(0, 100);
    EXPECT_EQ(CacheEntries(), (std::vector<Peak>{{-3000, 2000}, {0, 0}}));
}

// A memory store that notes which threads read it.
class TThreadWatchedStore : public TFileAndMemoryStream {
public:
    TThreadWatchedStore()
        : TFileAndMemoryStream(true, 0, QString())
    {
    }
    qint32 Read(void* Buffer, qint32 Count) override
    {
        (plat::IsMainThread() ? ReadOnMainThread : ReadOnWorker) = true;
        return TFileAndMemoryStream::Read(Buffer, Count);
    }
    std::atomic<bool> ReadOnMainThread{false};
    std::atomic<bool> ReadOnWorker{false};
};

TEST_F(PeakCacheTest, ScanThreadRebuildsOnItsWorker)
{
    auto* Watched = new TThreadWatchedStore;
    Store.reset(Watched);
    SampleStore = Watched;
    const std::vector<qint16> Samples = NoiseSamples(400000, 2);
    LoadSamples(Samples, 2);
    Window->WaveCacheSize = 256;

    std::atomic<bool> Done{false};
    auto* Scan = new TScanWaveThread;
    Scan->FreeOnTerminate = true;
    Scan->OnTerminate = [&Done](plat::TThread* Thread) {
        EXPECT_TRUE(plat::IsMainThread());
        EXPECT_TRUE(Thread->FatalException().isEmpty());
        Done = true;
    };
    Scan->Start();
    ASSERT_TRUE(WaitUntil([&Done] { return Done.load(); }, 30000));
    EXPECT_TRUE(Watched->ReadOnWorker);
    EXPECT_FALSE(Watched->ReadOnMainThread);
    EXPECT_EQ(CacheEntries(), DirectPeaks(Samples, 2, 256));
}

// ---- updating after an edit --------------------------------------------------------------------------

// A memory store that adds up the bytes read from it.
class TCountedStore : public TFileAndMemoryStream {
public:
    TCountedStore()
        : TFileAndMemoryStream(true, 0, QString())
    {
    }
    qint32 Read(void* Buffer, qint32 Count) override
    {
        const qint32 Done = TFileAndMemoryStream::Read(Buffer, Count);
        BytesRead += Done;
        return Done;
    }
    qint64 BytesRead = 0;
};

struct EditCase {
    const char* Name;
    int Channels;
    int BlockBytes;
    qint32 Start;      // bytes
    qint32 OldLength;  // bytes replaced
    qint32 NewLength;  // bytes in their place
    qint32 DropTail;   // bytes dropped from the store's end besides
};

std::ostream& operator<<(std::ostream& Out, const EditCase& Case)
{
    return Out << Case.Name;
}

class PeakCacheEditTest : public PeakCacheTest, public ::testing::WithParamInterface<EditCase> {};

// Each edit runs as the edit workers run it: the cache's edit made before the store changes, the bytes
// that follow moved by a splice that hands it their pieces, the new bytes written, then Finish. The cache
// is then byte for byte the cache a whole rebuild makes, and Finish reads little more than the edit's own
// bytes, whatever the distance the following bytes moved (by whole blocks or not, over several pieces).
TEST_P(PeakCacheEditTest, UpdateEqualsAWholeRebuild)
{
    const EditCase& Case = GetParam();
    auto* Counted = new TCountedStore;
    Store.reset(Counted);
    SampleStore = Counted;
    constexpr int Bytes = 1200000;
    std::vector<qint16> Samples = NoiseSamples(Bytes / 2, 5);
    LoadSamples(Samples, Case.Channels);
    Window->WaveCacheSize = Case.BlockBytes;
    RebuildPeakCache(0, 100);

    const std::vector<qint16> Inserted = NoiseSamples(Case.NewLength / 2, 9);
    Samples.erase(Samples.begin() + Case.Start / 2, Samples.begin() + (Case.Start + Case.OldLength) / 2);
    Samples.insert(Samples.begin() + Case.Start / 2, Inserted.begin(), Inserted.end());
    Samples.resize(Samples.size() - size_t(Case.DropTail / 2));

    TPeakCacheEdit Edit(Case.Start, Case.Start + Case.OldLength, Case.Start + Case.NewLength, Bytes - Case.DropTail);
    TStoreSplice(Store.get(), Case.Start, Case.OldLength, Case.NewLength, Bytes - Case.DropTail, nullptr, 0, 90, {},
                 [&Edit](qint32 Position, const char* Data, qint32 Count) { Edit.Written(Position, Data, Count); })
        .Run();
    const QByteArray New = SamplesToBytes(Inserted);
    Store->SetPosition(Case.Start);
    Store->WriteBuffer(New.constData(), New.size());
    ASSERT_TRUE(SamplesToBytes(Samples) == QByteArray(Store->MemoryStream()->Memory(), Store->GetSize()));

    Counted->BytesRead = 0;
    Edit.Finish(90, 100);
    EXPECT_EQ(ProcessProgress.Position(), 100);
    const std::vector<Peak> Updated = CacheEntries();
    const qint64 Read = Counted->BytesRead;
    RebuildPeakCache(0, 100);
    EXPECT_EQ(Updated, CacheEntries());
    EXPECT_EQ(Updated, DirectPeaks(Samples, Case.Channels, Case.BlockBytes));
    EXPECT_LE(Read, Case.NewLength + 3 * Case.BlockBytes) << "bytes read by the update";
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PeakCacheEditTest,
    ::testing::Values(EditCase{"InPlaceStereo", 2, 128, 1000, 40000, 40000, 0},
                      EditCase{"InPlaceMonoOddBlock", 1, 100, 998, 333334, 333334, 0},
                      EditCase{"InPlaceAtTheEnd", 2, 128, 1199000, 1000, 1000, 0},
                      EditCase{"CutWholeBlocks", 2, 128, 1280, 12800, 0, 0},
                      EditCase{"CutOneSecondStereo", 2, 128, 1004, 176400, 0, 0},
                      EditCase{"CutOddFramesStereo", 2, 128, 4, 4 * 12345, 0, 0},
                      EditCase{"CutOddSamplesMonoOddBlock", 1, 192, 6, 2 * 777, 0, 0},
                      EditCase{"CutOddFramesLongMoveDroppingTheTail", 2, 100, 40000, 4 * 3, 0, 60},
                      EditCase{"CutWholeBlocksDroppingTheTail", 2, 128, 1280, 12800, 0, 60},
                      EditCase{"CutTheHead", 1, 128, 0, 2 * 4321, 0, 0},
                      EditCase{"CutNearTheEndMovingLessThanABlock", 2, 128, 1199900, 40, 0, 0},
                      EditCase{"CutTheEnd", 1, 128, 1100002, 99998, 0, 0},
                      EditCase{"CutEverything", 2, 128, 0, 1200000, 0, 0},
                      EditCase{"PasteLongerWholeBlocks", 2, 128, 4096, 256, 256 + 25600, 0},
                      EditCase{"PasteLongerUnaligned", 1, 128, 4098, 200, 3002, 0},
                      EditCase{"PasteOneSecondStereo", 2, 128, 176400, 0, 176400, 0},
                      EditCase{"PasteOddFramesStereoSmallBlocks", 2, 8, 12, 4 * 5, 4 * 1001, 0},
                      EditCase{"PasteShorterWholeBlocks", 1, 64, 64, 6400, 640, 0},
                      EditCase{"PasteShorterOddSamples", 1, 128, 62, 6402, 2 * 333, 0},
                      EditCase{"PasteAtTheStartSmallBlocks", 2, 8, 0, 0, 4000, 0},
                      EditCase{"PasteAfterTheEnd", 2, 128, 1200000, 0, 3000, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Told of a change only after it (the in-place workers, or a change that moved the bytes without showing
// them), the update still ends with the cache of a whole rebuild: bytes that moved by whole blocks take
// their entries along, others are read again.
TEST_F(PeakCacheTest, UpdateAfterTheChange)
{
    const std::vector<qint16> Samples = NoiseSamples(300000, 3);
    for (const qint32 Cut : {12800, 4 * 3001}) {
        SCOPED_TRACE(Cut);
        LoadSamples(Samples, 2);
        RebuildPeakCache(0, 100);
        std::vector<qint16> Edited = Samples;
        Edited.erase(Edited.begin() + 500, Edited.begin() + 500 + Cut / 2);
        LoadSamples(Edited, 2);
        UpdatePeakCache(1000, 1000 + Cut, 1000, 90, 100);
        EXPECT_EQ(CacheEntries(), DirectPeaks(Edited, 2, 128));
    }
}

// A cache replaced behind the update's back, or built for another block size, is built whole again.
TEST_F(PeakCacheTest, UpdateRebuildsACacheItDidNotBuild)
{
    const std::vector<qint16> Samples = NoiseSamples(100000, 3);
    LoadSamples(Samples, 2);
    RebuildPeakCache(0, 100);
    delete Window->PeakCache;
    Window->PeakCache = new plat::TMemoryStream();
    UpdatePeakCache(0, 4, 4, 0, 100);
    EXPECT_EQ(CacheEntries(), DirectPeaks(Samples, 2, 128));

    Window->WaveCacheSize = 256;
    UpdatePeakCache(0, 4, 4, 0, 100);
    EXPECT_EQ(CacheEntries(), DirectPeaks(Samples, 2, 256));
}

}  // namespace
