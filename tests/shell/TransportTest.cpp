// The transport against the null wave device (which plays at the real rate and keeps what it played):
// what each command plays and on which channels, the refusals, the pending continuation, the play
// cursor for scripted device positions, and Record.

#include "tests/shell/WaveViewFixture.h"

#include "engine/WaveDevice.h"
#include "engine/ui/RecordDialog.h"
#include "platform/wavedev/NullWaveDevice.h"
#include "shell/HostDialogRunner.h"
#include "shell/ViewMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QtEndian>

#include <functional>

namespace {

// Sample values here are 16-bit, so one mono frame is 2 bytes and one stereo frame is 4; every
// Start, Length and position in the tables below is in bytes.
constexpr quint32 TestRate = 4000;  // 16-bit mono plays 8,000 bytes a second
// Far above any wait here: three rounds of an 800-byte loop are 2,400 bytes, 0.3 s at 8,000 bytes
// a second.
constexpr int PlayTimeoutMs = 10000;

// Volumes the null output is left at by each monitor mode (left in the low 16 bits, right in the high).
constexpr quint32 BothHeard = 0xFFFFFFFF;
// Full volume in the low half and zero in the high half: only the left output is heard.
constexpr quint32 LeftHeard = 0x0000FFFF;
constexpr quint32 RightHeard = 0xFFFF0000;

// Sample k holds k: a misplaced byte or block breaks the staircase.
std::vector<qint16> StaircaseSamples(size_t Samples)
{
    // The largest load in this file is 16,000 samples, below 32,768, so the qint16 cast never
    // wraps and no two samples share a value.
    std::vector<qint16> Values(Samples);
    for (size_t K = 0; K < Samples; ++K)
        Values[K] = qint16(K);
    return Values;
}

// Reads Length bytes at byte offset Start straight from the sample store, giving the reference the
// device's output is compared with.
QByteArray StoreBytes(quint32 Start, quint32 Length)
{
    QByteArray Bytes(qsizetype(Length), '\0');
    SampleStore->Seek(qint32(Start), plat::soFromBeginning);
    SampleStore->Read(Bytes.data(), qint32(Length));
    return Bytes;
}

// Everything the null device has played since the last Clear, which SetUp calls.
QByteArray Played()
{
    return plat::NullWaveDevice::Played();
}

// True only when none of the five toggle buttons is checked.
bool NoTransportButtonDown()
{
    for (QToolButton* Button : {MainForm->PlayButton, MainForm->SelectedButton, MainForm->PlaySelectionButton,
                                MainForm->LocatorLoopButton, MainForm->LoopButton})
        if (Button->isChecked())
            return false;
    return true;
}

// The device position is whatever the test says; everything else is the real component.
class TScriptedPosition : public TWaveDevice {
public:
    using TWaveDevice::TWaveDevice;
    // Byte position the test scripts; the override below reports it in place of a real device
    // position.
    quint32 Position = 0;
    quint32 GetPlayPosition() override { return Position; }
};

}  // namespace

class TransportTest : public WaveViewTest {
public:
    // Each test starts from a one-second setting, an empty play record and a 400-column view,
    // which the cursor rows' column arithmetic assumes.
    void SetUp() override
    {
        WaveViewTest::SetUp();
        plat::NullWaveDevice::Clear();
        MainForm->WaveSeconds = 1;
        SetViewSize(400, 100);
    }

    void TearDown() override
    {
        // A loop never ends by itself, so any play still running is stopped before the base
        // fixture takes the form down; the null checks cover a form or device already gone.
        if (MainForm != nullptr && MainForm->waveAudio1 != nullptr)
            MainForm->StopButtonClick();
        WaveViewTest::TearDown();
    }

    static void Load(int Channels, size_t Frames)
    {
        // Frames times Channels samples: Load(2, 8000) makes 16,000 interleaved samples, 32,000
        // bytes, the same size as Load(1, 16000).
        LoadSound(StaircaseSamples(Frames * size_t(Channels)), Channels, TestRate);
        // The loop locators start out spanning the whole sound; rows that loop a part set their
        // own.
        LoopStart = 0;
        LoopEnd = quint32(SampleDataLength);
        Render();
    }

    static bool WaitForEnd(qsizetype Bytes)
    {
        // Waits for both the stop and the bytes, so a check made right after sees the whole
        // region.
        return WaitUntil([&] { return !MainForm->waveAudio1->Playing && Played().size() >= Bytes; }, PlayTimeoutMs);
    }

    // Swaps the form's device for one whose position the test sets, keeping the store and the
    // output callback, so the form still gets the device's notices.
    static void InstallScriptedPosition(TScriptedPosition*& Audio)
    {
        Audio = new TScriptedPosition(&MainForm->MemberScope);
        Audio->Store = SampleStore;
        Audio->OnWaveoutput = MainForm->waveAudio1->OnWaveoutput;
        // The old device is deleted before the form's two pointers are moved to the new one, so
        // nothing is left pointing at it.
        delete MainForm->waveAudio1;
        MainForm->waveAudio1 = Audio;
        MainForm->ChangeWatchOutput = Audio;
    }
};

// ---- what each command plays ----------------------------------------------------------------------------

struct PlayRow {
    const char* Name;
    int Channels;
    size_t Frames;
    // Runs after Load and before the click; it sets the range or mode the command reads.
    std::function<void()> Setup;
    // A member pointer, because the table is built before any form exists; the button is taken
    // from the form of the running test.
    QToolButton* TMainForm::*Button;
    // Expected region in bytes after rounding to whole frames.
    quint32 Start;
    quint32 Length;
    bool Loop;
    // Expected null-device volume word, one of the three constants above.
    quint32 Volume;
};

// Prints only the name, so failure messages name the row and never try to print the std::function
// members.
void PrintTo(const PlayRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

class TransportPlayTest : public TransportTest, public ::testing::WithParamInterface<PlayRow> {};

TEST_P(TransportPlayTest, CommandPlaysItsRegionOnItsChannels)
{
    const PlayRow& Row = GetParam();
    Load(Row.Channels, Row.Frames);
    Row.Setup();
    // The member pointer is resolved against the current form only here.
    QToolButton* Button = MainForm->*Row.Button;
    Button->click();

    ASSERT_TRUE(MainForm->waveAudio1->Playing);
    EXPECT_TRUE(Button->isChecked());
    EXPECT_EQ(plat::NullWaveDevice::Volume(), Row.Volume);
    const QByteArray Region = StoreBytes(Row.Start, Row.Length);
    if (Row.Loop) {
        EXPECT_TRUE(MainForm->LoopPlaying);
        // Three copies back to back show the loop wraps at the right byte and repeats with no gap
        // or overlap.
        ASSERT_TRUE(WaitUntil([&] { return Played().size() >= 3 * Region.size(); }, PlayTimeoutMs));
        EXPECT_EQ(Played().left(3 * Region.size()), Region + Region + Region);
        MainForm->StopButtonClick();
    } else {
        // A one-shot command must play exactly its region and nothing more.
        ASSERT_TRUE(WaitForEnd(Region.size()));
        EXPECT_EQ(Played(), Region);
    }
    // The done notice of the end (or of the stop) runs Stop: every button up, no cursor.
    EXPECT_TRUE(WaitUntil([] { return NoTransportButtonDown() && !Playing; }));
    EXPECT_FALSE(MainForm->LoopPlaying);
    EXPECT_EQ(PlayCursorX, 0);
}

// Stereo rows show rounding down to 4-byte frames: segment 2002..3203 plays 2000 for 1200, and
// selection 1002..2203 plays 1000 for 1200. An empty selection takes the whole sound: 2,000 mono
// frames are 4,000 bytes and 400 frames are 800.
INSTANTIATE_TEST_SUITE_P(
    Commands, TransportPlayTest,
    ::testing::Values(
        PlayRow{"VisibleRange", 1, 16000, [] { ViewStart = 4000; ViewEnd = 5600; ViewLength = 1600; },
                &TMainForm::PlayButton, 4000, 1600, false, BothHeard},
        PlayRow{"SegmentOfTheUpperLaneOnTheLeftOutput", 2, 8000,
                [] { SegmentOneChannel = true; SegmentStart = 2002; SegmentEnd = 3203; },
                &TMainForm::SelectedButton, 2000, 1200, false, LeftHeard},
        PlayRow{"SegmentOfTheLowerLaneOnTheRightOutput", 2, 8000,
                [] { SegmentOneChannel = false; SegmentStart = 2000; SegmentEnd = 2800; },
                &TMainForm::SelectedButton, 2000, 800, false, RightHeard},
        PlayRow{"SegmentOfLinkedChannelsOnBoth", 2, 8000,
                [] { LinkedChannels = true; SegmentOneChannel = true; SegmentStart = 400; SegmentEnd = 1200; },
                &TMainForm::SelectedButton, 400, 800, false, BothHeard},
        PlayRow{"SelectionOfTheRightChannel", 2, 8000,
                [] { WaveViewTest::Select(1000, 2600); MainForm->ChannelMode = 2; },
                &TMainForm::PlaySelectionButton, 1000, 1600, false, RightHeard},
        PlayRow{"EmptySelectionPlaysTheWholeSound", 1, 2000, [] { WaveViewTest::SetCursor(100); },
                &TMainForm::PlaySelectionButton, 0, 4000, false, BothHeard},
        PlayRow{"LoopRegion", 1, 16000, [] { LoopStart = 1000; LoopEnd = 1800; },
                &TMainForm::LocatorLoopButton, 1000, 800, true, BothHeard},
        PlayRow{"LoopOfLinkedChannelsWithOnlyTheLeftShown", 2, 8000,
                [] {
                    LinkedChannels = true;
                    LastChannel = 1;
                    CoolViewPopup->RightChannel->setChecked(false);
                    // 1001 and 2003 lie inside frames; the expected region 1000 for 1000 shows
                    // both ends move down to the start of their frame.
                    LoopStart = 1001;
                    LoopEnd = 2003;
                },
                &TMainForm::LocatorLoopButton, 1000, 1000, true, LeftHeard},
        PlayRow{"SelectionLoopedOnTheLeftChannel", 2, 8000,
                [] { WaveViewTest::Select(1002, 2203); MainForm->ChannelMode = 1; },
                &TMainForm::LoopButton, 1000, 1200, true, LeftHeard},
        PlayRow{"EmptySelectionLoopsTheWholeSound", 1, 400, [] { WaveViewTest::SetCursor(0); },
                &TMainForm::LoopButton, 0, 800, true, BothHeard}),
    [](const ::testing::TestParamInfo<PlayRow>& Info) { return std::string(Info.param.Name); });

// ---- refusals ---------------------------------------------------------------------------------------------

struct RefusalRow {
    const char* Name;
    int Channels;
    // Puts the form into a state where the command must be refused.
    std::function<void()> Setup;
    std::function<void()> Command;
};

void PrintTo(const RefusalRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

class TransportRefusalTest : public TransportTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(TransportRefusalTest, NothingPlaysAndEveryButtonIsUp)
{
    const RefusalRow& Row = GetParam();
    // 4,000 frames, so any sound the command did play would show in Played().
    Load(Row.Channels, 4000);
    Row.Setup();
    Row.Command();
    // Lets any queued start or done notice run before the checks.
    QCoreApplication::processEvents();

    EXPECT_FALSE(MainForm->waveAudio1->Playing);
    EXPECT_TRUE(Played().isEmpty());
    EXPECT_TRUE(NoTransportButtonDown());
    EXPECT_FALSE(Playing);
    // The timer that moves the play cursor must stay off.
    EXPECT_FALSE(MainForm->SuperTimer1->Enabled());
    // Clears the busy state that two rows set.
    MainForm->SetBusy(false);
}

// The stereo segment 2001..2003 rounds to 2000..2000, no frame at all, and is refused like the
// zero-length loop.
INSTANTIATE_TEST_SUITE_P(
    Refusals, TransportRefusalTest,
    ::testing::Values(
        RefusalRow{"PlayWithoutADocument", 1, [] { FileLoaded = false; }, [] { MainForm->PlayButton->click(); }},
        RefusalRow{"LoopOfNoLength", 1, [] { LoopStart = LoopEnd = 1000; }, [] { MainForm->LocatorLoopButton->click(); }},
        RefusalRow{"StereoSegmentShorterThanAFrame", 2, [] { SegmentStart = 2001; SegmentEnd = 2003; },
                   [] { MainForm->SelectedButton->click(); }},
        RefusalRow{"SelectionWhileAWorkerRuns", 1, [] { MainForm->SetBusy(true); },
                   [] { MainForm->PlaySelectionButton->click(); }},
        RefusalRow{"SpaceKeyWhileAWorkerRuns", 1,
                   [] {
                       // A selection exists, so the key is refused because of the worker and not
                       // for lack of a range.
                       WaveViewTest::Select(100, 900);
                       MainForm->SetBusy(true);
                   },
                   [] {
                       QKeyEvent Space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                       // Sent straight to the wave view, the way a key press reaches it.
                       QCoreApplication::sendEvent(MainForm->WaveView, &Space);
                   }}),
    [](const ::testing::TestParamInfo<RefusalRow>& Info) { return std::string(Info.param.Name); });

TEST_F(TransportTest, PlayClickedWhileTheViewPlaysReleasesAndStops)
{
    Load(1, 16000);
    MainForm->PlayButton->click();
    ASSERT_TRUE(MainForm->waveAudio1->Playing);
    // A second click on the down button stops instead of starting again.
    MainForm->PlayButton->click();
    EXPECT_FALSE(MainForm->PlayButton->isChecked());
    EXPECT_FALSE(MainForm->waveAudio1->Playing);
    EXPECT_FALSE(MainForm->SuperTimer1->Enabled());
}

// ---- the pending continuation -------------------------------------------------------------------------

TEST_F(TransportTest, SelectedGivenWhileALoopPlaysPlaysTheSegmentAfterTheStop)
{
    Load(1, 16000);
    LoopStart = 1000;
    LoopEnd = 1800;
    MainForm->LocatorLoopButton->click();
    // 1,600 bytes are two full rounds of the 800-byte loop.
    ASSERT_TRUE(WaitUntil([] { return Played().size() >= 1600; }, PlayTimeoutMs));

    SegmentStart = 6000;
    SegmentEnd = 6800;
    // The loop is still running, so this click must stop it first and leave the segment waiting.
    MainForm->SelectedButton->click();
    // Stopped, waiting for the device to hand its blocks back.
    EXPECT_TRUE(bool(MainForm->PendingPlay));
    EXPECT_FALSE(MainForm->LoopPlaying);
    EXPECT_FALSE(MainForm->SelectedButton->isChecked());

    // The continuation runs once the device has given its blocks back, and it presses the Selected
    // button.
    ASSERT_TRUE(WaitUntil([] { return !MainForm->PendingPlay && MainForm->SelectedButton->isChecked(); }, PlayTimeoutMs));
    const QByteArray Segment = StoreBytes(6000, 800);
    ASSERT_TRUE(WaitUntil([&] { return !MainForm->waveAudio1->Playing && Played().endsWith(Segment); }, PlayTimeoutMs));
    // What came before the segment is the loop, cut off where it was stopped.
    const QByteArray Loop = StoreBytes(1000, 800);
    // Whatever was played before the segment.
    const QByteArray BeforeSegment = Played().chopped(Segment.size());
    ASSERT_GE(BeforeSegment.size(), 1600);
    // The loop repeated enough times and cut to length: with 2,000 bytes before the segment,
    // 2000/800+1 = 3 copies give 2,400 bytes, cut to 2,000.
    EXPECT_EQ(BeforeSegment, Loop.repeated(int(BeforeSegment.size() / Loop.size() + 1)).left(BeforeSegment.size()));
    EXPECT_TRUE(WaitUntil(NoTransportButtonDown));
}

TEST_F(TransportTest, APlayStartedBeforeTheDoneNoticeReplacesTheWaitingOne)
{
    Load(1, 16000);
    LoopStart = 1000;
    LoopEnd = 1800;
    MainForm->LocatorLoopButton->click();
    // One full round of the loop.
    ASSERT_TRUE(WaitUntil([] { return Played().size() >= 800; }, PlayTimeoutMs));
    SegmentStart = 6000;
    SegmentEnd = 6800;
    MainForm->SelectedButton->click();
    ASSERT_TRUE(bool(MainForm->PendingPlay));

    // The device has stopped, so the loop starts at once; the segment must not follow it.
    MainForm->LocatorLoopButton->click();
    // Starting a play directly drops the waiting continuation.
    EXPECT_FALSE(MainForm->PendingPlay);
    EXPECT_TRUE(MainForm->LoopPlaying);
    const qsizetype Before = Played().size();
    // Three more rounds of the loop, long enough for a surviving continuation to have shown up.
    ASSERT_TRUE(WaitUntil([&] { return Played().size() >= Before + 2400; }, PlayTimeoutMs));
    EXPECT_TRUE(MainForm->LocatorLoopButton->isChecked());
    EXPECT_FALSE(MainForm->SelectedButton->isChecked());
    // Bytes 6000..6800 hold samples 3000..3399 and the loop holds 500..899, so any trace of the
    // segment would match.
    EXPECT_FALSE(Played().mid(Before).contains(StoreBytes(6000, 800)));
}

// ---- the play cursor -----------------------------------------------------------------------------------------

struct CursorRow {
    const char* Name;
    // View bounds in bytes; the view is 400 columns wide.
    qint32 ViewFrom, ViewTo;
    quint32 Position;  // bytes the device has played of the loop 8000..16000
    // Expected play cursor column; it can be negative or past the view when the position is off
    // screen.
    qint32 Column;
    // Whether the column is shown inverted.
    bool Drawn;
};

void PrintTo(const CursorRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

class PlayCursorTest : public TransportTest, public ::testing::WithParamInterface<CursorRow> {};

TEST_P(PlayCursorTest, TickInvertsTheColumnOfTheDevicePosition)
{
    const CursorRow& Row = GetParam();
    TScriptedPosition* Audio = nullptr;
    // Installed before Load, so the loop click below starts the scripted device.
    InstallScriptedPosition(Audio);
    Load(1, 16000);
    ViewStart = Row.ViewFrom;
    ViewEnd = quint32(Row.ViewTo);
    ViewLength = Row.ViewTo - Row.ViewFrom;
    Render();
    LoopStart = 8000;
    // The loop is the second half of the 32,000-byte sound.
    LoopEnd = 16000;
    MainForm->LocatorLoopButton->click();
    ASSERT_TRUE(Playing);
    MainForm->SuperTimer1->SetEnabled(false);  // the ticks come from the test

    // A first tick somewhere else, whose column the next tick must put back.
    Audio->Position = 2000;
    // First tick at position 2000, which is byte 10,000 of the sound and column 125 in the whole
    // view.
    MainForm->SuperTimer1Timer(nullptr);
    const qint32 Earlier = PlayCursorX;
    Audio->Position = Row.Position;
    MainForm->SuperTimer1Timer(nullptr);

    EXPECT_EQ(PlayCursorX, Row.Column);
    const QImage& Screen = MainForm->WaveView->Canvas();
    const int H = ViewH();
    for (int Y = 0; Y < H; ++Y) {
        // The cursor inverts every row except the top and bottom one.
        const bool Inside = Row.Drawn && Y >= 1 && Y < H - 1;
        if (Row.Column >= 0 && Row.Column < ViewW()) {
            // An inverted pixel is the rendered pixel XOR white; one not inverted equals the
            // rendered pixel.
            ASSERT_EQ(Screen.pixel(Row.Column, Y) & 0xFFFFFF, (Pixel(Row.Column, Y) ^ (Inside ? 0xFFFFFF : 0)))
                << "row " << Y;
        }
        // The earlier column must be back to its rendered pixels; this is skipped when both ticks
        // land on the same column, as in the zoomed row, where 10,000 is column 100 again.
        if (Earlier != Row.Column && Earlier >= 0 && Earlier < ViewW()) {
            ASSERT_EQ(Screen.pixel(Earlier, Y) & 0xFFFFFF, Pixel(Earlier, Y)) << "row " << Y;
        }
    }

    // Stopping must take the last cursor off the screen.
    MainForm->StopButtonClick();
    EXPECT_EQ(PlayCursorX, 0);
    if (Row.Column >= 0 && Row.Column < ViewW()) {
        for (int Y = 0; Y < H; ++Y)
            ASSERT_EQ(Screen.pixel(Row.Column, Y) & 0xFFFFFF, Pixel(Row.Column, Y));
    }
}

// Positions wrap in the 8,000-byte loop: 14,000 becomes 6,000, so byte 14,000 falls at column 175.
// Zoomed to 8000..16000 a column is 20 bytes, so byte 10,000 falls at column 100. In view
// 16000..32000 it is 40 bytes, so byte 12,000 falls at (12000 - 16000) / 40 = -100.
INSTANTIATE_TEST_SUITE_P(
    Positions, PlayCursorTest,
    ::testing::Values(
        // Whole sound of 32,000 bytes over 400 columns: 80 bytes a column; the loop starts at column 100.
        CursorRow{"NothingPlayedYet", 0, 32000, 0, 100, false},
        CursorRow{"HalfTheLoop", 0, 32000, 4000, 150, true},
        CursorRow{"OnceRoundTheLoop", 0, 32000, 8000, 100, true},
        CursorRow{"SecondRound", 0, 32000, 14000, 175, true},
        CursorRow{"ZoomedOntoTheLoop", 8000, 16000, 2000, 100, true},
        CursorRow{"LoopLeftOfTheView", 16000, 32000, 4000, -100, true}),
    [](const ::testing::TestParamInfo<CursorRow>& Info) { return std::string(Info.param.Name); });

TEST_F(TransportTest, CursorTimingCountsFramesAsTheZoomDoes)
{
    // One second of 44,100 Hz stereo over 441 columns: 2.27 ms a column; the view plays once a second,
    // which moves 8 columns a tick, so 18 ms.
    LoadSound(Silence(2 * 44100), 2, 44100);
    SetViewSize(441, 100);
    Render();
    // The zoom command sets the timer interval; the play commands below must keep it.
    MainForm->PopUp11Click();
    const quint16 ZoomInterval = MainForm->SuperTimer1->Interval();
    EXPECT_EQ(ZoomInterval, 18);

    MainForm->PlayButton->click();
    // Columns the cursor moves each tick.
    EXPECT_EQ(CursorTickColumns, 8);
    EXPECT_EQ(MainForm->SuperTimer1->Interval(), ZoomInterval);
    MainForm->StopButtonClick();

    LoopStart = 0;
    // 88,200 bytes, half of the 176,400-byte sound: a loop of another length keeps the same step
    // and interval.
    LoopEnd = 4 * 44100 / 2;
    MainForm->LocatorLoopButton->click();
    EXPECT_EQ(CursorTickColumns, 8);
    EXPECT_EQ(MainForm->SuperTimer1->Interval(), ZoomInterval);
}

// ---- Record -------------------------------------------------------------------------------------------------

namespace {

// Plays the user of the recording dialog: checks the format offered, records until at least Bytes
// arrived, stops and closes.
class TRecordingUser {
public:
    // Stands in for the user of every host dialog run while the object lives, and restores the
    // previous runner when it goes.
    TRecordingUser(quint32 Rate, quint8 Channels, qint32 Bytes)
        : FPrevious(SetHostDialogRunner([this, Rate, Channels, Bytes](QDialog& Host) {
            ++Runs;
            auto* Form = qobject_cast<TRecordForm*>(&Host);
            EXPECT_NE(Form, nullptr);
            // Bytes of zero stands for a user who closes the dialog without recording.
            if (Form == nullptr || Bytes == 0)
                return false;
            EXPECT_EQ(Form->Rate, Rate);
            EXPECT_EQ(Form->Channels, Channels);
            EXPECT_EQ(Form->Bits, 16);
            Form->FormShow();
            Form->RecordButton->click();
            // Records until at least Bytes have arrived from the null input.
            EXPECT_TRUE(WaitUntil([&] { return Form->waveAudio1->RecordedBytes >= Bytes; }, PlayTimeoutMs));
            Form->StopButton->click();
            Form->CloseButton->click();
            return true;
        }))
    {
    }
    ~TRecordingUser() { SetHostDialogRunner(std::move(FPrevious)); }
    // Not copyable: the runner captures this, so a copy would count into the wrong object.
    TRecordingUser(const TRecordingUser&) = delete;
    TRecordingUser& operator=(const TRecordingUser&) = delete;

    // Number of times a host dialog was run.
    int Runs = 0;

private:
    THostDialogRunner FPrevious;
};

// Little-endian 16-bit sample k holds 7k (mod 65,536), so the recorded data can be checked byte
// for byte; with an odd Bytes the last byte stays zero.
QByteArray InputStaircase(int Bytes)
{
    QByteArray Sound(Bytes, '\0');
    for (int K = 0; K + 1 < Bytes; K += 2)
        qToLittleEndian<quint16>(quint16(K / 2 * 7), Sound.data() + K);
    return Sound;
}

}  // namespace

TEST_F(TransportTest, RecordingWithoutADocumentMakesAMono44100Document)
{
    FileLoaded = false;
    const QByteArray Input = InputStaircase(200000);
    plat::NullWaveDevice::SetInputSound(Input);
    // Expects the mono 44,100 Hz format and records at least 32,768 bytes.
    TRecordingUser User(44100, 1, 32768);

    MainForm->RecordButton->click();
    ASSERT_EQ(User.Runs, 1);
    // The document is only ready once loading and every worker have finished.
    ASSERT_TRUE(WaitUntil([] {
        return FileLoaded && !MainForm->Busy && !ScanRunning && MainForm->CurrentThread == nullptr
               && MainForm->FinderThread == nullptr;
    }));

    EXPECT_EQ(ChannelCount, 1);
    EXPECT_EQ(SampleRate, 44100u);
    EXPECT_GE(SampleDataLength, 32768);
    // The document holds exactly the input from its first byte.
    EXPECT_EQ(StoreBytes(0, quint32(SampleDataLength)), Input.left(SampleDataLength));
    EXPECT_EQ(MainForm->windowTitle(), QStringLiteral("Untitled.wav* - Ostrel"));
    EXPECT_EQ(MainForm->waveAudio1->Store, SampleStore);
    // The recording's store replaced the old one, whose file is gone: the undo and sample stores remain.
    EXPECT_EQ(StoreFiles().size(), 2);
}

struct RecordRefusalRow {
    const char* Name;
    bool Busy;
    plat::TModalResult SaveAnswer;  // mrNone: no save question
    // Expected number of times the recording dialog opens.
    int Runs;
};

void PrintTo(const RecordRefusalRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

class RecordGuardTest : public TransportTest, public ::testing::WithParamInterface<RecordRefusalRow> {};

TEST_P(RecordGuardTest, TheDocumentStaysUnlessTheUserGoesOn)
{
    const RecordRefusalRow& Row = GetParam();
    Load(1, 4000);
    // A named, modified document, so going on asks whether to save it.
    MainForm->DocumentName = TestDir() + QStringLiteral("/song.wav");
    MainForm->setWindowTitle(QStringLiteral("song.wav* - Ostrel"));
    const QByteArray Document = StoreBytes(0, quint32(SampleDataLength));
    MainForm->SetBusy(Row.Busy);
    ScriptedMessages Boxes;
    if (Row.SaveAnswer != plat::mrNone)
        Boxes.Expect(QStringLiteral("Save changes to ") + MainForm->DocumentName + QStringLiteral("?"), Row.SaveAnswer);
    TRecordingUser User(TestRate, 1, 0);  // the user closes the dialog without recording

    // Calls the record command directly, so it is not blocked by a disabled button.
    MainForm->DoRecord();
    Boxes.VerifyAllShown();
    EXPECT_EQ(User.Runs, Row.Runs);
    // Record must leave the busy state as it found it.
    EXPECT_EQ(bool(MainForm->Busy), Row.Busy);
    // Whatever the answer, closing without recording leaves the document's bytes and its store as
    // they were.
    EXPECT_EQ(StoreBytes(0, quint32(SampleDataLength)), Document);
    EXPECT_EQ(MainForm->waveAudio1->Store, SampleStore);
    MainForm->SetBusy(false);
}

// Only "No" goes on and opens the dialog, once; a running worker stops Record before the question,
// and "Cancel" stops it at the question.
INSTANTIATE_TEST_SUITE_P(
    Guards, RecordGuardTest,
    ::testing::Values(RecordRefusalRow{"WhileAWorkerRuns", true, plat::mrNone, 0},
                      RecordRefusalRow{"CancelAtTheSaveQuestion", false, plat::mrCancel, 0},
                      RecordRefusalRow{"NoSaveThenNothingRecorded", false, plat::mrNo, 1}),
    [](const ::testing::TestParamInfo<RecordRefusalRow>& Info) { return std::string(Info.param.Name); });
