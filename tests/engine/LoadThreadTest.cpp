/*
 * Tests the load worker ttload against files written by sox and against hand-built RIFF bytes,
 * running each load from the main thread and recording the window steps it asks for. The fixture
 * can open a previous document with slice points, undo data, a segment list and a loop, so each
 * test can check what the load cleared, kept or replaced. Load hooks every step to a recorder,
 * which then calls an optional OnStep. Tests use that hook to inspect state mid-load, to cancel,
 * or to delete the file. Each outcome (lrLoaded, lrRefused, lrCancelled, lrFailed) is then checked
 * against the document globals.
 */
#include "engine/LoadThread.h"
#include "engine/ProgressState.h"
#include "engine/WavParser.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "tests/engine/LoadSaveFixtures.h"
#include "tests/engine/SoundFixtures.h"

#include <QFile>
#include <QtEndian>

#include <memory>

namespace {

// Counts StopPlayback calls, so tests can see whether closing the previous document stopped
// playback.
class TRecordingWindow : public THeadlessDocumentWindow {
public:
    void StopPlayback() override { ++StopPlaybackCalls; }
    int StopPlaybackCalls = 0;
};

// A document with a memory undo store and a main window that counts StopPlayback.
class LoadThreadTest : public SoundDocumentTest {
protected:
    // The base SetUp must run first; the recording window then replaces Window, which owns it,
    // while Host keeps a raw pointer for reading the count.
    void SetUp() override
    {
        SoundDocumentTest::SetUp();
        auto Recording = std::make_unique<TRecordingWindow>();
        Host = Recording.get();
        Window = std::move(Recording);
        // A memory-backed stream serves as the undo store; the global UndoStore points at it, and
        // Undo owns it.
        Undo = std::make_unique<TFileAndMemoryStream>(true, 0, QString());
        UndoStore = Undo.get();
    }
    void TearDown() override
    {
        // The global pointer is cleared before the stream is freed, so it never points at a freed
        // store.
        UndoStore = nullptr;
        Undo.reset();
        SoundDocumentTest::TearDown();
    }

    // An open document with points, undo data and a segment list.
    void OpenPreviousDocument()
    {
        // Uses 600 noise samples, stereo, at 11025 Hz; the refused-load test checks these values
        // to prove the old document survived.
        LoadSamples(NoiseSamples(600, 9), 2, 11025);
        FileLoaded = true;
        SlicePointCount = 2;
        SlicePoints[1] = {400, 900, 1, 1, 1, 0};
        SlicePoints[2] = {800, 900, 1, 0, 1, 0};
        // The last entry ends at the sound's length.
        SlicePoints[3] = {SampleDataLength, 0, 0, 0, 1, 0};
        const QByteArray UndoData(100, 'u');
        // The store is emptied and rewound before writing, so its size is exactly 100. That
        // matches UndoRangeEnd; the close test expects both at 0 and the refusal test expects both
        // at 100.
        UndoStore->SetSize(0);
        UndoStore->SetPosition(0);
        UndoStore->WriteBuffer(UndoData.constData(), UndoData.size());
        UndoRangeEnd = 100;
        SegmentListCount = 2;
        LoopStart = 40;
        LoopEnd = 400;
    }

    // Runs a load of Path; Steps records, in order, the window steps that ran (all on the main thread).
    TLoadResult Load(const QString& Path, bool DataInStore = false)
    {
        // Thread is a local object, started and awaited by RunToEnd, so it is never freed on
        // termination.
        ttload Thread;
        Thread.LoadFileName = Path;
        Thread.DataInStore = DataInStore;
        // Builds one closure per step name. It checks the step runs on the main thread, appends
        // the name, then hands the recorded name to OnStep.
        auto Record = [this, &Thread](const char* Step) {
            return [this, &Thread, Step] {
                EXPECT_TRUE(plat::IsMainThread()) << Step;
                Steps << QString::fromLatin1(Step);
                if (OnStep)
                    OnStep(Steps.back(), Thread);
            };
        };
        // The five steps in the order a full load runs them; a cancelled or failed load stops
        // partway and a refused one runs none.
        Thread.Steps = {Record("Closing"), Record("Reset"), Record("Title"), Record("Enabling"), Record("Ready")};
        RunToEnd(Thread);
        // ErrorText is read while Thread is still alive, for the failure message at the assertion.
        ErrorText = Thread.ErrorText();
        return Thread.Result();
    }

    TRecordingWindow* Host = nullptr;
    std::unique_ptr<TFileAndMemoryStream> Undo;
    QStringList Steps;
    QString ErrorText;
    // Called on the main thread in each window step, after it was recorded.
    std::function<void(const QString& Step, ttload& Thread)> OnStep;
};

// The step list of a load that runs to completion.
const QStringList AllSteps = {QStringLiteral("Closing"), QStringLiteral("Reset"), QStringLiteral("Title"),
                              QStringLiteral("Enabling"), QStringLiteral("Ready")};

// ---- loading WAV and AIFF files written by sox -------------------------------------------------------

struct LoadCase {
    // The output file name; its extension selects WAV or AIFF for sox.
    const char* Name;
    // The sample width sox writes into the file.
    int Bits;
    int Channels;
};

// Lets gtest print a parameter as its file name.
void PrintTo(const LoadCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class LoadFormatTest : public LoadThreadTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFormatTest, LoadsTheFileAsTheNewDocument)
{
    const LoadCase& Case = GetParam();
    OpenPreviousDocument();
    // Several 64 KB copy pieces; an odd frame count.
    const int Frames = 40001;
    const QString Raw = TestPath(QStringLiteral("source.raw"));
    ASSERT_TRUE(WriteFileBytes(Raw, SamplesToBytes(NoiseSamples(Frames * Case.Channels, 21))));
    const QString Path = TestPath(QString::fromLatin1(Case.Name));
    // Converts the raw file, read as 22050 Hz signed 16-bit little-endian, to the case's width
    // without dither (-D).
    ASSERT_TRUE(RunSox({QStringLiteral("-D"), QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                        QStringLiteral("22050"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                        QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"), QString::number(Case.Channels),
                        QStringLiteral("-L"), Raw, QStringLiteral("-b"), QString::number(Case.Bits), Path}));
    // What sox reads from the file; 8-bit bytes b are widened to round((b - 128) / 128 x 32767).
    std::vector<qint16> Expected = SoxSamples(Path);
    // For an 8-bit file, Sample / 256 recovers b - 128, which is then scaled. For example, byte
    // 255 reads as 32512, giving 127 and then round(127 / 128 x 32767) = 32511; byte 0 gives -128
    // and then -32767.
    if (Case.Bits == 8) {
        for (qint16& Sample : Expected)
            Sample = qint16(plat::Round(Sample / 256 / 128.0 * 32767));
    }
    // Resetting progress at Reset means a reading of 100 at Title shows the file read ran to its
    // end between the two steps.
    OnStep = [](const QString& Step, ttload&) {
        if (Step == QLatin1String("Reset")) {
            ProcessProgress.SetPosition(0);
        } else if (Step == QLatin1String("Title")) {
            // The read ran on the worker meanwhile, the main window busy and the view not painting.
            EXPECT_EQ(ProcessProgress.Position(), 100);
            EXPECT_TRUE(DocWindow->Busy);
            EXPECT_TRUE(ScanRunning);
            EXPECT_FALSE(FileLoaded);
        }
    };

    // Prints the worker's error text if the load does not succeed.
    ASSERT_EQ(Load(Path), lrLoaded) << ErrorText.toStdString();

    EXPECT_EQ(Steps, AllSteps);
    EXPECT_EQ(SampleRate, 22050u);
    EXPECT_EQ(ChannelCount, Case.Channels);
    // The document is always 16-bit; the file's own width survives only in DocumentBits and
    // OutputBits.
    EXPECT_EQ(BitsPerSample, 16);
    EXPECT_EQ(BytesPerSecond, 22050u * 2 * Case.Channels);
    // The length is in bytes: 40001 frames x channels x 2, so the stereo cases give 160004.
    EXPECT_EQ(SampleDataLength, Frames * Case.Channels * 2);
    EXPECT_EQ(Window->DocumentBits, Case.Bits);
    EXPECT_EQ(Window->OutputBits, Case.Bits);
    EXPECT_EQ(StoreSamples(0, SampleDataLength), Expected);

    // Channels are linked only for stereo.
    EXPECT_EQ(LinkedChannels, Case.Channels == 2);
    EXPECT_EQ(FirstChannel, 1);
    EXPECT_EQ(LastChannel, 1);
    EXPECT_EQ(Window->ChannelMode, 3);
    // The previous loop of 40..400 is replaced by one covering the whole new sound.
    EXPECT_EQ(LoopStart, 0u);
    EXPECT_EQ(LoopEnd, quint32(SampleDataLength));
    EXPECT_EQ(ViewStart, 0);
    EXPECT_EQ(ViewLength, SampleDataLength);
    EXPECT_EQ(UndoSampleRate, 22050);
    EXPECT_EQ(UndoChannelCount, Case.Channels);
    EXPECT_EQ(SensitivityThreshold, 65536);
    // A peak cache was built for the new sound.
    ASSERT_NE(Window->PeakCache, nullptr);
    EXPECT_GT(Window->PeakCache->GetSize(), 0);
    EXPECT_TRUE(FileLoaded);
    EXPECT_TRUE(ScanPending);
    EXPECT_TRUE(WaveNeedsRedraw);
    EXPECT_FALSE(Window->Busy);
    EXPECT_FALSE(ScanRunning);
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadFormatTest, ::testing::Values(
    LoadCase{"mono16.wav", 16, 1}, LoadCase{"stereo16.wav", 16, 2}, LoadCase{"mono8.wav", 8, 1},
    LoadCase{"stereo8.wav", 8, 2}, LoadCase{"stereo16.aif", 16, 2}, LoadCase{"mono16.aiff", 16, 1},
    LoadCase{"mono8.aif", 8, 1}, LoadCase{"stereo8.aif", 8, 2}),
    [](const ::testing::TestParamInfo<LoadCase>& Info) {
        // gtest parameter names allow only letters, digits and underscores, so "mono16.wav"
        // becomes "mono16_wav"; every name here has exactly one dot.
        std::string Name = Info.param.Name;
        Name[Name.find('.')] = '_';
        return Name;
    });

TEST_F(LoadThreadTest, ClosesThePreviousDocumentBeforeTheFileIsRead)
{
    OpenPreviousDocument();
    const QString Path = TestPath(QStringLiteral("next.wav"));
    // A 0.1 s, 440 Hz sine at 8000 Hz mono gives 800 frames, which is the 1600 bytes checked
    // below.
    ASSERT_TRUE(RunSox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                        QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), Path, QStringLiteral("synth"),
                        QStringLiteral("0.1"), QStringLiteral("sine"), QStringLiteral("440")}));
    // Every check runs at Closing, before the new file is read, to show the old document is
    // already gone by then.
    OnStep = [this](const QString& Step, ttload&) {
        if (Step != QLatin1String("Closing"))
            return;
        EXPECT_FALSE(FileLoaded);
        EXPECT_EQ(SlicePointCount, 0);
        // Entries 0 to 3 are all cleared, including the end entry that OpenPreviousDocument set.
        for (int Entry = 0; Entry <= 3; ++Entry) {
            EXPECT_EQ(SlicePoints[Entry].Position, 0) << Entry;
            EXPECT_EQ(SlicePoints[Entry].Enabled, 0) << Entry;
            EXPECT_EQ(SlicePoints[Entry].Locked, 0) << Entry;
        }
        EXPECT_EQ(UndoRangeEnd, 0u);
        EXPECT_EQ(UndoStore->GetSize(), 0);
        EXPECT_EQ(SegmentListCount, 0u);
        // Playback was stopped exactly once, by the close.
        EXPECT_EQ(Host->StopPlaybackCalls, 1);
    };

    ASSERT_EQ(Load(Path), lrLoaded);
    EXPECT_EQ(ChannelCount, 1);
    EXPECT_EQ(SampleDataLength, 1600);
}

// ---- refused, cancelled and failed loads -------------------------------------------------------------

QByteArray RiffFile(const QByteArray& Chunks)
{
    // The RIFF size counts the chunks plus the 4-byte "WAVE" id; for example, one data chunk with
    // 64 bytes (72 chunk bytes) gives 76.
    QByteArray File = "RIFF";
    QByteArray Size(4, '\0');
    qToLittleEndian<quint32>(quint32(Chunks.size() + 4), Size.data());
    return File + Size + "WAVE" + Chunks;
}

QByteArray RiffChunk(const char* Id, const QByteArray& Data)
{
    // No pad byte is added after odd-sized data; every chunk built here has an even size.
    QByteArray Size(4, '\0');
    qToLittleEndian<quint32>(quint32(Data.size()), Size.data());
    return QByteArray(Id, 4) + Size + Data;
}

QByteArray FormatChunk(quint16 Tag, quint16 Channels, quint16 Bits)
{
    // The 16-byte fmt body always uses 44100 Hz. Byte rate and block align are derived from it;
    // for (1, 2, 24) they are 264600 and 6.
    QByteArray Data(16, '\0');
    qToLittleEndian<quint16>(Tag, Data.data());
    qToLittleEndian<quint16>(Channels, Data.data() + 2);
    qToLittleEndian<quint32>(44100, Data.data() + 4);
    qToLittleEndian<quint32>(44100u * Channels * Bits / 8, Data.data() + 8);
    qToLittleEndian<quint16>(quint16(Channels * Bits / 8), Data.data() + 12);
    qToLittleEndian<quint16>(Bits, Data.data() + 14);
    return RiffChunk("fmt ", Data);
}

TEST_F(LoadThreadTest, RefusesABrokenFileAndLeavesThePreviousDocument)
{
    // Every case must be refused before any step runs: text, no fmt chunk, float tag 3, 24-bit,
    // empty data, RIFF bytes under an .aif name, and no file at all.
    const QByteArray Samples(64, '\x11');
    const struct {
        const char* Name;
        QByteArray Bytes;
    } Cases[] = {
        {"text.wav", "this is not a sound file at all"},
        {"nofmt.wav", RiffFile(RiffChunk("data", Samples))},
        {"float.wav", RiffFile(FormatChunk(3, 1, 32) + RiffChunk("data", Samples))},
        {"24bit.wav", RiffFile(FormatChunk(1, 2, 24) + RiffChunk("data", Samples))},
        {"empty.wav", RiffFile(FormatChunk(1, 1, 16) + RiffChunk("data", QByteArray()))},
        {"wave-named.aif", RiffFile(FormatChunk(1, 1, 16) + RiffChunk("data", Samples))},
        {"missing.wav", QByteArray()},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The previous document is reopened for each case, so each one starts from the same state.
        OpenPreviousDocument();
        const std::vector<qint16> Before = StoreSamples(0, SampleDataLength);
        const qint32 LengthBefore = SampleDataLength;
        const QString Path = TestPath(QString::fromLatin1(Case.Name));
        // missing.wav has empty bytes, so it is never written and the load finds no file.
        if (!Case.Bytes.isEmpty()) {
            ASSERT_TRUE(WriteFileBytes(Path, Case.Bytes));
        }
        Steps.clear();
        Host->StopPlaybackCalls = 0;

        EXPECT_EQ(Load(Path), lrRefused);

        // With no steps run and playback never stopped, the refusal was decided before Closing.
        EXPECT_TRUE(Steps.isEmpty());
        EXPECT_EQ(Host->StopPlaybackCalls, 0);
        EXPECT_TRUE(FileLoaded);
        EXPECT_EQ(SampleDataLength, LengthBefore);
        EXPECT_EQ(ChannelCount, 2);
        EXPECT_EQ(SampleRate, 11025u);
        EXPECT_EQ(StoreSamples(0, LengthBefore), Before);
        EXPECT_EQ(SlicePointCount, 2);
        EXPECT_EQ(SlicePoints[1].Position, 400);
        EXPECT_EQ(UndoRangeEnd, 100u);
        EXPECT_EQ(UndoStore->GetSize(), 100);
        EXPECT_EQ(LoopEnd, 400u);
        EXPECT_FALSE(Window->Busy);
        EXPECT_FALSE(ScanRunning);
    }
}

TEST_F(LoadThreadTest, CancelStopsAfterTheCurrentStepWithNoDocumentLoaded)
{
    const QString Path = TestPath(QStringLiteral("next.wav"));
    ASSERT_TRUE(RunSox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                        QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), Path, QStringLiteral("synth"),
                        QStringLiteral("0.1"), QStringLiteral("sine"), QStringLiteral("440")}));
    // The progress window's Cancel sets the abort flag and terminates the worker; either stops it.
    for (const bool ByTerminate : {false, true}) {
        SCOPED_TRACE(ByTerminate ? "terminate request" : "abort flag");
        OpenPreviousDocument();
        Steps.clear();
        // Stops the load at Reset, after the previous document was closed, by setting the abort
        // flag or by terminating the worker.
        OnStep = [ByTerminate](const QString& Step, ttload& Thread) {
            if (Step != QLatin1String("Reset"))
                return;
            if (ByTerminate)
                Thread.Terminate();
            else
                DocWindow->CancelRequested = true;
        };

        EXPECT_EQ(Load(Path), lrCancelled);

        // Only the steps up to the stop ran, and nothing takes the closed document's place.
        EXPECT_EQ(Steps, (QStringList{QStringLiteral("Closing"), QStringLiteral("Reset")}));
        EXPECT_FALSE(FileLoaded);
        EXPECT_EQ(SlicePointCount, 0);
        EXPECT_EQ(SampleStore->GetSize(), 0);
        EXPECT_FALSE(Window->Busy);
        EXPECT_FALSE(ScanRunning);
        // Clears the flag the abort-flag pass set, so later loads are not cancelled.
        Window->CancelRequested = false;
    }
}

TEST_F(LoadThreadTest, AFileThatFailsAfterTheCloseLeavesNoDocument)
{
    OpenPreviousDocument();
    const QString Path = TestPath(QStringLiteral("vanishing.wav"));
    // The file is valid, so it passes the checks made before closing.
    ASSERT_TRUE(WriteFileBytes(Path, RiffFile(FormatChunk(1, 1, 16) + RiffChunk("data", QByteArray(400, '\1')))));
    // Deleting the file at Closing makes the read fail after the old document is gone: lrFailed,
    // with error text, and no document at all.
    OnStep = [&Path](const QString& Step, ttload&) {
        if (Step == QLatin1String("Closing"))
            QFile::remove(Path);
    };

    EXPECT_EQ(Load(Path), lrFailed);

    EXPECT_EQ(Steps, (QStringList{QStringLiteral("Closing"), QStringLiteral("Reset")}));
    EXPECT_FALSE(ErrorText.isEmpty());
    EXPECT_FALSE(FileLoaded);
    EXPECT_FALSE(Window->Busy);
    EXPECT_FALSE(ScanRunning);
}

TEST_F(LoadThreadTest, SoundAlreadyInTheStoreBecomesTheDocumentUnread)
{
    const std::vector<qint16> Samples = NoiseSamples(800, 4);
    // With DataInStore set, the samples already in the store become the document. The named file
    // does not exist and is never read.
    LoadSamples(Samples, 2, 48000);

    ASSERT_EQ(Load(TestPath(QStringLiteral("Received.wav")), true), lrLoaded);

    EXPECT_EQ(Steps, AllSteps);
    EXPECT_EQ(StoreSamples(0, SampleDataLength), Samples);
    EXPECT_EQ(SampleRate, 48000u);
    EXPECT_TRUE(LinkedChannels);
    // The loop ends at 800 samples x 2 bytes = 1600.
    EXPECT_EQ(LoopEnd, 1600u);
    EXPECT_TRUE(FileLoaded);
}

// ---- room for the store ------------------------------------------------------------------------------

TEST_F(LoadThreadTest, StoreRoomCountsWidenedEightBitData)
{
    const QString Eight = TestPath(QStringLiteral("eight.wav"));
    // A 1000-byte 8-bit mono file widens to 16-bit in the store, hence 2000 bytes.
    ASSERT_TRUE(WriteFileBytes(Eight, RiffFile(FormatChunk(1, 1, 8) + RiffChunk("data", QByteArray(1000, '\x80')))));
    const QString Sixteen = TestPath(QStringLiteral("sixteen.wav"));
    ASSERT_TRUE(WriteFileBytes(Sixteen, RiffFile(FormatChunk(1, 2, 16) + RiffChunk("data", QByteArray(4000, '\0')))));

    EXPECT_EQ(LoadedStoreBytes(Eight), 2000);
    EXPECT_EQ(LoadedStoreBytes(Sixteen), 4000 + 80);
    EXPECT_TRUE(LoadHasRoom(Eight, TestDir()));
    // A file that does not exist never has room.
    EXPECT_FALSE(LoadHasRoom(TestPath(QStringLiteral("missing.wav")), TestDir()));
}

}  // namespace
