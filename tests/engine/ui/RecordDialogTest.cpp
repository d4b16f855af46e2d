// The recording dialog against the null input device (which records, at the real rate, the sound a
// test gives it), and the LED ladder's painting.

#include "engine/FileAndMemoryStream.h"
#include "engine/ThdTimer.h"
#include "engine/WaveDevice.h"
#include "engine/PeakMeterData.h"
#include "engine/ui/LedLadder.h"
#include "engine/ui/RecordDialog.h"
#include "platform/rtl/SysUtils.h"
#include "platform/wavedev/NullWaveDevice.h"
#include "platform/wavedev/PeakMeter.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Upper bound, in milliseconds, on the waits for the null input, which hands over its sound only
// at the real rate.
constexpr int RecordTimeoutMs = 30000;

// Count bytes of 16-bit little-endian samples, sample k holding First + k.
QByteArray Staircase(int Count, quint16 First)
{
    // Zero-filled so that an odd Count leaves its last byte at 0: the loop writes only whole
    // samples (K + 1 < Count), so Count 5 writes samples at bytes 0 and 2 and byte 4 stays 0.
    QByteArray Bytes(Count, '\0');
    for (int K = 0; K + 1 < Count; K += 2)
        qToLittleEndian<quint16>(quint16(First + K / 2), Bytes.data() + K);
    return Bytes;
}

// Keeps events running for at least Milliseconds by waiting on a predicate that only turns true
// once the timer has run that long; the limit is 1000 ms longer so that the elapsed time, not the
// limit, ends the wait.
void PumpFor(int Milliseconds)
{
    QElapsedTimer Timer;
    Timer.start();
    WaitUntil([&] { return Timer.elapsed() >= Milliseconds; }, Milliseconds + 1000);
}

// Reads the whole store from its start, whatever position earlier writes left it at; the buffer is
// sized from GetSize before the seek, and the store's position ends at its end.
QByteArray StoreBytes(TFileAndMemoryStream& Store)
{
    QByteArray Bytes(Store.GetSize(), '\0');
    Store.Seek(0, plat::soFromBeginning);
    Store.ReadBuffer(Bytes.data(), qint32(Bytes.size()));
    return Bytes;
}

// Which of Arm, Record, Stop, Change, Close are enabled, as "ARSCX" with '-' for a disabled one.
QString ButtonState(const TRecordForm& Form)
{
    QString State;
    const QPushButton* Buttons[] = {Form.ArmButton, Form.RecordButton, Form.StopButton, Form.ChangeButton,
                                    Form.CloseButton};
    const char Letters[] = "ARSCX";
    // The buffer order matches the letters one for one, so position Index in the result always
    // stands for the same button.
    for (int Index = 0; Index < 5; ++Index)
        State += Buttons[Index]->isEnabled() ? QLatin1Char(Letters[Index]) : QLatin1Char('-');
    return State;
}

// The main window's side: its wave device component playing from the document's store, and the
// dialog as the Record command sets it up (units 4: bytes).
class RecordFormTest : public ::testing::Test {
protected:
    // Each test starts with the document holding 6000 bytes, that is 3000 samples from 900 up, and
    // with the device's store pointing at that document store, so a test can check the dialog
    // swaps in a store of its own and writes nothing into the document's.
    void SetUp() override
    {
        // Set before the wave device below is constructed.
        qputenv("QUORVEL_WAVEDEV", "null");
        // The null device's state is class-wide (its members are called without an instance), so
        // it is cleared here to keep one test's input sound from reaching the next.
        plat::NullWaveDevice::Clear();
        DocumentSound = Staircase(6000, 900);
        DocumentStore = std::make_unique<TFileAndMemoryStream>(true, 0, QString());
        DocumentStore->WriteBuffer(DocumentSound.constData(), qint32(DocumentSound.size()));
        Audio = std::make_unique<TWaveDevice>();
        Audio->Store = DocumentStore.get();
        Folder = TestDir() + QStringLiteral("/tmp");
        MakeForm(4);
    }

    // Released in reverse order of their raw links: the form points at Audio (waveAudio1) and
    // Audio points at DocumentStore, so neither is left pointing at a freed object while it is
    // destroyed.
    void TearDown() override
    {
        Form.reset();
        Audio.reset();
        DocumentStore.reset();
    }

    // Replacing Form destroys any earlier dialog first; TempFolder and waveAudio1 are set right
    // after construction, before any test shows the dialog.
    void MakeForm(int Units)
    {
        Form = std::make_unique<TRecordForm>(nullptr, Units);
        Form->TempFolder = Folder;
        Form->waveAudio1 = Audio.get();
    }

    // Lists the dialog's recording files in Folder, matched by the CVT prefix; showing the dialog
    // creates one of them.
    QStringList RecordingFiles() const
    {
        return QDir(Folder).entryList({QStringLiteral("CVT*")}, QDir::Files);
    }

    // Records Sound from the null input until the input has given Sound whole and at least MinBytes
    // are in the store, then stops. However late the main thread is, the null input loses nothing, so
    // the take holds Sound exactly.
    void RecordTake(const QByteArray& Sound, qint32 MinBytes = 0)
    {
        // The sound is given before Record is clicked, so the input has it from its first buffer.
        plat::NullWaveDevice::SetInputSound(Sound);
        Form->RecordButton->click();
        ASSERT_TRUE(Audio->Recording);
        EXPECT_EQ(Audio->QueuedRecordBuffers(), Audio->RecordBufferCount) << "the whole ring is in the device";
        // With MinBytes 0 only the first condition matters; a larger MinBytes keeps the take going
        // past the sound's end, after which the input gives silence.
        ASSERT_TRUE(WaitUntil(
            [&] { return plat::NullWaveDevice::InputLeft() == 0 && Audio->RecordedBytes >= MinBytes; },
            RecordTimeoutMs));
        Form->StopButton->click();
        // After Stop the input must be closed, so a later check of the store cannot race with a
        // device still writing.
        ASSERT_FALSE(Audio->InputOpen);
    }

    // Runs the events for Count periods of the dialog: the time Count record buffers take to fill at
    // the form's format, and at least Count ticks of its meter timer. What has not come by then is not
    // on its way.
    void PumpForPeriods(int Count)
    {
        // 16-bit samples, hence the factor 2: at 48000 Hz stereo that is 48000 x 2 x 2 = 192000
        // bytes a second.
        const qint64 BytesPerSecond = qint64(Form->Rate) * Form->Channels * 2;
        // The product is taken in qint64 so that RecordBufferBytes x 1000 cannot overflow an int
        // before the division.
        const int BufferMs = int(qint64(TWaveDevice::RecordBufferBytes) * 1000 / BytesPerSecond);
        // A period is whichever is longer, one buffer filling or one meter tick, so Count periods
        // cover Count of each.
        PumpFor(Count * std::max<int>(BufferMs, Form->supertimer1->Interval()));
    }

    // Checks both that the device points back at the document's store and that its bytes are still
    // the 6000 written in SetUp.
    void ExpectDocumentUntouched()
    {
        EXPECT_EQ(Audio->Store, DocumentStore.get());
        EXPECT_EQ(StoreBytes(*DocumentStore), DocumentSound);
    }

    QString Folder;
    QByteArray DocumentSound;
    std::unique_ptr<TFileAndMemoryStream> DocumentStore;
    std::unique_ptr<TWaveDevice> Audio;
    std::unique_ptr<TRecordForm> Form;
};

// gtest names a case of a table by its Name.
template <typename TCase>
    requires requires(const TCase& Case) { Case.Name; }
// The constraint admits only case types with a Name member; gtest finds this overload by
// argument-dependent lookup, as it shares their namespace, and prints the name instead of the
// struct's raw bytes.
void PrintTo(const TCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// ---- showing the dialog ----------------------------------------------------------------------------

struct TShowCase {
    const char* Name;
    quint32 Rate;  // 0: the format the dialog starts with
    quint8 Channels;
    const char* Label;
};

// Adds the table's parameter to the common fixture, so each row gets a fresh dialog and device
// from SetUp.
class RecordFormShow : public RecordFormTest, public ::testing::WithParamInterface<TShowCase> {};

TEST_P(RecordFormShow, ShowsTheFormatAndReadiesTheInputAndTheMeter)
{
    const TShowCase& Case = GetParam();
    // Rate 0 keeps the constructor's format; Channels of such a row is then never read.
    if (Case.Rate != 0) {
        Form->Rate = Case.Rate;
        Form->Channels = Case.Channels;
    }
    Form->show();

    EXPECT_EQ(Form->SampleLabel->text(), QString::fromLatin1(Case.Label));
    EXPECT_EQ(Form->StatusLabel->text(), QStringLiteral(" Waiting..."));
    // Before any click: Stop is the only disabled button.
    EXPECT_EQ(ButtonState(*Form), QStringLiteral("AR-CX"));
    EXPECT_EQ(Audio->RecordBufferCount, 4);
    EXPECT_EQ(Audio->RecordRate, Form->Rate);
    EXPECT_EQ(Audio->RecordChannels, Form->Channels);
    EXPECT_EQ(Audio->RecordedBytes, 0);
    // The null device has an input, so there is a meter.
    EXPECT_TRUE(Form->MonitorCheckbox->isChecked());
    EXPECT_TRUE(Form->MonitorCheckbox->isEnabled());
    EXPECT_TRUE(Form->MeterData1->Active());
    EXPECT_EQ(Form->LedLadder1->Max(), plat::PeakMeter::Maximum);
    // The input writes to a new store of the dialog's, never to the document's.
    EXPECT_NE(Audio->Store, DocumentStore.get());
    // Showing creates exactly one recording file, in Folder.
    EXPECT_EQ(RecordingFiles().size(), 1);
}

// The generator names each instance after its row; gtest accepts only letters, digits and
// underscores in such names, so the Name fields keep to those.
INSTANTIATE_TEST_SUITE_P(
    Formats, RecordFormShow,
    ::testing::Values(TShowCase{"StartFormat", 0, 0, "Sample Type: 16 Bit / 44100 hz mono"},
                      TShowCase{"DocumentFormat", 22050, 2, "Sample Type: 16 Bit / 22050 hz stereo"}),
    [](const ::testing::TestParamInfo<TShowCase>& Info) { return std::string(Info.param.Name); });

// ---- buttons ---------------------------------------------------------------------------------------

struct TButtonStep {
    // A pointer to member, so a step names a button without naming a form; each test applies it to
    // its own Form.
    QPushButton* TRecordForm::*Button;
    const char* Status;
    const char* Buttons;  // ButtonState after the click
    bool InputOpen;
    bool Recording;
};

struct TButtonCase {
    const char* Name;
    std::vector<TButtonStep> Steps;
};

class RecordFormButtons : public RecordFormTest, public ::testing::WithParamInterface<TButtonCase> {};

TEST_P(RecordFormButtons, ButtonsAndInputFollowTheState)
{
    Form->show();
    int Step = 0;
    for (const TButtonStep& Click : GetParam().Steps) {
        SCOPED_TRACE(Step++);
        ((*Form).*Click.Button)->click();
        EXPECT_EQ(Form->StatusLabel->text(), QString::fromLatin1(Click.Status));
        EXPECT_EQ(ButtonState(*Form), QString::fromLatin1(Click.Buttons));
        EXPECT_EQ(Audio->InputOpen, Click.InputOpen);
        EXPECT_EQ(Audio->Recording, Click.Recording);
    }
}

// Armed: the input is open but nothing is written; only Record, Stop and Close are offered.
const TButtonStep Arm{&TRecordForm::ArmButton, " Armed", "-RS-X", true, false};
// While recording only Stop is enabled, so neither Change nor Close can act on a running take.
const TButtonStep Record{&TRecordForm::RecordButton, " Recording", "--S--", true, true};
// Stop returns to exactly the state the dialog shows with, which is what lets TwoTakes arm and
// record again.
const TButtonStep Stop{&TRecordForm::StopButton, " Waiting...", "AR-CX", false, false};

INSTANTIATE_TEST_SUITE_P(
    Sequences, RecordFormButtons,
    ::testing::Values(TButtonCase{"ArmRecordStop", {Arm, Record, Stop}},
                      TButtonCase{"RecordWithoutArming", {Record, Stop}},
                      TButtonCase{"ArmThenStop", {Arm, Stop}},
                      TButtonCase{"TwoTakes", {Record, Stop, Arm, Record, Stop}}),
    [](const ::testing::TestParamInfo<TButtonCase>& Info) { return std::string(Info.param.Name); });

// ---- recording and closing -------------------------------------------------------------------------

struct TTakeCase {
    const char* Name;
    quint32 Rate;
    quint8 Channels;
    int SoundBytes;
    // The second row asks for three full buffers, so the take spans several buffers and not just
    // one.
    qint32 MinBytes;  // recorded before the stop: past several full buffers, or only a part of one
};

class RecordFormTakes : public RecordFormTest, public ::testing::WithParamInterface<TTakeCase> {};

TEST_P(RecordFormTakes, AKeptRecordingHoldsExactlyTheSamplesFedInItsFormat)
{
    const TTakeCase& Case = GetParam();
    Form->Rate = Case.Rate;
    Form->Channels = Case.Channels;
    Form->show();
    // Starting at 7 makes every sample distinct and non-zero, so a lost, repeated or shifted block
    // shows in the byte comparison.
    const QByteArray Sound = Staircase(Case.SoundBytes, 7);
    RecordTake(Sound, Case.MinBytes);
    Form->CloseButton->click();

    ASSERT_TRUE(Form->RecordingKept());
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(Form->Rate, Case.Rate);
    EXPECT_EQ(Form->Channels, Case.Channels);
    EXPECT_EQ(Form->Bits, 16);
    const qint32 Length = Form->RecordedLength();
    // The length is at least the sound fed, since the stop comes only after the input has given it
    // whole, and it keeps whole frames: 2 bytes per channel, so a multiple of 4 for stereo.
    EXPECT_GE(Length, Case.SoundBytes);
    EXPECT_EQ(Length % (2 * Case.Channels), 0);
    ExpectDocumentUntouched();

    // TakeRecording hands the store over once; the second call returns null.
    std::unique_ptr<TFileAndMemoryStream> Recording(Form->TakeRecording());
    ASSERT_TRUE(Recording);
    EXPECT_EQ(Form->TakeRecording(), nullptr);
    EXPECT_FALSE(Recording->InMemory());
    EXPECT_EQ(QFileInfo(Recording->FileName()).absolutePath(), QDir(Folder).absolutePath());
    // The sound fed, then the silence the input gives after its end.
    const QByteArray Expected = (Sound + QByteArray(Length, '\0')).left(Length);
    EXPECT_EQ(StoreBytes(*Recording), Expected);

    // The store is the caller's now: the dialog going leaves its file alone.
    Form.reset();
    EXPECT_EQ(RecordingFiles().size(), 1);
    FreeTempStore(Recording.get());
    EXPECT_TRUE(RecordingFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Takes, RecordFormTakes,
    ::testing::Values(TTakeCase{"PartOfOneBufferMono", 8000, 1, 5000, 0},
                      TTakeCase{"SeveralBuffersStereo", 48000, 2, 90000, 3 * qint32(TWaveDevice::RecordBufferBytes)}),
    [](const ::testing::TestParamInfo<TTakeCase>& Info) { return std::string(Info.param.Name); });

TEST_F(RecordFormTest, ASecondTakeReplacesTheFirst)
{
    Form->Rate = 48000;
    Form->show();
    // The first take is longer than the second, so a store that was only rewritten from its start
    // would keep the first take's tail; the size check below rules that out.
    RecordTake(Staircase(40000, 100), 2 * qint32(TWaveDevice::RecordBufferBytes));
    const QByteArray Second = Staircase(3000, 20000);
    // MinBytes 1 makes sure the second take got at least one byte before it is stopped.
    RecordTake(Second, 1);
    Form->CloseButton->click();

    ASSERT_TRUE(Form->RecordingKept());
    std::unique_ptr<TFileAndMemoryStream> Recording(Form->TakeRecording());
    ASSERT_TRUE(Recording);
    const qint32 Length = Form->RecordedLength();
    EXPECT_EQ(Recording->GetSize(), Length);
    EXPECT_EQ(StoreBytes(*Recording), (Second + QByteArray(Length, '\0')).left(Length));
    FreeTempStore(Recording.get());
}

// Leaving by the Close button or by closing the window itself.
enum class TCloseKind { CloseButton, Window };

struct TDiscardCase {
    const char* Name;
    std::vector<QPushButton* TRecordForm::*> Clicks;
    TCloseKind Close;
};

class RecordFormDiscards : public RecordFormTest, public ::testing::WithParamInterface<TDiscardCase> {};

TEST_P(RecordFormDiscards, ClosingWithoutARecordingLeavesTheDocumentAndDeletesTheFile)
{
    const TDiscardCase& Case = GetParam();
    Form->Rate = 48000;
    Form->show();
    plat::NullWaveDevice::SetInputSound(Staircase(20000, 3));
    for (QPushButton* TRecordForm::*Button : Case.Clicks)
        ((*Form).*Button)->click();
    // Only when Record was clicked: the close then happens with bytes already flowing into the
    // dialog's store.
    if (Audio->Recording) {
        ASSERT_TRUE(WaitUntil([&] { return Audio->RecordedBytes > 0; }, RecordTimeoutMs));
    }
    if (Case.Close == TCloseKind::CloseButton)
        Form->CloseButton->click();
    else
        Form->close();

    EXPECT_FALSE(Form->RecordingKept());
    EXPECT_EQ(Form->TakeRecording(), nullptr);
    EXPECT_FALSE(Audio->InputOpen);
    EXPECT_FALSE(Audio->Recording);
    EXPECT_TRUE(RecordingFiles().isEmpty());
    ExpectDocumentUntouched();
    // Nothing reaches the document's store after the dialog closed.
    PumpForPeriods(2);
    ExpectDocumentUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Closes, RecordFormDiscards,
    ::testing::Values(TDiscardCase{"NothingRecorded", {}, TCloseKind::CloseButton},
                      TDiscardCase{"ClosedWhileArmed", {&TRecordForm::ArmButton}, TCloseKind::CloseButton},
                      TDiscardCase{"WindowClosedWhileRecording", {&TRecordForm::RecordButton}, TCloseKind::Window}),
    [](const ::testing::TestParamInfo<TDiscardCase>& Info) { return std::string(Info.param.Name); });

// ---- failures ----------------------------------------------------------------------------------------

TEST_F(RecordFormTest, AFailedWriteToTheStoreStopsTheRecordingKeepsWhatWasWrittenAndIsShownOnce)
{
    // All sizes in this test count whole record buffers.
    constexpr qint32 Buffer = qint32(TWaveDevice::RecordBufferBytes);
    Form->Rate = 48000;
    Form->show();
    // Eight buffers of sound, well past what the file may hold.
    const QByteArray Sound = Staircase(8 * Buffer, 11);
    plat::NullWaveDevice::SetInputSound(Sound);
    {
        // The store's file takes three buffers and a part of the fourth.
        TFileSizeLimit Limit(3 * Buffer + 1000);
        // The limit and the expected box exist only inside this block, which spans the recording
        // and its end.
        ScriptedMessages Boxes;
        Boxes.ExpectContaining("Cannot write file", plat::mrOk);
        Form->RecordButton->click();
        ASSERT_TRUE(WaitUntil([&] { return !Audio->InputOpen; }, RecordTimeoutMs)) << "the recording went on";
        // After the input has closed, two more periods give a late buffer or a second error box
        // time to show up.
        PumpForPeriods(2);
    }
    EXPECT_FALSE(Audio->Recording);
    // The 1000 bytes of the fourth buffer that the file partly took are not counted: only the
    // three whole buffers written are.
    EXPECT_EQ(Audio->RecordedBytes, 3 * Buffer);
    // The status may change after the input closes, so it is waited for instead of checked at
    // once.
    EXPECT_TRUE(WaitUntil([&] { return Form->StatusLabel->text() == " Waiting..."; }, 2000));
    EXPECT_EQ(ButtonState(*Form), "AR-CX");

    Form->CloseButton->click();
    ASSERT_TRUE(Form->RecordingKept());
    EXPECT_EQ(Form->RecordedLength(), 3 * Buffer);
    std::unique_ptr<TFileAndMemoryStream> Recording(Form->TakeRecording());
    ASSERT_TRUE(Recording);
    // Only the counted bytes are compared, because the file may also hold part of the fourth
    // buffer.
    EXPECT_EQ(StoreBytes(*Recording).left(3 * Buffer), Sound.left(3 * Buffer));
    FreeTempStore(Recording.get());
    ExpectDocumentUntouched();
}

struct TOpenFailureCase {
    const char* Name;
    QPushButton* TRecordForm::*Button;
};

class RecordFormOpenFailure : public RecordFormTest, public ::testing::WithParamInterface<TOpenFailureCase> {};

TEST_P(RecordFormOpenFailure, StopsAtTheDevicesOneErrorAndWaitsAgain)
{
    Form->Rate = 1000;  // no input takes it
    Form->show();
    {
        ScriptedMessages Boxes;
        // The same message is expected from both Arm and Record, one instance per button.
        Boxes.ExpectContaining("Soundcard cannot cope with sample rate", plat::mrOk);
        ((*Form).*GetParam().Button)->click();
    }
    EXPECT_FALSE(Audio->InputOpen);
    EXPECT_FALSE(Audio->Recording);
    // After the refused open the dialog is back in its starting state, with Stop disabled.
    EXPECT_EQ(Form->StatusLabel->text(), " Waiting...");
    EXPECT_EQ(ButtonState(*Form), "AR-CX");
    Form->CloseButton->click();
    EXPECT_FALSE(Form->RecordingKept());
    ExpectDocumentUntouched();
}

INSTANTIATE_TEST_SUITE_P(Buttons, RecordFormOpenFailure,
                         ::testing::Values(TOpenFailureCase{"Arm", &TRecordForm::ArmButton},
                                           TOpenFailureCase{"Record", &TRecordForm::RecordButton}),
                         [](const ::testing::TestParamInfo<TOpenFailureCase>& Info) {
                             return std::string(Info.param.Name);
                         });

// ---- format, times and meter -----------------------------------------------------------------------

TEST_F(RecordFormTest, ChangeTakesTheChosenFormatOnlyWhenConfirmed)
{
    Form->show();
    bool Confirm = true;
    int Calls = 0;
    // The callback gets the current format by reference, writes the new one only when it confirms,
    // and returns whether it did; both calls must see 44100 Hz mono, because the declined first
    // call changed nothing.
    Form->ChooseFormat = [&](quint16& Bits, quint32& Rate, quint8& Channels) {
        ++Calls;
        EXPECT_EQ(Bits, 16);
        EXPECT_EQ(Rate, 44100u);
        EXPECT_EQ(Channels, 1);
        if (Confirm) {
            Rate = 22050;
            Channels = 2;
        }
        return Confirm;
    };

    Confirm = false;
    Form->ChangeButton->click();
    EXPECT_EQ(Form->SampleLabel->text(), QStringLiteral("Sample Type: 16 Bit / 44100 hz mono"));
    EXPECT_EQ(Audio->RecordRate, 44100u);
    EXPECT_EQ(Audio->RecordChannels, 1);

    Confirm = true;
    Form->ChangeButton->click();
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(Form->SampleLabel->text(), QStringLiteral("Sample Type: 16 Bit / 22050 hz stereo"));
    EXPECT_EQ(Form->Rate, 22050u);
    EXPECT_EQ(Form->Channels, 2);
    EXPECT_EQ(Audio->RecordRate, 22050u);
    EXPECT_EQ(Audio->RecordChannels, 2);
}

TEST_F(RecordFormTest, TheRecordedTimeCountsFramesOfTheRecordingFormat)
{
    // In units of sample frames; a 16-bit mono frame is 2 bytes, so 9600 recorded bytes should
    // read 4800.
    MakeForm(2);  // sample frames
    Form->Rate = 48000;
    Form->Channels = 1;
    Form->show();
    plat::NullWaveDevice::SetInputSound(Staircase(20000, 1));
    Form->RecordButton->click();
    ASSERT_TRUE(WaitUntil([&] { return Audio->RecordedBytes > 0; }, RecordTimeoutMs));
    // The timer handler is called directly so that the label is read right after it ran.
    Form->supertimer1Timer(Form->supertimer1);
    EXPECT_EQ(Form->RecordedTime->text(), plat::IntToStr(Audio->RecordedBytes / 2));
    Form->StopButton->click();
}

TEST_F(RecordFormTest, TheMeterShowsTheLeftPeakWhileMonitoring)
{
    Form->Channels = 2;
    Form->Rate = 8000;
    Form->show();
    // Three seconds of 16-bit stereo at 8000 Hz: 8000 frames x 4 bytes x 3 = 96000 bytes.
    QByteArray Sound(8000 * 4 * 3, '\0');
    for (int Frame = 0; Frame < Sound.size() / 4; ++Frame) {
        // The left channel alternates between 150 and -20000 while the right holds 31000; a
        // position of 20000 shows the meter takes the left channel's peak magnitude and ignores
        // the larger right one.
        qToLittleEndian<qint16>(Frame % 2 ? -20000 : 150, Sound.data() + Frame * 4);
        qToLittleEndian<qint16>(31000, Sound.data() + Frame * 4 + 2);
    }
    plat::NullWaveDevice::SetInputSound(Sound);
    Form->RecordButton->click();
    // The dialog's own timer moves the ladder.
    EXPECT_TRUE(WaitUntil([&] { return Form->LedLadder1->Position() == 20000; }, RecordTimeoutMs));

    // Unchecking Monitor stops the meter and clears the ladder; the direct timer call below shows
    // a tick no longer moves it.
    Form->MonitorCheckbox->click();
    EXPECT_FALSE(Form->MeterData1->Active());
    EXPECT_EQ(Form->LedLadder1->Position(), 0);
    Form->supertimer1Timer(Form->supertimer1);
    EXPECT_EQ(Form->LedLadder1->Position(), 0);
    Form->StopButton->click();
}

// ---- LED ladder ------------------------------------------------------------------------------------

struct TLadderCase {
    const char* Name;
    TLadderOrientation Orientation;
    int Width, Height;
    int LedCount;  // as set
    int Spacing;
    int Max, Position;
    int Leds;        // LEDs there are
    int Lit;         // LEDs lit, from index 0
    int LastGreen;   // highest index of the green band
    int LastOrange;  // highest index of the orange band
};

class LedLadderPaint : public ::testing::TestWithParam<TLadderCase> {};

TEST_P(LedLadderPaint, LitLedsAndColourBands)
{
    const TLadderCase& Case = GetParam();
    TLedLadder Ladder;
    Ladder.resize(Case.Width, Case.Height);
    Ladder.SetOrientation(Case.Orientation);
    Ladder.SetBorderStyle(TLadderBorder::None);
    Ladder.SetLedCount(Case.LedCount);
    Ladder.SetSpacing(Case.Spacing);
    Ladder.SetMax(Case.Max);
    Ladder.SetPosition(Case.Position);
    ASSERT_EQ(Ladder.LedCount(), Case.Leds);
    // grab renders the widget off screen, so the painting can be checked without showing it.
    const QImage Image = Ladder.grab().toImage();

    for (int Index = 0; Index < Case.Leds; ++Index) {
        SCOPED_TRACE(Index);
        QPoint Centre;
        if (Case.Orientation == TLadderOrientation::Horizontal) {
            // Horizontal LEDs step W + Spacing from the left: 232 / 77 = 3 with no spacing, so LED
            // 10's centre is at x = 10 x 3 + 1 = 31.
            const int W = Case.Width / Case.Leds - Case.Spacing;
            Centre = QPoint(Index * (W + Case.Spacing) + W / 2, Case.Height / 2);
        } else {
            // Vertical LEDs count from the bottom: with H = 200 / 10 = 20 and spacing 2, LED 0's
            // centre is at y = 20 x 9 + 18 / 2 = 189.
            const int H = Case.Height / Case.Leds;
            Centre = QPoint(Case.Width / 2, H * (Case.Leds - Index - 1) + (H - Case.Spacing) / 2);
        }
        const bool Lit = Index < Case.Lit;
        QColor Expected;
        // The band depends only on the index and whether the LED is lit only on Position; each
        // band has a bright colour for lit and a dim one for unlit.
        if (Index <= Case.LastGreen)
            Expected = Lit ? QColor(0, 255, 0) : QColor(0, 128, 0);
        else if (Index <= Case.LastOrange)
            Expected = Lit ? QColor(255, 128, 0) : QColor(168, 84, 0);
        else
            Expected = Lit ? QColor(255, 0, 0) : QColor(128, 0, 0);
        EXPECT_EQ(Image.pixelColor(Centre).name(), Expected.name());
    }
}

// In VerticalRoundsUp, 7 / 20 x 10 = 3.5 rounds half to even, to 4; in NoLedsBecomesOne a count of
// 0 gives one LED, lit because Position equals Max.
INSTANTIATE_TEST_SUITE_P(
    Cases, LedLadderPaint,
    ::testing::Values(
        // 25 / 50 x 77 = 38.5: 38 lit.
        TLadderCase{"RecordingMeterHalfWay", TLadderOrientation::Horizontal, 232, 18, 77, 0, 50, 25, 77, 38, 62, 69},
        TLadderCase{"RecordingMeterFull", TLadderOrientation::Horizontal, 232, 18, 77, 0, 50, 50, 77, 77, 62, 69},
        // 5 / 20 x 10 = 2.5: 2 lit; LED 0 at the bottom.
        TLadderCase{"VerticalHalvesToEven", TLadderOrientation::Vertical, 30, 200, 10, 2, 20, 5, 10, 2, 8, 9},
        TLadderCase{"VerticalRoundsUp", TLadderOrientation::Vertical, 30, 200, 10, 2, 20, 7, 10, 4, 8, 9},
        TLadderCase{"NoLedsBecomesOne", TLadderOrientation::Vertical, 30, 200, 0, 2, 10, 10, 1, 1, 1, 1}),
    [](const ::testing::TestParamInfo<TLadderCase>& Info) { return std::string(Info.param.Name); });

// A ladder as constructed, with its default size and border: each of the four corner pixels must
// be black.
TEST(LedLadder, ASingleBorderIsABlackFrame)
{
    TLedLadder Ladder;
    ASSERT_EQ(Ladder.size(), QSize(30, 200));
    const QImage Framed = Ladder.grab().toImage();
    for (const QPoint Corner : {QPoint(0, 0), QPoint(29, 0), QPoint(0, 199), QPoint(29, 199)})
        EXPECT_EQ(Framed.pixelColor(Corner), QColor(Qt::black));
}

}  // namespace
