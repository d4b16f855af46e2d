/*
 * Checks the sound writer against exact bytes and against outside readers. Parameterised cases
 * build a store from Sound, set output bits, channels and smoothing through the fixture's shared
 * globals, call WriteSplit, and then check three things: the file against a hex header and the
 * Narrowed data, against what sox reports, and against what the document's own reader loads back.
 * Further tests cover the smoothed lengths written into headers, a store backed by a file rather
 * than memory, and failed writes that must keep the old file and leave WriteFailed to be cleared
 * by the next successful save. A last test checks that 8-bit files made by sox save back
 * unchanged.
 */
#include "engine/WaveWriter.h"

#include "engine/WavParser.h"
#include "engine/WaveSmoother.h"
#include "tests/engine/LoadSaveFixtures.h"
#include "tests/engine/SoundFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// The store's first samples show the 8-bit conversion.
std::vector<qint16> Sound(int Samples)
{
    // NoiseSamples fills the vector, and then the fixed head overwrites its first seven values, so
    // Samples must be at least seven.
    std::vector<qint16> Values = NoiseSamples(Samples, 11);
    // The head holds zero, the smallest steps either side of zero, and both 16-bit extremes, whose
    // narrowed values sit at or near the clamp limits.
    const qint16 Head[] = {0, -1, -256, 32767, -32768, 255, -255};
    std::copy(std::begin(Head), std::end(Head), Values.begin());
    return Values;
}

// The 8-bit value the writer stores for a 16-bit sample: the inverse of the reader's widening.
int Narrowed(qint16 Sample)
{
    // Scales by 128/32767 and rounds to the nearest integer. For example, 32767 gives 128, which
    // the clamp cuts to 127; -32768 gives about -128.004, rounded to -128; -256 gives -1; -1
    // rounds to 0; and 255 rounds to 1. WAV then adds 128 for unsigned storage, while AIFF keeps
    // the signed byte.
    return std::clamp(int(std::lround(Sample * 128.0 / 32767.0)), -128, 127);
}

class WaveWriterTest : public SoundDocumentTest {};

// ---- headers and data, byte for byte ----------------------------------------------------------------

struct HeaderCase {
    const char* Name;
    int Bits;
    int Channels;
    int Frames;
    const char* Header;  // hex
    const char* FirstBytes;  // hex: the 8-bit data of the samples 0, -1, -256, 32767, -32768
};

// Each HeaderCase runs as its own test on the WaveWriterTest fixture, and GetParam returns that
// case.
class WriterHeaderTest : public WaveWriterTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(WriterHeaderTest, WritesTheExactLayout)
{
    const HeaderCase& Case = GetParam();
    // The store holds one interleaved sample per channel per frame, so a stereo case of 1000
    // frames holds 2000 samples.
    const std::vector<qint16> Samples = Sound(Case.Frames * Case.Channels);
    LoadSamples(Samples, Case.Channels, 22050);
    Window->OutputBits = quint8(Case.Bits);

    // Saves the whole store from byte 0. The length counts the store's 16-bit samples at two bytes
    // each, whatever the output bits. Channel selection is 3 for stereo and 1 for mono, the
    // pairing the read-back cases use for two-channel and one-channel files.
    WriteSplit(TestPath(Case.Name), 0, Case.Frames * Case.Channels * 2, Case.Channels == 2 ? 3 : 1, 0);

    ASSERT_FALSE(WriteFailed);
    const QByteArray File = ReadFileBytes(TestPath(Case.Name));
    const QByteArray Header = QByteArray::fromHex(Case.Header);
    // The header must match byte for byte, and everything after it is sound data.
    ASSERT_EQ(File.left(Header.size()), Header);
    const QByteArray Data = File.mid(Header.size());
    const bool IsAiff = Header.startsWith("FORM");
    const int DataBytes = Case.Frames * Case.Channels * Case.Bits / 8;
    // Chunk data is padded to an even length. Odd8m has 999 one-byte samples, so it has 999 data
    // bytes plus one zero pad byte, which the next check looks for.
    ASSERT_EQ(Data.size(), DataBytes + (DataBytes & 1));
    if (DataBytes & 1) {
        EXPECT_EQ(Data.back(), '\0');
    }
    if (Case.Bits == 16) {
        // 16-bit data must equal the raw samples in the file's byte order, which IsAiff selects.
        EXPECT_EQ(Data.left(DataBytes), SamplesToBytes(Samples, IsAiff));
    } else {
        const QByteArray First = QByteArray::fromHex(Case.FirstBytes);
        for (int i = 0; i < First.size(); ++i)
            EXPECT_EQ(quint8(Data[i]), quint8(First[i])) << "sample " << i;
        // Every sample, not just the head, must be its narrowed value, offset by 128 only for WAV.
        for (size_t i = 0; i < Samples.size(); ++i)
            ASSERT_EQ(quint8(Data[int(i)]), quint8(Narrowed(Samples[i]) + (IsAiff ? 0 : 128))) << "sample " << i;
    }
}

// 8-bit WAV is unsigned (+128); 8-bit AIFF is two's complement, as the AIFF standard and sox have it.
INSTANTIATE_TEST_SUITE_P(Layouts, WriterHeaderTest, ::testing::Values(
    HeaderCase{"h16s.wav", 16, 2, 1000, "52494646c40f000057415645666d7420100000000100020022560000885801000400100064617461a00f0000", ""},
    HeaderCase{"h16m.wav", 16, 1, 1000, "52494646f407000057415645666d742010000000010001002256000044ac00000200100064617461d0070000", ""},
    HeaderCase{"h8s.wav", 8, 2, 1000, "52494646f407000057415645666d742010000000010002002256000044ac00000200080064617461d0070000", "80807fff00"},
    HeaderCase{"h8m.aif.wav", 8, 1, 1000, "524946460c04000057415645666d7420100000000100010022560000225600000100080064617461e8030000", "80807fff00"},
    HeaderCase{"h16s.aif", 16, 2, 1000, "464f524d00000fce41494646434f4d4d000000120002000003e80010400dac4400000000000053534e4400000fa80000000000000000", ""},
    HeaderCase{"h8s.AIF", 8, 2, 1000, "464f524d000007fe41494646434f4d4d000000120002000003e80008400dac4400000000000053534e44000007d80000000000000000", "0000ff7f80"},
    HeaderCase{"h16m.aiff", 16, 1, 1000, "464f524d000007fe41494646434f4d4d000000120001000003e80010400dac4400000000000053534e44000007d80000000000000000", ""},
    HeaderCase{"odd8m.wav", 8, 1, 999, "524946460c04000057415645666d7420100000000100010022560000225600000100080064617461e7030000", "80807fff00"},
    HeaderCase{"odd8m.aif", 8, 1, 999, "464f524d0000041641494646434f4d4d000000120001000003e70008400dac4400000000000053534e44000003ef0000000000000000", "0000ff7f80"}));

// ---- sox reads what we write ------------------------------------------------------------------------

struct ReadBackCase {
    const char* Name;
    int Bits;
    int DocChannels;
    bool Linked;
    int ChannelSel;
    int Start;      // bytes
    int Length;     // bytes, as the save threads pass it
    quint8 Smoothing;
    int FileChannels;
};

class WriterReadBackTest : public WaveWriterTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(WriterReadBackTest, SoxAndOurReaderGetTheSamples)
{
    const ReadBackCase& Case = GetParam();
    // 60000 samples at 32000 Hz. With two channels that is 30000 frames or 120000 bytes, which the
    // s16 case saves in full.
    LoadSamples(Sound(60000), Case.DocChannels, 32000);
    LinkedChannels = Case.Linked;
    Window->OutputBits = quint8(Case.Bits);
    EndPointSmoothing = Case.Smoothing;

    // What the segment reader delivers for this range, as an independent reader must see it.
    TWaveSmoother Reader;
    Reader.Source = SampleStore;
    Reader.StartPos = quint32(Case.Start);
    // A mono file made from a stereo store takes every second sample, hence stride 2.
    const bool OneOfStereo = Case.FileChannels == 1 && Case.DocChannels == 2;
    Reader.Channels = quint8(Case.FileChannels);
    Reader.Stride = OneOfStereo ? 2 : 1;
    // For one channel of stereo, the byte length is cut down to whole 4-byte frames (50000 stays
    // 50000). Otherwise it is split across the file's channels, so 120000 bytes over 2 channels
    // gives 60000.
    Reader.SegmentLength = quint32(OneOfStereo ? Case.Length & ~3 : Case.Length / Case.FileChannels);
    Reader.SmoothingOn = Case.Smoothing != 0;
    Reader.SmoothPercent = Case.Smoothing;
    Reader.BeginSegment();
    QByteArray Delivered;
    // Blocks are appended until the smoother's announced output length is reached. The assertion
    // on a positive count keeps the loop from spinning on an empty block.
    while (quint32(Delivered.size()) < Reader.GetOutputLength()) {
        const quint32 Count = Reader.ReadBlock();
        ASSERT_GT(Count, 0u);
        Delivered.append(Reader.Output(), int(Count));
    }
    std::vector<qint16> Expected = BytesToSamples(Delivered);
    // For 8-bit files each reference sample goes through SavedAsEightBits, matching what sox
    // decodes from the narrowed file.
    if (Case.Bits == 8) {
        for (qint16& Sample : Expected)
            Sample = SavedAsEightBits(Sample);
    }

    const QString Path = TestPath(Case.Name);
    WriteSplit(Path, Case.Start, Case.Length, Case.ChannelSel, 0);
    ASSERT_FALSE(WriteFailed);

    // sox reports the file's channels, rate and bits per sample, then decodes its samples for the
    // comparison.
    EXPECT_EQ(SoxInfo(Path, "-c"), Case.FileChannels);
    EXPECT_EQ(SoxInfo(Path, "-r"), 32000);
    EXPECT_EQ(SoxInfo(Path, "-b"), Case.Bits);
    EXPECT_EQ(SoxSamples(Path), Expected);

    ReadWaveFile(Path);
    EXPECT_EQ(ChannelCount, Case.FileChannels);
    // The loaded store holds two bytes per sample for 8-bit files too. Its length is therefore
    // checked in every case, but its contents only for 16-bit saves.
    ASSERT_EQ(size_t(SampleDataLength), 2 * Expected.size());
    if (Case.Bits == 16) {
        EXPECT_EQ(StoreSamples(0, SampleDataLength), Expected);
    }
}

// Starts and lengths are in store bytes. The m16 and m8 cases start at 200 and 2 with lengths
// 100002 and 99998, which are not multiples of four. The smooth cases use 10, 30 and 60 percent
// end-point smoothing.
INSTANTIATE_TEST_SUITE_P(Saves, WriterReadBackTest, ::testing::Values(
    ReadBackCase{"s16.wav", 16, 2, true, 3, 0, 120000, 0, 2},
    ReadBackCase{"m16.aif", 16, 1, false, 1, 200, 100002, 0, 1},
    ReadBackCase{"m8.wav", 8, 1, false, 1, 2, 99998, 0, 1},
    ReadBackCase{"s8.aiff", 8, 2, true, 3, 4000, 80000, 0, 2},
    // One channel of a stereo sound with separate channels: the right channel from frame 10.
    ReadBackCase{"right.wav", 16, 2, false, 1, 42, 50000, 0, 1},
    // Both channels of a stereo sound with separate channels (the loop-region save).
    ReadBackCase{"region.aif", 16, 2, false, 3, 400, 60000, 0, 2},
    ReadBackCase{"smooth.wav", 16, 1, false, 1, 0, 10000, 10, 1},
    ReadBackCase{"smooth.aif", 16, 2, true, 3, 8000, 40000, 30, 2},
    ReadBackCase{"smooth8.aif", 8, 2, false, 1, 2, 30000, 60, 1}));

TEST_F(WaveWriterTest, SmoothedSegmentHeadersCountTheWholeOutput)
{
    // 10000 mono samples make 20000 bytes, of which only the first 10000 bytes are saved.
    LoadSamples(Sound(10000), 1);
    EndPointSmoothing = 10;
    // Ten percent smoothing lengthens a 10000-byte segment by 1000 bytes.
    EXPECT_EQ(SmoothedSegmentLength(10000), 11000u);
    WriteSplit(TestPath("s.wav"), 0, 10000, 1, 0);
    WriteSplit(TestPath("s.aif"), 0, 10000, 1, 0);
    ASSERT_FALSE(WriteFailed);
    const QByteArray Wave = ReadFileBytes(TestPath("s.wav"));
    const QByteArray Aiff = ReadFileBytes(TestPath("s.aif"));
    // A 44-byte WAV header precedes the 11000 smoothed data bytes. The RIFF size is the file minus
    // its first 8 bytes: 11044 - 8 = 11036.
    EXPECT_EQ(Wave.size(), 44 + 11000);
    EXPECT_EQ(Wave.mid(4, 4), QByteArray::fromHex("1c2b0000"));   // 11,036
    EXPECT_EQ(Wave.mid(40, 4), QByteArray::fromHex("f82a0000"));  // 11,000
    // The AIFF header is 54 bytes. The FORM size is 11054 - 8 = 11046, the frame count is 11000 /
    // 2 bytes = 5500 mono frames, and the SSND size is 11000 plus its 8 offset and block-size
    // bytes = 11008.
    EXPECT_EQ(Aiff.size(), 54 + 11000);
    EXPECT_EQ(Aiff.mid(4, 4), QByteArray::fromHex("00002b26"));   // 11,046
    EXPECT_EQ(Aiff.mid(22, 4), QByteArray::fromHex("0000157c"));  // 5,500 frames
    EXPECT_EQ(Aiff.mid(42, 4), QByteArray::fromHex("00002b00"));  // 11,008

    EndPointSmoothing = 0;
    // With smoothing off, the length passes through unchanged.
    EXPECT_EQ(SmoothedSegmentLength(10000), 10000u);
}

// ---- a file-backed store -----------------------------------------------------------------------------

struct FileStoreCase {
    const char* Name;
    int Channels;
    int ChannelSel;
    int Bits;
    qint32 Start;
    qint32 Length;
};

class FileStoreSaveTest : public WaveWriterTest, public ::testing::WithParamInterface<FileStoreCase> {};

// Saving from a store in a file (which the kernel may copy straight into the new file) writes the same
// bytes as saving the same sound from a store in memory (or fails as that does), and loading the file back into a file-backed
// store gives the samples that were saved.
TEST_P(FileStoreSaveTest, WritesWhatAMemoryStoreWrites)
{
    const FileStoreCase& Case = GetParam();
    // 300000 samples make 600000 bytes, so the past-the-end case, starting at 599000 and asking
    // for 4000 bytes, runs 3000 bytes beyond the data.
    const std::vector<qint16> Samples = Sound(300000);
    LoadSamples(Samples, Case.Channels);
    Window->OutputBits = quint8(Case.Bits);
    const QString FromMemory = TestPath(QStringLiteral("memory-%1").arg(QLatin1String(Case.Name)));
    // The memory-store save is the reference, so its failure flag is kept for the file-store save
    // to match.
    WriteSplit(FromMemory, Case.Start, Case.Length, Case.ChannelSel, 0);
    const bool MemoryFailed = WriteFailed;

    // A new stream backed by CVT1.tmp in the test folder receives the same samples as
    // little-endian bytes.
    auto InFile = std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, TestPath("CVT1.tmp"));
    const QByteArray Bytes = SamplesToBytes(Samples);
    InFile->WriteBuffer(Bytes.constData(), Bytes.size());
    // Points the global store at the file-backed stream. InFile owns it, so the global is set back
    // to the fixture's store on both return paths before InFile is destroyed.
    SampleStore = InFile.get();
    const QString FromFile = TestPath(QStringLiteral("file-%1").arg(QLatin1String(Case.Name)));
    WriteSplit(FromFile, Case.Start, Case.Length, Case.ChannelSel, 0);
    EXPECT_EQ(WriteFailed, MemoryFailed);
    // Both saves must produce the same bytes, and when the memory save failed, the file save must
    // have left no file either.
    EXPECT_EQ(ReadFileBytes(FromFile), ReadFileBytes(FromMemory));
    if (MemoryFailed) {
        EXPECT_FALSE(QFile::exists(FromFile));
        SampleStore = Store.get();
        return;
    }

    // Loads the saved file into the file-backed store, which is then read back from its start.
    ReadWaveFile(FromFile);
    const QByteArray Saved = ReadFileBytes(FromMemory);
    QByteArray Loaded(SampleDataLength, '\0');
    InFile->SetPosition(0);
    InFile->ReadBuffer(Loaded.data(), SampleDataLength);
    // Only 16-bit WAV keeps the data as the store does, little-endian after a 44-byte header. So
    // only there can the loaded bytes be compared directly with the saved file.
    if (Case.Bits == 16 && !QString::fromLatin1(Case.Name).endsWith(QLatin1String(".aif"))) {
        EXPECT_EQ(Loaded, Saved.mid(44));
    }
    SampleStore = Store.get();
}

INSTANTIATE_TEST_SUITE_P(
    Saves, FileStoreSaveTest,
    ::testing::Values(FileStoreCase{"stereo.wav", 2, 3, 16, 0, 600000},
                      FileStoreCase{"stereo-part.wav", 2, 3, 16, 4004, 300000},
                      FileStoreCase{"mono-part.wav", 1, 1, 16, 2, 200002},
                      FileStoreCase{"left.wav", 2, 1, 16, 8, 100000},
                      FileStoreCase{"stereo8.wav", 2, 3, 8, 0, 40000},
                      FileStoreCase{"stereo.aif", 2, 3, 16, 0, 40000},
                      FileStoreCase{"past-the-end.wav", 2, 3, 16, 599000, 4000}),
    [](const auto& Info) {
        QString Name = QString::fromLatin1(Info.param.Name);
        // Test names may hold only letters, digits and underscores, so dots and hyphens become
        // underscores; for example, stereo-part.wav becomes stereo_part_wav.
        return Name.replace(QLatin1Char('.'), QLatin1Char('_')).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
    });

// ---- failures ---------------------------------------------------------------------------------------

TEST_F(WaveWriterTest, FailedWriteSetsTheFlagAndKeepsTheOldFile)
{
    // 2000 mono samples make 4000 bytes, so the first save writes exactly the store.
    LoadSamples(Sound(2000), 1);
    const QString Path = TestPath("keep.wav");
    WriteSplit(Path, 0, 4000, 1, 0);
    ASSERT_FALSE(WriteFailed);
    const QByteArray Before = ReadFileBytes(Path);

    // The range runs past the end of the store: the read fails halfway through the data.
    WriteSplit(Path, 0, 40000, 1, 0);
    EXPECT_TRUE(WriteFailed);
    // The failed save leaves keep.wav as it was, with no temporary or partial file left beside it.
    EXPECT_EQ(ReadFileBytes(Path), Before);
    EXPECT_EQ(QDir(TestDir()).entryList(QDir::Files), QStringList{"keep.wav"});

    // A path in a folder that does not exist makes the AIFF route fail when the file is created.
    WriteSplit(TestPath("missing/x.aif"), 0, 4000, 1, 0);
    EXPECT_TRUE(WriteFailed);

    // Either route clears the flag of an earlier failure.
    WriteSplit(TestPath("ok.aif"), 0, 4000, 1, 0);
    EXPECT_FALSE(WriteFailed);
    // Setting the flag by hand shows that the WAV route actively clears it, rather than finding it
    // already clear.
    WriteFailed = true;
    WriteSplit(TestPath("ok.wav"), 0, 4000, 1, 0);
    EXPECT_FALSE(WriteFailed);
}

// ---- 8-bit files survive a load and a save -----------------------------------------------------------

class EightBitRoundTripTest : public WaveWriterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EightBitRoundTripTest, AFileSoxWroteIsSavedBackByteForByte)
{
    const QString Raw = TestPath("source.raw");
    // 30001 stereo frames of 16-bit noise, 60002 samples, are written as a raw little-endian file.
    ASSERT_TRUE(WriteFileBytes(Raw, SamplesToBytes(NoiseSamples(2 * 30001, 5))));
    const QString Source = TestPath(QStringLiteral("source.") + QLatin1String(GetParam()));
    // sox converts the raw file, with -D so no dither is added, to an 8-bit file in the format the
    // parameter names.
    ASSERT_TRUE(RunSox({"-D", "-t", "raw", "-r", "22050", "-e", "signed-integer", "-b", "16", "-c", "2", "-L", Raw,
                        "-b", "8", Source}));
    ReadWaveFile(Source);
    // Loading an 8-bit file sets the output bits to 8, so the save writes 8 bits as well.
    ASSERT_EQ(Window->OutputBits, 8);

    const QString Saved = TestPath(QStringLiteral("saved.") + QLatin1String(GetParam()));
    // Saves the whole loaded store, both channels, back into the same format.
    WriteSplit(Saved, 0, qint32(SampleDataLength), 3, 0);
    ASSERT_FALSE(WriteFailed);

    // sox puts a comment chunk into its AIFF header; the sound data that ends both files must agree.
    const QByteArray Written = ReadFileBytes(Saved);
    const QByteArray Original = ReadFileBytes(Source);
    // 30001 frames × 2 channels × 1 byte = 60002 data bytes, an even count, so no pad byte follows
    // the data.
    const qsizetype DataBytes = 2 * 30001;
    ASSERT_GE(Written.size(), DataBytes);
    if (QLatin1String(GetParam()) == QLatin1String("wav"))
        EXPECT_TRUE(Written == Original);
    else
        EXPECT_TRUE(Written.right(DataBytes) == Original.right(DataBytes));
}

INSTANTIATE_TEST_SUITE_P(Formats, EightBitRoundTripTest, ::testing::Values("wav", "aif"));

}  // namespace
