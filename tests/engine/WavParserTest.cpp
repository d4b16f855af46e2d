/*
 * Tests the WAV and AIFF reader on files built either by sox or byte by byte with small chunk
 * helpers. Each file is loaded into the document fixture, and the test checks the rate, channels,
 * bit depth, length and the 16-bit samples in the store. 8-bit input is expected to be widened to
 * 16 bits by the rounding in Widened. Refused files must throw EWavParserError and leave the
 * document loaded before them unchanged. Other cases cover truncated data, AIFF sound-data
 * offsets, odd-length chunks before the data, a cancel during the copy, and FIFOs that must be
 * refused without blocking.
 */
#include "engine/WavParser.h"

#include "tests/engine/LoadSaveFixtures.h"
#include "tests/engine/SoundFixtures.h"
#include "tests/support/TestSupport.h"

#include <QtEndian>

#include <QFile>

#include <cfenv>
#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>

namespace {

// Encodes a 16-bit value in two bytes in the requested order: the WAV helpers pass little-endian,
// the AIFF helpers big-endian.
QByteArray U16(quint16 Value, bool BigEndian)
{
    QByteArray Bytes(2, '\0');
    // qToBigEndian and qToLittleEndian write straight into the buffer, so it is sized to two bytes
    // first.
    BigEndian ? qToBigEndian(Value, Bytes.data()) : qToLittleEndian(Value, Bytes.data());
    return Bytes;
}

QByteArray U32(quint32 Value, bool BigEndian)
{
    QByteArray Bytes(4, '\0');
    BigEndian ? qToBigEndian(Value, Bytes.data()) : qToLittleEndian(Value, Bytes.data());
    return Bytes;
}

// A chunk with its header and, after odd data, the pad byte.
QByteArray Chunk(const char* Id, const QByteArray& Data, bool BigEndian)
{
    // The size field counts only the data, not the 8-byte header or the pad byte; for example,
    // data "abc" gives a size of 3 and 12 bytes in all once the pad is added.
    QByteArray Bytes = QByteArray(Id, 4) + U32(quint32(Data.size()), BigEndian) + Data;
    if (Data.size() & 1)
        Bytes.append('\0');
    return Bytes;
}

QByteArray Riff(const QByteArray& Body, const char* Form = "WAVE")
{
    // The RIFF size covers the form type and the body, hence 4 + Body.size(), and it is always
    // little-endian.
    return "RIFF" + U32(quint32(4 + Body.size()), false) + QByteArray(Form, 4) + Body;
}

QByteArray Fmt(quint16 Tag, quint16 Channels, quint32 Rate, quint16 Bits)
{
    // Block align is bytes per frame, so 2 channels of 16 bits give 4, and the byte-rate field
    // Rate * Align is then 176400 at 44100 Hz.
    const quint16 Align = quint16(Channels * Bits / 8);
    return Chunk("fmt ", U16(Tag, false) + U16(Channels, false) + U32(Rate, false) + U32(Rate * Align, false)
                     + U16(Align, false) + U16(Bits, false),
                 false);
}

QByteArray Aiff(const QByteArray& Body)
{
    // Unlike RIFF, the FORM size is big-endian; it likewise counts the 4-byte form type plus the
    // body.
    return "FORM" + U32(quint32(4 + Body.size()), true) + "AIFF" + Body;
}

// Rates as 80-bit extended floats, big-endian.
const QByteArray Rate44100 = QByteArray::fromHex("400eac44000000000000");
const QByteArray Rate8000 = QByteArray::fromHex("400bfa00000000000000");
const QByteArray RateZero(10, '\0');
const QByteArray RateInfinite = QByteArray::fromHex("7fff8000000000000000");

// The frame count is passed separately from the SSND data, so a test can make COMM and the sound
// data disagree.
QByteArray Comm(quint16 Channels, quint32 Frames, quint16 Bits, const QByteArray& Rate)
{
    return Chunk("COMM", U16(Channels, true) + U32(Frames, true) + U16(Bits, true) + Rate, true);
}

QByteArray Ssnd(const QByteArray& Samples, quint32 Offset = 0)
{
    // The offset and block-size fields come before the samples, then Offset filler bytes; with an
    // offset of 484 the samples begin 8 + 484 bytes into the chunk body, and the reader must skip
    // that far.
    return Chunk("SSND", U32(Offset, true) + U32(0, true) + QByteArray(int(Offset), 'x') + Samples, true);
}

// The widening of an 8-bit value v (-128..127, i.e. the unsigned byte - 128): v / 128 x 32767 to the
// nearest integer, halves to even.
qint16 Widened(int Value)
{
    // nearbyint follows the current rounding mode, so it is set to nearest first. 64 gives
    // 16383.5, which rounds to even (16384); 127 gives 32511.0078, so 32511; -128 gives exactly
    // -32767.
    std::fesetround(FE_TONEAREST);
    return qint16(std::nearbyint(Value / 128.0 * 32767));
}

// Puts a chunk of odd length just before the data chunk of a WAV or AIFF file and fixes the form size.
void InsertChunkBeforeData(const QString& Path, bool IsAiff)
{
    QByteArray File = ReadFileBytes(Path);
    // The first match anywhere in the file is taken; it must lie past the 12-byte form header.
    const int DataAt = File.indexOf(IsAiff ? "SSND" : "data");
    ASSERT_GT(DataAt, 11);
    // "odd" is 3 bytes long, so Chunk adds a pad byte, and the reader has to step over it to land
    // on the data chunk.
    const QByteArray Extra = Chunk(IsAiff ? "ANNO" : "junk", "odd", IsAiff);
    File.insert(DataAt, Extra);
    // The form size excludes the 8-byte id and size field, and it is rewritten because the
    // insertion made the file longer.
    const QByteArray FormSize = U32(quint32(File.size() - 8), IsAiff);
    File.replace(4, 4, FormSize);
    ASSERT_TRUE(WriteFileBytes(Path, File));
}

class WavParserTest : public SoundDocumentTest {};

// ---- files written by sox -------------------------------------------------------------------------

struct SoxCase {
    const char* Name;
    int Bits;
    int Channels;
    int Rate;
    bool ExtraChunk;
};

class SoxFileTest : public WavParserTest, public ::testing::WithParamInterface<SoxCase> {};

TEST_P(SoxFileTest, LoadsTheSamplesSoxReads)
{
    const SoxCase& Case = GetParam();
    const int Frames = 40001;  // several copy, swap and widening pieces, and an odd frame count
    const QString Raw = TestPath("in.raw");
    const QString Path = TestPath(Case.Name);
    // Any name that does not end in .wav, in any letter case, is read as AIFF, so ".aif", ".aiff"
    // and "Sound.WAV" take different routes.
    const bool IsAiff = !Path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
    ASSERT_TRUE(WriteFileBytes(Raw, SamplesToBytes(NoiseSamples(Frames * Case.Channels, Case.Rate))));
    // sox converts the 16-bit little-endian raw noise to the target format and depth; -D turns off
    // dithering, so the 8-bit output is deterministic.
    ASSERT_TRUE(RunSox({"-D", "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-r", QString::number(Case.Rate),
                        "-c", QString::number(Case.Channels), Raw, "-t", IsAiff ? "aiff" : "wav", "-b",
                        QString::number(Case.Bits), Path}));
    if (Case.ExtraChunk)
        InsertChunkBeforeData(Path, IsAiff);
    // The expectation is what sox itself decodes from the finished file, including any extra
    // chunk.
    std::vector<qint16> Expected = SoxSamples(Path);
    ASSERT_EQ(Expected.size(), size_t(Frames * Case.Channels));
    // For 8-bit files the top byte of each sox sample holds the 8-bit value, so shifting by 8
    // recovers -128..127 before widening.
    if (Case.Bits == 8) {
        for (qint16& Sample : Expected)
            Sample = Widened(Sample >> 8);
    }

    ReadWaveFile(Path);

    EXPECT_EQ(SampleRate, quint32(Case.Rate));
    EXPECT_EQ(ChannelCount, Case.Channels);
    // The document always holds 16-bit samples; DocumentBits and OutputBits keep the file's own
    // depth.
    EXPECT_EQ(BitsPerSample, 16);
    EXPECT_EQ(Window->DocumentBits, Case.Bits);
    EXPECT_EQ(Window->OutputBits, Case.Bits);
    EXPECT_EQ(BytesPerSecond, quint32(Case.Rate * Case.Channels * 2));
    ASSERT_EQ(SampleDataLength, Frames * Case.Channels * 2);
    EXPECT_EQ(StoreSamples(0, SampleDataLength), Expected);
    if (Case.Bits == 16) {
        // For 16-bit files the store must be 80 bytes longer than the data, with those bytes all
        // zero.
        ASSERT_EQ(Store->GetSize(), SampleDataLength + 80);
        EXPECT_EQ(StoreSamples(SampleDataLength, 80), std::vector<qint16>(40, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SoxFileTest, ::testing::Values(
    SoxCase{"m16.wav", 16, 1, 8000, false},
    SoxCase{"s16.wav", 16, 2, 44100, true},
    SoxCase{"m8.wav", 8, 1, 11025, true},
    SoxCase{"s8.wav", 8, 2, 96000, false},
    SoxCase{"m16.aif", 16, 1, 22050, true},
    SoxCase{"s16.aif", 16, 2, 48000, false},
    SoxCase{"m8.aif", 8, 1, 32000, false},
    SoxCase{"s8.aif", 8, 2, 96000, true},
    SoxCase{"s16.aiff", 16, 2, 44100, false},
    SoxCase{"Sound.WAV", 16, 1, 16000, false}));

// ---- files built byte by byte -----------------------------------------------------------------------

TEST_F(WavParserTest, WidensEightBitWaveAndSignedEightBitAiff)
{
    const QByteArray Unsigned = QByteArray::fromHex("80ff00c04001");
    ASSERT_TRUE(WriteFileBytes(TestPath("u8.wav"), Riff(Fmt(1, 1, 8000, 8) + Chunk("data", Unsigned, false))));
    ReadWaveFile(TestPath("u8.wav"));
    EXPECT_EQ(SampleDataLength, 12);
    // Each expected value is Widened applied to the unsigned byte minus 128.
    EXPECT_EQ(StoreSamples(0, 12), (std::vector<qint16>{0, 32511, -32767, 16384, -16384, -32511}));

    // AIFF bytes are two's complement: the same values with the top bit flipped.
    const QByteArray Signed = QByteArray::fromHex("007f80c040");
    ASSERT_TRUE(WriteFileBytes(TestPath("s8.aif"), Aiff(Comm(1, 5, 8, Rate8000) + Ssnd(Signed))));
    ReadWaveFile(TestPath("s8.aif"));
    EXPECT_EQ(SampleDataLength, 10);
    EXPECT_EQ(SampleRate, 8000u);
    EXPECT_EQ(StoreSamples(0, 10), (std::vector<qint16>{0, 32511, -32767, -16384, 16384}));
}

TEST_F(WavParserTest, AiffSoundDataOffsetAndOddChunkBeforeIt)
{
    const std::vector<qint16> Samples = NoiseSamples(301, 7);
    // The 3-byte ANNO chunk gets a pad byte, and the SSND offset puts 484 filler bytes before the
    // samples, so the reader has to skip both.
    const QByteArray File = Aiff(Comm(1, 301, 16, Rate44100) + Chunk("ANNO", "abc", true)
                                 + Ssnd(SamplesToBytes(Samples, true), 484));
    // A name that does not end in ".wav" takes the AIFF route whatever else it holds.
    for (const char* Name : {"offset.aif", "offset.wav.bak"}) {
        SCOPED_TRACE(Name);
        ASSERT_TRUE(WriteFileBytes(TestPath(Name), File));
        ReadWaveFile(TestPath(Name));
        EXPECT_EQ(SampleRate, 44100u);
        ASSERT_EQ(SampleDataLength, 602);
        EXPECT_EQ(StoreSamples(0, 602), Samples);
    }
    // sox decoding the same bytes to the same samples confirms that the hand-built layout is a
    // valid AIFF file.
    EXPECT_EQ(SoxSamples(TestPath("offset.aif")), Samples);
}

TEST_F(WavParserTest, DataLengthIsCutToWholeFramesPresent)
{
    // The file was cut: its chunks claim 100,000 bytes of data, 4,003 follow the data chunk's header.
    const std::vector<qint16> Samples = NoiseSamples(2002, 3);
    // 4003 bytes are 1000 whole stereo 16-bit frames of 4 bytes plus 3 stray bytes, so the reader
    // keeps 4000.
    QByteArray Data = SamplesToBytes(Samples).left(4003);
    const QByteArray Format = Fmt(1, 2, 44100, 16);
    // Both the RIFF size and the data size claim 100000 bytes of data that the file does not have.
    const QByteArray File = "RIFF" + U32(quint32(4 + Format.size() + 8 + 100000), false) + "WAVE" + Format + "data"
        + U32(100000, false) + Data;
    ASSERT_TRUE(WriteFileBytes(TestPath("cut.wav"), File));
    ReadWaveFile(TestPath("cut.wav"));
    ASSERT_EQ(SampleDataLength, 4000);
    EXPECT_EQ(StoreSamples(0, 4000), std::vector<qint16>(Samples.begin(), Samples.begin() + 2000));
}

TEST_F(WavParserTest, CancelStopsAfterThePieceInProgress)
{
    const std::vector<qint16> Samples = NoiseSamples(100000, 5);
    const QByteArray File = Aiff(Comm(1, 100000, 16, Rate44100) + Ssnd(SamplesToBytes(Samples, true)));
    ASSERT_TRUE(WriteFileBytes(TestPath("long.aif"), File));
    // With cancel already requested before the read, only the first piece is copied.
    Window->CancelRequested = true;
    ReadWaveFile(TestPath("long.aif"));
    // The first 64 KB were copied and are left as the file holds them (not yet byte-swapped).
    EXPECT_EQ(BytesToSamples(SamplesToBytes(StoreSamples(0, 65536)), true),
              std::vector<qint16>(Samples.begin(), Samples.begin() + 32768));
    EXPECT_EQ(Store->GetSize(), 200016);
}

// A FIFO named like a sound file: the reader refuses it at once instead of waiting for a writer.
TEST_F(WavParserTest, AFifoIsRefusedWithoutBlocking)
{
    for (const char* Name : {"pipe.wav", "pipe.aif"}) {
        SCOPED_TRACE(Name);
        const QString Path = TestPath(Name);
        // Opening a FIFO for reading waits for a writer, so the read runs on another thread and is
        // given 10 seconds.
        ASSERT_EQ(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0);
        auto Read = std::async(std::launch::async, [&] {
            try {
                ReadSoundFormat(Path);
            } catch (const EWavParserError& Error) {
                return Error.Message();
            }
            return QString();
        });
        const bool Answered = Read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!Answered) {
            // Let the blocked open go on so that the test can end.
            const int Writer = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_NONBLOCK);
            if (Writer >= 0)
                ::close(Writer);
        }
        ASSERT_TRUE(Answered);
        EXPECT_EQ(Read.get(), QStringLiteral("Unsupported sound format"));
    }
}

// ---- refused files ---------------------------------------------------------------------------------

struct RefusedCase {
    const char* Name;
    QByteArray Bytes;
};

class RefusedFileTest : public WavParserTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFileTest, ThrowsTheReaderErrorAndLeavesTheDocument)
{
    const RefusedCase& Case = GetParam();
    ASSERT_TRUE(WriteFileBytes(TestPath(Case.Name), Case.Bytes));
    // A known document is loaded first, so any change made by a refused read shows up in the
    // checks below.
    LoadSamples({1, 2, 3, 4}, 2, 12345);
    Window->DocumentBits = 16;
    Window->OutputBits = 16;

    EXPECT_THROW(ReadWaveFile(TestPath(Case.Name)), EWavParserError);

    EXPECT_EQ(SampleRate, 12345u);
    EXPECT_EQ(ChannelCount, 2);
    EXPECT_EQ(BitsPerSample, 16);
    EXPECT_EQ(SampleDataLength, 8);
    EXPECT_EQ(Window->OutputBits, 16);
    ASSERT_EQ(Store->GetSize(), 8);
    EXPECT_EQ(StoreSamples(0, 8), (std::vector<qint16>{1, 2, 3, 4}));
}

// 400 bytes divide evenly into mono and stereo 16-bit frames, so this data chunk is never the
// reason for a refusal.
const QByteArray Data16 = Chunk("data", QByteArray(400, '\1'), false);
// The valid file is 444 bytes: a 12-byte RIFF header, a 24-byte fmt chunk and the 408-byte data
// chunk.
const QByteArray Good = Riff(Fmt(1, 2, 44100, 16) + Data16);

// Good.left(44) ends exactly after the data chunk's header (12 + 24 + 8), left(30) inside the fmt
// chunk and left(8) after the RIFF size; partframe holds 3 bytes, less than one 4-byte stereo
// frame.
INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest, ::testing::Values(
    RefusedCase{"empty.wav", QByteArray()},
    RefusedCase{"header.wav", Good.left(8)},
    RefusedCase{"fmtcut.wav", Good.left(30)},
    RefusedCase{"nodatabytes.wav", Good.left(44)},
    RefusedCase{"bits24.wav", Riff(Fmt(1, 2, 44100, 24) + Data16)},
    RefusedCase{"float.wav", Riff(Fmt(3, 1, 44100, 32) + Data16)},
    RefusedCase{"six.wav", Riff(Fmt(1, 6, 44100, 16) + Data16)},
    RefusedCase{"rate0.wav", Riff(Fmt(1, 1, 0, 16) + Data16)},
    RefusedCase{"nodata.wav", Riff(Fmt(1, 1, 44100, 16))},
    RefusedCase{"emptydata.wav", Riff(Fmt(1, 1, 44100, 16) + Chunk("data", QByteArray(), false))},
    RefusedCase{"partframe.wav", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", "abc", false))},
    RefusedCase{"avi.wav", Riff(Fmt(1, 1, 44100, 16) + Data16, "AVI ")},
    RefusedCase{"aiffinside.wav", Aiff(Comm(1, 200, 16, Rate44100) + Ssnd(QByteArray(400, '\1')))},
    RefusedCase{"waveinside.aif", Good},
    RefusedCase{"bits24.aif", Aiff(Comm(1, 100, 24, Rate44100) + Ssnd(QByteArray(300, '\1')))},
    RefusedCase{"rate0.aif", Aiff(Comm(1, 200, 16, RateZero) + Ssnd(QByteArray(400, '\1')))},
    RefusedCase{"rateinf.aif", Aiff(Comm(1, 200, 16, RateInfinite) + Ssnd(QByteArray(400, '\1')))},
    RefusedCase{"six.aif", Aiff(Comm(6, 200, 16, Rate44100) + Ssnd(QByteArray(2400, '\1')))},
    RefusedCase{"commcut.aif", Aiff(Comm(1, 200, 16, Rate44100)).left(30)},
    RefusedCase{"nossnd.aif", Aiff(Comm(1, 200, 16, Rate44100))},
    RefusedCase{"nocomm.aif", Aiff(Ssnd(QByteArray(400, '\1')))},
    RefusedCase{"offsetpast.aif", Aiff(Comm(1, 200, 16, Rate44100)
                                       + Chunk("SSND", U32(4000, true) + U32(0, true) + QByteArray(400, '\1'), true))},
    // A chunk size and an offset near 2^32: the start would wrap into the file's own header.
    RefusedCase{"offsetwraps.aif", Aiff(Comm(1, 200, 16, Rate44100) + QByteArray("SSND") + U32(0xFFFFFFFFu, true)
                                        + U32(0xFFFFFFF0u, true) + U32(0, true) + QByteArray(400, '\1'))}),
    [](const ::testing::TestParamInfo<RefusedCase>& Info) {
        // gtest allows only letters, digits and underscores in parameter names, so "bits24.wav"
        // becomes "bits24_wav".
        std::string Name = Info.param.Name;
        for (char& c : Name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return Name;
    });

}  // namespace
