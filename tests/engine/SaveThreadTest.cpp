/*
 * Runs the save threads for a region, a segment, the segment under the mouse, numbered loop
 * pieces, a save and a save-as on small documents, then reads back the files each one writes. Most
 * documents are staircases whose samples encode their frame and channel, so a file's contents show
 * which range and channel it came from. Each file is checked twice: once by a reader that assumes
 * the writer's 44-byte WAV header, and once through sox. Parametrised cases give positions in
 * store bytes along with the files expected, and the tests check that the document's loop
 * locators, segment list and linked-channel flag survive. Other cases cover derived file names, a
 * failed whole-document save that must keep the old file, and a loop save that goes on past a
 * piece it cannot write.
 */
#include "engine/DocumentSaver.h"
#include "engine/ProgressState.h"
#include "engine/RegionSaver.h"
#include "engine/SaveAsSaver.h"
#include "engine/SegmentSaver.h"
#include "engine/SelectedSegmentSaver.h"
#include "engine/LoopPieceSaver.h"
#include "engine/WaveWriter.h"
#include "tests/engine/LoadSaveFixtures.h"
#include "tests/engine/SoundFixtures.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// ---- a staircase document: every sample tells its frame and channel ----------------------------------

constexpr int StairFrames = 1000;

// Left and mono samples equal the frame number (0 to 999), and right samples are 20000 + frame, so
// every value fits a qint16 and names its frame and channel.
qint16 Stair(int Frame, int Channel)
{
    return qint16(Channel == 0 ? Frame : 20000 + Frame);
}

// Frames are interleaved: in stereo, sample 2f is the left and 2f + 1 the right sample of frame f.
std::vector<qint16> StairSamples(int Channels)
{
    std::vector<qint16> Samples;
    for (int Frame = 0; Frame < StairFrames; ++Frame)
        for (int Channel = 0; Channel < Channels; ++Channel)
            Samples.push_back(Stair(Frame, Channel));
    return Samples;
}

struct TWavData {
    int Channels = 0;
    int Bits = 0;
    quint32 DataBytes = 0;
    std::vector<qint16> Samples;
};

// A 16-bit WAV file as the writer lays it out: the 44-byte header, then the data.
TWavData ReadWav(const QString& Path)
{
    const QByteArray File = ReadFileBytes(Path);
    TWavData Wav;
    // Only the fixed layout is accepted: "RIFF" at byte 0, "WAVE" at 8 and the "data" chunk at 36,
    // right after a 16-byte format chunk.
    if (File.size() < 44 || !File.startsWith("RIFF") || File.mid(8, 4) != "WAVE" || File.mid(36, 4) != "data") {
        ADD_FAILURE() << "not a WAV file: " << Path.toStdString();
        return Wav;
    }
    // In that layout the channel count sits at byte 22, the bits per sample at 34 and the data
    // length at 40, all little-endian.
    Wav.Channels = qFromLittleEndian<quint16>(File.constData() + 22);
    Wav.Bits = qFromLittleEndian<quint16>(File.constData() + 34);
    Wav.DataBytes = qFromLittleEndian<quint32>(File.constData() + 40);
    // Only the bytes the data chunk declares are read, so a header that states a wrong length
    // shows up as wrong samples.
    Wav.Samples = BytesToSamples(File.mid(44, int(Wav.DataBytes)));
    return Wav;
}

// The files of the test folder (not its config and tmp folders).
QStringList FilesInTestDir()
{
    // Folders are listed too, so a folder left in a file's way counts, and the listing is sorted
    // by name.
    QStringList Files = QDir(TestDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    Files.removeAll(QStringLiteral("config"));
    Files.removeAll(QStringLiteral("tmp"));
    return Files;
}

struct TBoundary {
    qint32 Position;
    quint8 Channel;  // 2 left, 1 right (and mono, and linked stereo)
};

// SegmentList with Boundaries, its start entry at 0 and its end entry at SampleDataLength.
void SetBoundaries(const std::vector<TBoundary>& Boundaries)
{
    // The whole list is cleared first, so entry 0 starts at position 0 and no entries are left
    // from an earlier case.
    SegmentList = {};
    quint32 Entry = 0;
    for (const TBoundary& Boundary : Boundaries) {
        // Boundaries fill entries 1 to n in the order given; callers pass them in rising position
        // order.
        ++Entry;
        SegmentList[Entry].Position = Boundary.Position;
        SegmentList[Entry].Channel = Boundary.Channel;
        SegmentList[Entry].Enabled = 1;
    }
    // The count leaves out the end entry. Three boundaries give entries 1 to 3, a count of 3, and
    // entry 4 at SampleDataLength.
    SegmentListCount = Entry;
    SegmentList[Entry + 1].Position = SampleDataLength;
    SegmentList[Entry + 1].Channel = 1;
}

class SaveThreadTest : public SoundDocumentTest {
protected:
    void TearDown() override
    {
        // WriteFailed is global, so a test that sets it would otherwise leak into the next one.
        WriteFailed = false;
        SoundDocumentTest::TearDown();
    }
};

// ---- region, segment, segment under the mouse and loop segments: ranges, channels and names ------------

enum TSaveKind { skRegion, skSegment, skSegmentUnderMouse, skLoop };

struct TExpectedFile {
    const char* Name;
    int Channels;
    int SourceChannel;  // mono files: 0 left (or mono), 1 right
    int FirstFrame;
    int Frames;
    // For the right channel's pieces, this index counts from 8192.
    int SizeIndex = -1;  // loop pieces: where SegmentSizes records the length
};

struct SaveCase {
    const char* Label;
    TSaveKind Kind;
    int Channels;
    bool Linked;
    std::vector<TBoundary> Boundaries = {};
    quint32 LoopStart = 0;
    quint32 LoopEnd = 0;
    qint32 SegmentStart = 0;
    qint32 SegmentEnd = 0;
    // With separate channels, this selects the left channel instead of the right.
    bool OneChannel = false;     // ttseg: the segment was picked in the left (upper) half
    std::optional<ttseg::TRange> Range = std::nullopt;  // ttseg: a range highlighted in the view
    quint8 SegmentChannel = 1;   // tsaveselseg
    int Column = 0;              // tsaveselseg, of a 1000-pixel view of the whole sound
    quint8 LastChannel = 1;      // TCutWave: channels 1 to this
    qint32 SelectedIndex = 0;    // tsaveselseg: the SelectedSegmentIndex it sets
    std::vector<TExpectedFile> Files = {};
};

// gtest prints the label only, which is also the parameter name given below.
void PrintTo(const SaveCase& Case, std::ostream* Out)
{
    *Out << Case.Label;
}

class SaveRangeTest : public SaveThreadTest, public ::testing::WithParamInterface<SaveCase> {};

// The switch has no return for skLoop, so loop cases fall through to the TCutWave after it.
std::unique_ptr<TSaveThread> MakeSaveThread(const SaveCase& Case)
{
    switch (Case.Kind) {
    case skRegion:
        return std::make_unique<ttsregion>();
    case skSegment: {
        auto Thread = std::make_unique<ttseg>();
        Thread->Range = Case.Range;
        return Thread;
    }
    case skSegmentUnderMouse: {
        auto Thread = std::make_unique<tsaveselseg>();
        // The thread finds the segment from a column of a 1000-pixel-wide view.
        Thread->SaveSegmentIndex = Case.Column;
        Thread->ViewWidth = 1000;
        return Thread;
    }
    case skLoop:
        break;
    }
    return std::make_unique<TCutWave>();
}

TEST_P(SaveRangeTest, WritesTheRangeChannelsAndNames)
{
    const SaveCase& Case = GetParam();
    LoadSamples(StairSamples(Case.Channels), Case.Channels, 22050);
    LinkedChannels = Case.Linked;
    // The saves need a loaded document, and the view below spans the whole sound so that columns
    // map onto bytes.
    FileLoaded = true;
    FirstChannel = 1;
    LastChannel = Case.LastChannel;
    LoopStart = Case.LoopStart;
    LoopEnd = Case.LoopEnd;
    SegmentStart = Case.SegmentStart;
    SegmentEnd = Case.SegmentEnd;
    SegmentOneChannel = Case.OneChannel;
    SegmentChannel = Case.SegmentChannel;
    ViewStart = 0;
    ViewLength = SampleDataLength;
    SetBoundaries(Case.Boundaries);
    // These copies let the loop cases check that saving leaves the segment list as it was.
    const TSlicePointArray ListBefore = SegmentList;
    const quint32 CountBefore = SegmentListCount;

    std::unique_ptr<TSaveThread> Thread = MakeSaveThread(Case);
    // Every kind writes to cut.wav, or to numbered names derived from it for loop pieces.
    Thread->FileName = TestPath(QStringLiteral("cut.wav"));
    Thread->SaveExtension = QStringLiteral(".wav");
    RunToEnd(*Thread);

    ASSERT_TRUE(Thread->FatalException().isEmpty()) << Thread->FatalException().toStdString();
    EXPECT_FALSE(Thread->SaveFailed());
    EXPECT_FALSE(WriteFailed);
    QStringList Names;
    for (const TExpectedFile& File : Case.Files)
        Names << QString::fromLatin1(File.Name);
    QStringList Sorted = Names;
    Sorted.sort();
    // The folder must hold exactly the expected files, so any extra or misnamed file fails.
    EXPECT_EQ(FilesInTestDir(), Sorted);
    QStringList Written;
    for (const QString& Name : Thread->WrittenNames())
        Written << QFileInfo(Name).fileName();
    // WrittenNames keeps the write order, which for separate channels is all the left pieces, then
    // all the right ones.
    EXPECT_EQ(Written, Names);

    for (const TExpectedFile& File : Case.Files) {
        SCOPED_TRACE(File.Name);
        std::vector<qint16> Expected;
        for (int Frame = File.FirstFrame; Frame < File.FirstFrame + File.Frames; ++Frame) {
            if (File.Channels == 2) {
                Expected.push_back(Stair(Frame, 0));
                Expected.push_back(Stair(Frame, 1));
            } else {
                // A mono file takes one channel's staircase, so a file cut from the wrong channel
                // shows values 20000 off.
                Expected.push_back(Stair(Frame, File.SourceChannel));
            }
        }
        const QString Path = TestPath(QString::fromLatin1(File.Name));
        const TWavData Wav = ReadWav(Path);
        EXPECT_EQ(Wav.Channels, File.Channels);
        EXPECT_EQ(Wav.Bits, 16);
        EXPECT_EQ(Wav.Samples, Expected);
        EXPECT_EQ(SoxSamples(Path), Expected);
        if (File.SizeIndex >= 0) {
            // SegmentSizes records bytes: frames × 2 × channels. For LoopMono's cut2.wav that is
            // 300 × 2 = 600.
            EXPECT_EQ(SegmentSizes[File.SizeIndex], File.Frames * 2 * File.Channels);
        }
    }

    if (Case.Kind == skLoop) {
        EXPECT_EQ(LoopStart, Case.LoopStart);
        EXPECT_EQ(LoopEnd, Case.LoopEnd);
        EXPECT_EQ(SegmentListCount, CountBefore);
        for (quint32 Entry = 1; Entry <= CountBefore; ++Entry) {
            EXPECT_EQ(SegmentList[Entry].Position, ListBefore[Entry].Position) << "entry " << Entry;
            EXPECT_EQ(SegmentList[Entry].Channel, ListBefore[Entry].Channel) << "entry " << Entry;
        }
        // With separate channels the count misses the right channel's last piece: the list's end entry
        // carries the left channel's byte.
        if (Case.LastChannel == 1) {
            EXPECT_EQ(ProcessProgress.PassCount.load(), quint32(Case.Files.size()));
        }
        // After the last piece, the pass index is one past the number of files.
        EXPECT_EQ(ProcessProgress.PassIndex.load(), Case.Files.size() + 1);
    }
    if (Case.Kind == skSegmentUnderMouse) {
        // The under-mouse save also makes the segment it saved both the selected and the current
        // segment.
        EXPECT_EQ(SelectedSegmentIndex, Case.SelectedIndex);
        EXPECT_EQ(CurrentSegmentIndex, Case.SelectedIndex);
    }
}

// Positions are store bytes: a frame is 2 bytes (mono) or 4 (stereo), a right-channel position lies 2
// bytes after its frame. Every document holds 1000 frames.
INSTANTIATE_TEST_SUITE_P(Saves, SaveRangeTest, ::testing::Values(
    // The region is taken down to multiples of 4 bytes, mono too.
    SaveCase{.Label = "RegionMono", .Kind = skRegion, .Channels = 1, .Linked = false,
             .LoopStart = 206, .LoopEnd = 1006, .Files = {{"cut.wav", 1, 0, 102, 400}}},
    SaveCase{.Label = "RegionLinked", .Kind = skRegion, .Channels = 2, .Linked = true,
             .LoopStart = 402, .LoopEnd = 2006, .Files = {{"cut.wav", 2, 0, 100, 401}}},
    SaveCase{.Label = "RegionSeparateChannelsIsStereo", .Kind = skRegion, .Channels = 2, .Linked = false,
             .LoopStart = 400, .LoopEnd = 2000, .Files = {{"cut.wav", 2, 0, 100, 400}}},

    SaveCase{.Label = "SegmentMono", .Kind = skSegment, .Channels = 1, .Linked = false,
             .SegmentStart = 200, .SegmentEnd = 1000, .Files = {{"cut.wav", 1, 0, 100, 400}}},
    SaveCase{.Label = "SegmentLinked", .Kind = skSegment, .Channels = 2, .Linked = true,
             .SegmentStart = 400, .SegmentEnd = 2000, .Files = {{"cut.wav", 2, 0, 100, 400}}},
    SaveCase{.Label = "SegmentLeftChannel", .Kind = skSegment, .Channels = 2, .Linked = false,
             .SegmentStart = 400, .SegmentEnd = 2000, .OneChannel = true, .Files = {{"cut.wav", 1, 0, 100, 400}}},
    SaveCase{.Label = "SegmentLeftChannelOfAnOddNumberOfSamples", .Kind = skSegment, .Channels = 2,
             .Linked = false, .SegmentStart = 400, .SegmentEnd = 2004, .OneChannel = true,
             .Files = {{"cut.wav", 1, 0, 100, 401}}},
    SaveCase{.Label = "SegmentRightChannel", .Kind = skSegment, .Channels = 2, .Linked = false,
             .SegmentStart = 402, .SegmentEnd = 2002, .OneChannel = false, .Files = {{"cut.wav", 1, 1, 100, 400}}},
    // A highlighted range wins over the picked segment; a stereo one is taken down to whole frames and
    // written with the channels it covers, linked or not.
    SaveCase{.Label = "RangeMono", .Kind = skSegment, .Channels = 1, .Linked = false, .SegmentStart = 0,
             .SegmentEnd = 100, .Range = ttseg::TRange{202, 1002, 3}, .Files = {{"cut.wav", 1, 0, 101, 400}}},
    SaveCase{.Label = "RangeLinkedRightChannel", .Kind = skSegment, .Channels = 2, .Linked = true,
             .Range = ttseg::TRange{402, 2006, 2}, .Files = {{"cut.wav", 1, 1, 100, 401}}},
    SaveCase{.Label = "RangeLinkedLeftChannel", .Kind = skSegment, .Channels = 2, .Linked = true,
             .Range = ttseg::TRange{400, 2000, 1}, .Files = {{"cut.wav", 1, 0, 100, 400}}},
    SaveCase{.Label = "RangeSeparateChannelsBoth", .Kind = skSegment, .Channels = 2, .Linked = false,
             .SegmentStart = 0, .SegmentEnd = 400, .OneChannel = true, .Range = ttseg::TRange{400, 2000, 3},
             .Files = {{"cut.wav", 2, 0, 100, 400}}},

    // Column c of the 1000-pixel view lies at byte c / 1000 x the sound's length.
    SaveCase{.Label = "UnderMouseMono", .Kind = skSegmentUnderMouse, .Channels = 1, .Linked = false,
             .Boundaries = {{400, 1}, {1000, 1}, {1600, 1}}, .SegmentChannel = 1, .Column = 600,
             .SelectedIndex = 3, .Files = {{"cut.wav", 1, 0, 500, 300}}},
    SaveCase{.Label = "UnderMouseLinked", .Kind = skSegmentUnderMouse, .Channels = 2, .Linked = true,
             .Boundaries = {{800, 1}, {2000, 1}, {3200, 1}}, .SegmentChannel = 1, .Column = 600,
             .SelectedIndex = 3, .Files = {{"cut.wav", 2, 0, 500, 300}}},
    SaveCase{.Label = "UnderMouseRightChannel", .Kind = skSegmentUnderMouse, .Channels = 2, .Linked = false,
             .Boundaries = {{800, 2}, {1202, 1}, {2400, 2}, {2802, 1}}, .SegmentChannel = 1, .Column = 500,
             .SelectedIndex = 3, .Files = {{"cut.wav", 1, 1, 300, 400}}},
    SaveCase{.Label = "UnderMouseLeftChannelLastSegment", .Kind = skSegmentUnderMouse, .Channels = 2,
             .Linked = false, .Boundaries = {{800, 2}, {1202, 1}, {2400, 2}, {2802, 1}}, .SegmentChannel = 2,
             .Column = 750, .SelectedIndex = 4, .Files = {{"cut.wav", 1, 0, 600, 400}}},

    // The last piece ends at the R locator: every sample of the loop lies in exactly one piece.
    SaveCase{.Label = "LoopMono", .Kind = skLoop, .Channels = 1, .Linked = false,
             .Boundaries = {{400, 1}, {1000, 1}, {1600, 1}}, .LoopStart = 200, .LoopEnd = 1800,
             .Files = {{"cut1.wav", 1, 0, 100, 100, 0}, {"cut2.wav", 1, 0, 200, 300, 1},
                       {"cut3.wav", 1, 0, 500, 300, 2}, {"cut4.wav", 1, 0, 800, 100, 3}}},
    SaveCase{.Label = "LoopLinkedAlignsToFrames", .Kind = skLoop, .Channels = 2, .Linked = true,
             .Boundaries = {{800, 1}, {2000, 1}, {3200, 1}}, .LoopStart = 402, .LoopEnd = 3602,
             .Files = {{"cut1.wav", 2, 0, 100, 100, 0}, {"cut2.wav", 2, 0, 200, 300, 1},
                       {"cut3.wav", 2, 0, 500, 300, 2}, {"cut4.wav", 2, 0, 800, 100, 3}}},
    SaveCase{.Label = "LoopSeparateChannels", .Kind = skLoop, .Channels = 2, .Linked = false,
             .Boundaries = {{800, 2}, {1202, 1}, {2400, 2}, {2802, 1}}, .LoopStart = 0, .LoopEnd = 3996,
             .LastChannel = 2,
             .Files = {{"cut1L.wav", 1, 0, 0, 200, 0}, {"cut2L.wav", 1, 0, 200, 400, 1},
                       {"cut3L.wav", 1, 0, 600, 399, 2}, {"cut1R.wav", 1, 1, 0, 300, 8192},
                       {"cut2R.wav", 1, 1, 300, 400, 8193}, {"cut3R.wav", 1, 1, 700, 299, 8194}}},
    SaveCase{.Label = "LoopWithoutBoundaryInside", .Kind = skLoop, .Channels = 1, .Linked = false,
             .Boundaries = {{1600, 1}}, .LoopStart = 200, .LoopEnd = 1000,
             .Files = {{"cut1.wav", 1, 0, 100, 400, 0}}},
    // The whole sound, segments of odd numbers of samples: the last frame and the last sample of each
    // channel's segments are written.
    SaveCase{.Label = "LoopWholeMonoSound", .Kind = skLoop, .Channels = 1, .Linked = false,
             .Boundaries = {{602, 1}}, .LoopStart = 0, .LoopEnd = 2000,
             .Files = {{"cut1.wav", 1, 0, 0, 301, 0}, {"cut2.wav", 1, 0, 301, 699, 1}}},
    SaveCase{.Label = "LoopSeparateChannelsOddSegments", .Kind = skLoop, .Channels = 2, .Linked = false,
             .Boundaries = {{804, 2}, {1206, 1}, {2404, 2}, {2806, 1}}, .LoopStart = 0, .LoopEnd = 4000,
             .LastChannel = 2,
             .Files = {{"cut1L.wav", 1, 0, 0, 201, 0}, {"cut2L.wav", 1, 0, 201, 400, 1},
                       {"cut3L.wav", 1, 0, 601, 399, 2}, {"cut1R.wav", 1, 1, 0, 301, 8192},
                       {"cut2R.wav", 1, 1, 301, 400, 8193}, {"cut3R.wav", 1, 1, 701, 299, 8194}}}),
    [](const ::testing::TestParamInfo<SaveCase>& Info) { return std::string(Info.param.Label); });

TEST_F(SaveThreadTest, LoopPiecesAreNumberedToTheDigitsOfTheListAndRecordSmoothedLengths)
{
    // 5500 mono samples are 11000 bytes. With boundaries every 1000 bytes from 1000 to 10000 there
    // are 11 pieces, so the numbers take two digits.
    LoadSamples(std::vector<qint16>(5500, 100), 1);
    std::vector<TBoundary> Boundaries;
    for (int Position = 1000; Position <= 10000; Position += 1000)
        Boundaries.push_back({Position, 1});
    SetBoundaries(Boundaries);
    FirstChannel = LastChannel = 1;
    LoopStart = 0;
    LoopEnd = quint32(SampleDataLength);
    // Smoothing 10 lengthens each piece's recorded size by the smoothed tail.
    EndPointSmoothing = 10;

    TCutWave Thread;
    // The name contains an inner dot, so the piece numbers must go only before the final
    // extension.
    Thread.FileName = TestPath(QStringLiteral("loop.take.wav"));
    Thread.SaveExtension = QStringLiteral(".wav");
    RunToEnd(Thread);

    QStringList Expected;
    for (int Number = 1; Number <= 11; ++Number)
        Expected << QStringLiteral("loop.take%1.wav").arg(Number, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(FilesInTestDir(), Expected);
    // Index 16384 of SegmentSizes holds the number of pieces written.
    EXPECT_EQ(SegmentSizes[16384], 11);
    // 1000 bytes with a 10 % smoothed tail: 1000 + 4 x (330 div 4) - 4 x (230 div 4).
    EXPECT_EQ(SegmentSizes[0], 1100);
    EXPECT_EQ(ReadWav(TestPath(QStringLiteral("loop.take01.wav"))).DataBytes, 1100u);
    // The last piece, from 10000 to 11000, is also 1000 bytes, so it gets the same smoothed
    // length.
    EXPECT_EQ(SegmentSizes[10], qint32(SmoothedSegmentLength(1000)));
}

// ---- derived names -----------------------------------------------------------------------------------

TEST(SaveNames, ReplaceOnlyTheExtensionOfTheLastPathComponent)
{
    // An extension is taken only from the last path component. A leading dot, as in ".hidden",
    // does not start one, and the case of the extension is kept.
    const struct {
        const char* Name;
        const char* Extension;
        const char* Without;
    } Cases[] = {
        {"/a/take1", "", "/a/take1"},
        {"/a/x.aiff", ".aiff", "/a/x"},
        {"/a/x.aif.wav", ".wav", "/a/x.aif"},
        {"/a.b/take", "", "/a.b/take"},
        {"/a/.hidden", "", "/a/.hidden"},
        {"loop.WAV", ".WAV", "loop"},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(ExtensionOf(QString::fromLatin1(Case.Name)), QString::fromLatin1(Case.Extension)) << Case.Name;
        EXPECT_EQ(WithoutExtension(QString::fromLatin1(Case.Name)), QString::fromLatin1(Case.Without)) << Case.Name;
    }
}

// ---- whole document ----------------------------------------------------------------------------------

enum TDocumentSave { dsSave, dsSaveAs };

struct DocumentCase {
    const char* Label;
    TDocumentSave Kind;
    const char* FileName;
    const char* SaveExtension;
    const char* Written;
    const char* Magic;  // "RIFF" or "FORM"
    int Bits;
    int Channels;
    bool Linked;
};

void PrintTo(const DocumentCase& Case, std::ostream* Out)
{
    *Out << Case.Label;
}

class DocumentSaveTest : public SaveThreadTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(DocumentSaveTest, WritesTheWholeDocumentInTheFormatOfItsName)
{
    const DocumentCase& Case = GetParam();
    // 3001 frames make an odd count of frames.
    const std::vector<qint16> Samples = NoiseSamples(3001 * Case.Channels, 5);
    LoadSamples(Samples, Case.Channels, 32000);
    LinkedChannels = Case.Linked;
    // OutputBits chooses 8- or 16-bit output.
    Window->OutputBits = quint8(Case.Bits);

    std::unique_ptr<TDocumentSaveThread> Thread;
    const QString Name = TestPath(QString::fromLatin1(Case.FileName));
    if (Case.Kind == dsSave)
        Thread = std::make_unique<tmainsave>(Name);
    else
        Thread = std::make_unique<tsaveas>(Name);
    Thread->SaveExtension = QString::fromLatin1(Case.SaveExtension);
    RunToEnd(*Thread);

    EXPECT_FALSE(Thread->SaveFailed());
    EXPECT_FALSE(WriteFailed);
    EXPECT_EQ(FilesInTestDir(), QStringList{QString::fromLatin1(Case.Written)});
    const QString Path = TestPath(QString::fromLatin1(Case.Written));
    EXPECT_EQ(ReadFileBytes(Path).left(4), QByteArray(Case.Magic));
    std::vector<qint16> Expected = Samples;
    // 8-bit files keep less detail, so the expected samples go through the same conversion the
    // save applies.
    if (Case.Bits == 8) {
        for (qint16& Sample : Expected)
            Sample = SavedAsEightBits(Sample);
    }
    // sox finds the type from the header, so a name without extension reads too.
    EXPECT_EQ(SoxSamples(Path), Expected);
    // sox reads the channel count, bits and rate back from the header.
    EXPECT_EQ(SoxInfo(Path, "-c"), Case.Channels);
    EXPECT_EQ(SoxInfo(Path, "-b"), Case.Bits);
    EXPECT_EQ(SoxInfo(Path, "-r"), 32000);
    // Both channels were written together; the document keeps its own channel handling.
    EXPECT_EQ(LinkedChannels, Case.Linked);
    // The thread records the linked-channel setting it saved with.
    EXPECT_EQ(Thread->SavedLinkedChannels, Case.Linked);
}

// A save-as with a new extension writes under that extension: take.wav with ".aif" becomes
// take.aif, as an AIFF file.
INSTANTIATE_TEST_SUITE_P(Formats, DocumentSaveTest, ::testing::Values(
    DocumentCase{"SaveWav16Mono", dsSave, "doc.wav", ".wav", "doc.wav", "RIFF", 16, 1, false},
    // Save ignores the extension the command passes: the document's own name decides.
    DocumentCase{"SaveAif16SeparateChannels", dsSave, "doc.aif", ".wav", "doc.aif", "FORM", 16, 2, false},
    DocumentCase{"SaveWav8Linked", dsSave, "doc.wav", ".wav", "doc.wav", "RIFF", 8, 2, true},
    DocumentCase{"SaveAif8Mono", dsSave, "doc.aif", ".wav", "doc.aif", "FORM", 8, 1, false},
    DocumentCase{"SaveAsAiff16Stereo", dsSaveAs, "new.aiff", ".aiff", "new.aiff", "FORM", 16, 2, true},
    DocumentCase{"SaveAsAif8Stereo", dsSaveAs, "new.aif", ".aif", "new.aif", "FORM", 8, 2, false},
    DocumentCase{"SaveAsWithoutExtension", dsSaveAs, "take1", "", "take1", "RIFF", 16, 1, false},
    DocumentCase{"SaveAsNewExtension", dsSaveAs, "take.wav", ".aif", "take.aif", "FORM", 16, 1, false}),
    [](const ::testing::TestParamInfo<DocumentCase>& Info) { return std::string(Info.param.Label); });

// ---- failed saves ------------------------------------------------------------------------------------

TEST_F(SaveThreadTest, FailedSaveKeepsTheDocumentFileAndReportsTheFailure)
{
    for (const bool ReadOnlyFolder : {true, false}) {
        SCOPED_TRACE(ReadOnlyFolder ? "read-only folder" : "disk full");
        const QString Folder = TestPath(ReadOnlyFolder ? QStringLiteral("ro") : QStringLiteral("full"));
        ASSERT_TRUE(QDir().mkpath(Folder));
        const QString Name = Folder + QStringLiteral("/doc.wav");
        // The old contents must be exactly these bytes after the save has failed.
        const QByteArray Original = "the document as it was saved last";
        ASSERT_TRUE(WriteFileBytes(Name, Original));
        LoadSamples(NoiseSamples(20000, 3), 2);

        tmainsave Thread(Name);
        if (ReadOnlyFolder) {
            // The folder is made read-and-enter only. If the process can still write there, the
            // row is skipped.
            QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            if (access(QFile::encodeName(Folder).constData(), W_OK) == 0) {
                QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                std::printf("a read-only folder does not stop this user from writing; case skipped\n");
                continue;
            }
            RunToEnd(Thread);
            // Permissions are restored right after the run, so the test folder can be cleaned up.
            QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            // The limit holds only for this scope, and it is smaller than the stereo file of 20000
            // samples needs.
            TFileSizeLimit Limit(4096);
            RunToEnd(Thread);
        }

        EXPECT_TRUE(Thread.SaveFailed());
        EXPECT_TRUE(WriteFailed);
        EXPECT_TRUE(Thread.WrittenNames().isEmpty());
        EXPECT_EQ(ReadFileBytes(Name), Original);
        // Hidden files are listed too, so no partly written file may be left beside the document.
        EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("doc.wav")});
        WriteFailed = false;
    }
}

TEST_F(SaveThreadTest, LoopSaveGoesOnAfterAFailedPieceAndReportsIt)
{
    LoadSamples(StairSamples(1), 1);
    SetBoundaries({{400, 1}, {1000, 1}, {1600, 1}});
    FirstChannel = LastChannel = 1;
    LoopStart = 0;
    LoopEnd = quint32(SampleDataLength);
    // A folder in the way of the second piece.
    ASSERT_TRUE(QDir().mkpath(TestPath(QStringLiteral("cut2.wav"))));

    TCutWave Thread;
    Thread.FileName = TestPath(QStringLiteral("cut.wav"));
    Thread.SaveExtension = QStringLiteral(".wav");
    RunToEnd(Thread);

    EXPECT_TRUE(Thread.SaveFailed());
    EXPECT_TRUE(WriteFailed);
    QStringList Written;
    for (const QString& Name : Thread.WrittenNames())
        Written << QFileInfo(Name).fileName();
    // The pieces after the failed one are still written, and the failed name is not reported as
    // written.
    EXPECT_EQ(Written, (QStringList{QStringLiteral("cut1.wav"), QStringLiteral("cut3.wav"), QStringLiteral("cut4.wav")}));
    // The last piece runs from byte 1600 to 2000: 400 bytes, or 200 samples.
    EXPECT_EQ(ReadWav(TestPath(QStringLiteral("cut4.wav"))).Samples.size(), 200u);
}

}  // namespace
