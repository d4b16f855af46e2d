#include "engine/PeakCache.h"

#include "engine/ProgressState.h"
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

}  // namespace
