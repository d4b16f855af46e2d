// The Sampler Transfer dialog against a sampler written from the Sample Dump Standard, over loopback
// MIDI ports: a segment run numbered from the position and the profile's offset, an abort the sampler
// hears as CANCEL, receives that become the document only when whole (with the sound before them as
// the undo, copied while the window answers), and the profile check.

#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/UndoThread.h"
#include "platform/threads/MainThread.h"
#include "platform/registry/Registry.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "tests/peers/sds/LoopbackSdsSampler.h"
#include "tests/sampler/FakeSamplerHost.h"
#include "tests/sampler/SampleWords.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WatchedSampleStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TMode = TSdsSampler::TReceiveMode;
using TFault = TSdsSampler::TSendFault;

constexpr quint8 TransferChannel = 4;  // the profile's MIDI channel 5

QByteArray LittleEndianWords(const std::vector<qint16>& Samples)
{
    QByteArray Bytes(qsizetype(2 * Samples.size()), '\0');
    for (std::size_t I = 0; I < Samples.size(); ++I)
        qToLittleEndian(Samples[I], Bytes.data() + 2 * I);
    return Bytes;
}

QByteArray StoreBytes(TFileAndMemoryStream* Store, qint64 Count)
{
    QByteArray Bytes(Count, '\0');
    Store->SetPosition(0);
    Store->ReadBuffer(Bytes.data(), qint32(Count));
    return Bytes;
}

// The document and its undo snapshot.
struct TDocState {
    QByteArray Sound;
    qint32 Length = 0;
    quint16 Channels = 0;
    quint32 Rate = 0;
    TFileAndMemoryStream* UndoStoreUsed = nullptr;
    QByteArray UndoBytes;
    quint8 UndoKindUsed = 0;
    quint32 UndoStart = 0;
    quint32 UndoEnd = 0;
    qint32 UndoInsert = 0;
    qint32 UndoRate = 0;
    quint8 UndoChannels = 0;
};

TDocState State()
{
    TDocState Doc;
    Doc.Sound = StoreBytes(SampleStore, SampleDataLength);
    Doc.Length = SampleDataLength;
    Doc.Channels = ChannelCount;
    Doc.Rate = SampleRate;
    Doc.UndoStoreUsed = UndoStore;
    Doc.UndoBytes = StoreBytes(UndoStore, UndoStore->GetSize());
    Doc.UndoKindUsed = UndoKind;
    Doc.UndoStart = UndoRangeStart;
    Doc.UndoEnd = UndoRangeEnd;
    Doc.UndoInsert = DocWindow->UndoInsertLength;
    Doc.UndoRate = UndoSampleRate;
    Doc.UndoChannels = UndoChannelCount;
    return Doc;
}

// The names of the values that differ; empty when none does.
std::string Difference(const TDocState& A, const TDocState& B)
{
    std::string Names;
    const auto Check = [&](bool Same, const char* Name) {
        if (!Same)
            Names += std::string(Names.empty() ? "" : ", ") + Name;
    };
    Check(A.Sound == B.Sound, "sound");
    Check(A.Length == B.Length, "length");
    Check(A.Channels == B.Channels, "channels");
    Check(A.Rate == B.Rate, "rate");
    Check(A.UndoStoreUsed == B.UndoStoreUsed, "undo store");
    Check(A.UndoBytes == B.UndoBytes, "undo bytes");
    Check(A.UndoKindUsed == B.UndoKindUsed, "undo kind");
    Check(A.UndoStart == B.UndoStart && A.UndoEnd == B.UndoEnd, "undo range");
    Check(A.UndoInsert == B.UndoInsert, "undo insert length");
    Check(A.UndoRate == B.UndoRate && A.UndoChannels == B.UndoChannels, "undo format");
    return Names;
}

class SampleTransferDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Peer = TLoopbackSdsSampler::Add(QStringLiteral("Sampler"), TransferChannel);
        Host.Drivers().Wire(&Host.SegmentReader());
        Host.Drivers().SDST->SettleTime = 20ms;
        Host.Drivers().SDST->ReplyTimeout = 1000ms;
        SampleStore = new TFileAndMemoryStream(true, 0, QString());
        UndoStore = new TFileAndMemoryStream(true, 0, QString());
        Window.EnableUndo = true;
        Window.TempFolder = TestDir();
    }

    void TearDown() override
    {
        Form.reset();
        SMDIForm = nullptr;
        delete SampleStore;
        FreeTempStore(UndoStore);  // an undo makes its store on a file
        delete UndoStore;
        ResetDocumentState();
        TransferAbort = false;
        ProfileIndex = 0;
    }

    static void StoreProfile(qint32 Offset, bool OpenLoop = false)
    {
        TSamplerProfile Profile;
        Profile.MidiChannel = TransferChannel + 1;
        Profile.SampleNumberOffset = Offset;
        Profile.OpenLoop = OpenLoop;
        plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Registry.OpenKey(QString::fromUtf16(OstrelSamplerProfilesKey), true));
        Registry.WriteBinaryData("SDS", Profile.ToBytes());
    }

    // A mono 44.1 kHz document of Samples with the locators around the whole sound and the segment
    // boundaries at the given sample positions.
    void LoadDocument(const std::vector<qint16>& Samples, const std::vector<int>& Boundaries = {})
    {
        SampleStore->SetSize(0);
        SampleStore->SetPosition(0);
        for (qint16 Sample : Samples) {
            char Le[2];
            qToLittleEndian(Sample, Le);
            SampleStore->WriteBuffer(Le, 2);
        }
        SampleDataLength = qint32(Samples.size() * 2);
        ChannelCount = 1;
        SampleRate = 44100;
        BitsPerSample = 16;
        LinkedChannels = false;
        FirstChannel = LastChannel = 1;
        LoopStart = 0;
        LoopEnd = quint32(SampleDataLength);
        SegmentList[0] = TSlicePoint();
        SegmentListCount = quint32(Boundaries.size());
        for (std::size_t I = 0; I < Boundaries.size(); ++I) {
            SegmentList[I + 1] = TSlicePoint();
            SegmentList[I + 1].Position = Boundaries[I] * 2;
            SegmentList[I + 1].Channel = 1;
        }
        SegmentList[Boundaries.size() + 1] = TSlicePoint();
        SegmentList[Boundaries.size() + 1].Position = SampleDataLength;
        FileLoaded = true;
        Host.Document = "/music/Loop.take.wav";
    }

    // The snapshot of an edit made before the transfer, which a receive that does not become the
    // document leaves as it was.
    void GiveEarlierUndo()
    {
        UndoStore->SetSize(0);
        UndoStore->SetPosition(0);
        const QByteArray Earlier = StaircaseWords(50, 3);
        UndoStore->WriteBuffer(Earlier.constData(), qint32(Earlier.size()));
        UndoKind = 10;
        UndoRangeStart = 40;
        UndoRangeEnd = quint32(Earlier.size());
        Window.UndoInsertLength = 0;
        UndoSampleRate = 44100;
        UndoChannelCount = 1;
    }

    // Undo, as the Edit menu runs it.
    void Undo()
    {
        bool Done = false;
        TEditResult Result;
        auto* Thread = new TUndoThread(QStringLiteral("&Undo"));
        Thread->FreeOnTerminate = true;
        Thread->OnTerminate = [&](plat::TThread* Sender) {
            Result = static_cast<TEditWorker*>(Sender)->Result();
            Done = true;
        };
        Thread->Start();
        ASSERT_TRUE(WaitUntil([&] { return Done; }, 60000));
        EXPECT_EQ(Result.Outcome, TEditOutcome::Done) << Result.Error.toStdString();
    }

    QByteArray Document() const
    {
        SampleStore->SetPosition(0);
        QByteArray Bytes(SampleStore->GetSize(), '\0');
        SampleStore->ReadBuffer(Bytes.data(), Bytes.size());
        return Bytes;
    }

    void Open()
    {
        Form = std::make_unique<TSMDIForm>();
        SMDIForm = Form.get();
        Form->show();
    }

    bool WaitIdle(int Ms = 20000)
    {
        return WaitUntil([&] { return !Form->Transferring(); }, Ms);
    }

    THeadlessDocumentWindow Window;
    TFakeSamplerHost Host;
    std::shared_ptr<TLoopbackSdsSampler> Peer;
    std::unique_ptr<TSMDIForm> Form;
};

TEST_F(SampleTransferDialogTest, SegmentsAreNumberedFromThePositionPlusTheOffset)
{
    StoreProfile(10);
    const std::vector<qint16> Sound = FullScaleRamp(400, 251);
    LoadDocument(Sound, {100, 200, 300});
    Open();
    ASSERT_EQ(CurrentDriver, Host.Drivers().SDST.get());
    EXPECT_EQ(Form->ListButton->text(), "Wait For Send");
    Form->PositionUpDown->setValue(5);

    ScriptedMessages Boxes;
    Boxes.Expect("Transfer complete!", plat::mtInformation, plat::mbOK, plat::mrOk);
    Form->SendAllClick();
    EXPECT_FALSE(Form->RequestButton->isEnabled());
    ASSERT_TRUE(WaitIdle());
    Boxes.VerifyAllShown();

    for (int Segment = 0; Segment < 4; ++Segment) {
        const TSdsSampler::TSample Got = Peer->Sampler.Sample(15 + Segment);
        ASSERT_TRUE(Got.Complete) << "sample " << 15 + Segment;
        EXPECT_EQ(Got.Data, std::vector<qint16>(Sound.begin() + 100 * Segment, Sound.begin() + 100 * (Segment + 1)));
    }
    EXPECT_TRUE(Peer->Sampler.Sample(19).Data.empty());
    // One dump a segment; a header answered late may go twice, but names no other sample.
    std::set<int> HeaderNumbers;
    for (const auto& Message : Peer->Sampler.Heard()) {
        if (Message.size() > 5 && Message[3] == 0x01)
            HeaderNumbers.insert(Message[4] | Message[5] << 7);
    }
    EXPECT_EQ(HeaderNumbers, (std::set<int>{15, 16, 17, 18}));
    EXPECT_TRUE(Form->RequestButton->isEnabled());
    EXPECT_EQ(Host.BusyChanges.back(), false);
    EXPECT_EQ(Host.TemplateSaves, 1);
}

// A send the user chose open loop listens to nothing: it ends with "Transfer complete!" once every
// packet has left the port, and claims no answer it never listened for.
TEST_F(SampleTransferDialogTest, AnOpenLoopSendEndsWithTransferCompleteOnceEveryPacketHasGone)
{
    StoreProfile(0, true);
    Peer->Sampler.Mode = TMode::OpenLoop;
    const std::vector<qint16> Sound = FullScaleRamp(100, 251);
    LoadDocument(Sound);
    Open();

    ScriptedMessages Boxes;
    Boxes.Expect("Transfer complete!", plat::mtInformation, plat::mbOK, plat::mrOk);
    Form->SendRegionClick();
    ASSERT_TRUE(WaitIdle());
    Boxes.VerifyAllShown();
    EXPECT_EQ(Peer->Sampler.Sample(0).Data, Sound);
}

TEST_F(SampleTransferDialogTest, AnAbortIsHeardAsCancelAndReportedWithoutSuccess)
{
    StoreProfile(0);
    Peer->Sampler.Mode = TMode::Wait200ms;
    LoadDocument(FullScaleRamp(120 * 40, 251));
    Open();

    ScriptedMessages Boxes;
    Boxes.Expect("Operation aborted!", plat::mtInformation, plat::mbOK, plat::mrOk);
    Form->SendRegionClick();
    ASSERT_TRUE(WaitUntil([&] { return Peer->Sampler.CountHeard(0x02) >= 2; }));
    Form->AbortClick();
    // The controls come back only when the send has ended.
    EXPECT_FALSE(Form->RequestButton->isEnabled());
    ASSERT_TRUE(WaitIdle());
    Boxes.VerifyAllShown();
    EXPECT_TRUE(Peer->Sampler.WaitFor([&] { return Peer->Sampler.CountHeard(0x7D) >= 1; }, 2000));
    EXPECT_TRUE(Form->SendRegionButton->isEnabled());
    EXPECT_FALSE(Form->AbortButton->isEnabled());
}

TEST_F(SampleTransferDialogTest, ASendStillRunningWhenTheDialogGoesIsAbortedFirst)
{
    StoreProfile(0);
    Peer->Sampler.Mode = TMode::Silent;
    LoadDocument(FullScaleRamp(1000, 251));
    Open();
    Form->SendRegionClick();
    ASSERT_TRUE(WaitUntil([&] { return Peer->Sampler.CountHeard(0x01) >= 1; }));
    Form.reset();
    SMDIForm = nullptr;
    EXPECT_TRUE(Peer->Sampler.WaitFor([&] { return Peer->Sampler.CountHeard(0x7D) >= 1; }, 2000));
}

TEST_F(SampleTransferDialogTest, AFailedReceiveLeavesTheDocumentAndItsUndoAsTheyWere)
{
    StoreProfile(0);
    LoadDocument(FullScaleRamp(300, 251), {150});
    GiveEarlierUndo();
    const QByteArray Before = Document();
    const TDocState BeforeState = State();
    Peer->Sampler.Store(7, FullScaleRamp(100, 251), 22676);
    Open();
    Form->PositionUpDown->setValue(7);
    for (const TFault Fault : {TFault::ZeroPeriod, TFault::ShortHeader}) {
        Peer->Sampler.Fault = Fault;
        ScriptedMessages Boxes;
        Boxes.ExpectContaining("", plat::mrOk);
        Form->RequestClick();
        ASSERT_TRUE(WaitIdle());
        Boxes.VerifyAllShown();
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Document(), Before);
        EXPECT_EQ(SampleDataLength, 600);
        EXPECT_EQ(SampleRate, 44100u);
        EXPECT_EQ(Difference(State(), BeforeState), "");
        EXPECT_TRUE(Host.ReceivedNames.isEmpty());
    }
}

// A sample that is not 16-bit and ports that do not open are told in error boxes.
TEST_F(SampleTransferDialogTest, AnEightBitSampleAndPortsThatDoNotOpenAreErrors)
{
    StoreProfile(0);
    Open();
    {
        ScriptedMessages Boxes;
        Boxes.Expect("Incorrect sample format (must be 16 bit!)", plat::mtError, plat::mbOK, plat::mrOk);
        Form->ListClick();
        ASSERT_TRUE(WaitUntil([&] { return Peer->ConnectedInputs() > 0; }));
        Peer->Send({0xF0, 0x7E, TransferChannel, 0x01, 0x04, 0x00, 0x08, 0x14, 0x31, 0x01, 0x64, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x7F, 0xF7});
        ASSERT_TRUE(WaitIdle());
        Boxes.VerifyAllShown();
    }
    Peer.reset();  // the profile's MIDI ports are gone
    ScriptedMessages Boxes;
    Boxes.Expect("Error opening midi devices!", plat::mtError, plat::mbOK, plat::mrOk);
    Form->RequestClick();
    ASSERT_TRUE(WaitIdle());
    Boxes.VerifyAllShown();
}

TEST_F(SampleTransferDialogTest, AWholeReceiveBecomesTheDocumentWithItsRateRounded)
{
    StoreProfile(3);
    LoadDocument(FullScaleRamp(300, 251));
    const std::vector<qint16> Sample = FullScaleRamp(250, 251);
    Peer->Sampler.Store(12, Sample, 22679);  // 44,093 Hz
    Open();
    Form->PositionUpDown->setValue(9);
    Form->RequestClick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(SampleDataLength, 500);
    EXPECT_EQ(ChannelCount, 1);
    EXPECT_EQ(SampleRate, 44100u);
    EXPECT_EQ(Host.WaveRate, 44100u);
    EXPECT_EQ(Host.ReceivedNames, QStringList{"Untitled.wav"});
    QByteArray Expected;
    for (qint16 Value : Sample) {
        char Le[2];
        qToLittleEndian(Value, Le);
        Expected.append(Le, 2);
    }
    EXPECT_EQ(Document().left(500), Expected);
    // The document before the receive is the undo snapshot.
    EXPECT_EQ(UndoKind, 11);
    EXPECT_EQ(UndoRangeEnd, 600u);
}

// With undo on, a worker copies the sound a whole sample replaces before the sample takes its place.
// The window answers meanwhile (its timer events arrive while the copy runs); the status panel shows
// the copy; "Abort dump" or a store error during the copy leaves the sound and the undo the user had,
// and a whole copy becomes the undo that brings the sound before the receive back.
TEST_F(SampleTransferDialogTest, TheUndoCopyOfAReceiveLeavesTheWindowAnsweringAndACopyCutShortKeepsTheUndo)
{
    enum class TDuringCopy { Nothing, Abort, StoreError };
    struct TCase {
        const char* Name;
        TDuringCopy During;
        const char* Box;  // the box the receive ends with, if any
        bool UndoOnFile;  // the undo store, and so the copy, on a temporary file
    };
    const TCase Cases[] = {
        {"Abort dump during the copy", TDuringCopy::Abort, "Operation aborted!", false},
        {"a store error during the copy", TDuringCopy::StoreError, "Stream read error", true},
        {"the copy is whole", TDuringCopy::Nothing, nullptr, true},
    };
    const auto StoreFiles = [] { return QDir(TestDir()).entryList({QStringLiteral("CVT*")}, QDir::Files); };
    StoreProfile(0);
    const std::vector<qint16> Sample = FullScaleRamp(250, 251);
    Peer->Sampler.Store(7, Sample, 45351);  // 22,050 Hz
    TWatchedSampleStore Store;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        LoadDocument(FullScaleRamp(4 * 4096 * 32, 257), {1000});
        if (Case.UndoOnFile && UndoStore->InMemory()) {
            delete UndoStore;
            UndoStore = MakeTempStore(TestDir(), QStringLiteral("CVT"));
        }
        GiveEarlierUndo();
        const TDocState Before = State();
        const QStringList FilesBefore = StoreFiles();
        ASSERT_EQ(FilesBefore.size(), Case.UndoOnFile ? 1 : 0);
        Host.ReceivedNames.clear();
        Open();
        Form->PositionUpDown->setValue(7);

        Store.Watch(SampleDataLength);
        Store.FailAfterAnswer = Case.During == TDuringCopy::StoreError;
        int Answers = 0;
        QString StatusDuringCopy;
        QTimer Timer;
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [&] {
            if (!Store.CopyUnderWay())
                return;
            if (++Answers == 1) {
                StatusDuringCopy = Host.Panel.Text();
                if (Case.During == TDuringCopy::Abort)
                    Form->AbortButton->click();
            }
            Store.Answered();
        });
        Timer.start();
        ScriptedMessages Boxes;
        if (Case.Box != nullptr)
            Boxes.Expect(QString::fromLatin1(Case.Box), plat::mtInformation, plat::mbOK, plat::mrOk);
        Form->RequestClick();
        ASSERT_TRUE(WaitIdle());
        Timer.stop();
        Store.Watch(0);
        Store.FailAfterAnswer = false;
        Boxes.VerifyAllShown();
        EXPECT_GT(Answers, 0) << "the window answered while the sound was copied for the undo";
        EXPECT_TRUE(StatusDuringCopy.startsWith(QStringLiteral("Creating undo file: "))) << StatusDuringCopy.toStdString();
        EXPECT_EQ(Host.Panel.Text(), InactiveText);
        EXPECT_EQ(Window.CurrentThread, nullptr);
        if (Case.During == TDuringCopy::Nothing)
            EXPECT_EQ(StoreFiles().size(), FilesBefore.size()) << "the copy's store replaced the undo's";
        else
            EXPECT_EQ(StoreFiles(), FilesBefore) << "the copy's store went";
        if (Case.During != TDuringCopy::Nothing) {
            EXPECT_TRUE(Form->isVisible());
            EXPECT_TRUE(Form->RequestButton->isEnabled());
            EXPECT_EQ(Difference(State(), Before), "");
            EXPECT_TRUE(Host.ReceivedNames.isEmpty());
            continue;
        }
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Host.ReceivedNames, QStringList{"Untitled.wav"});
        EXPECT_EQ(SampleRate, 22050u);
        EXPECT_TRUE(Document().left(500) == LittleEndianWords(Sample));
        Undo();
        const TDocState After = State();
        EXPECT_TRUE(After.Sound == Before.Sound);
        EXPECT_EQ(After.Length, Before.Length);
        EXPECT_EQ(After.Channels, Before.Channels);
        EXPECT_EQ(After.Rate, Before.Rate);
    }
}

TEST_F(SampleTransferDialogTest, WaitForSendTakesADumpStartedOnTheSampler)
{
    StoreProfile(0);
    const std::vector<qint16> Sample = FullScaleRamp(130, 251);
    Peer->Sampler.Store(4, Sample, 45351);  // 22,050 Hz
    Open();
    Form->ListClick();
    EXPECT_FALSE(Form->ListButton->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return Peer->ConnectedInputs() > 0; }));
    Peer->Sampler.StartDump(4);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Peer->Sampler.CountHeard(0x03), 0) << "no dump request is sent";
    EXPECT_EQ(SampleDataLength, 260);
    EXPECT_EQ(SampleRate, 22050u);
    EXPECT_EQ(Host.ReceivedNames, QStringList{"Untitled.wav"});
}

TEST_F(SampleTransferDialogTest, EveryTransferNeedsAStoredProfileAndANumberInRange)
{
    LoadDocument(FullScaleRamp(100, 251));
    Open();
    ScriptedMessages Boxes;
    for (auto Click : {&TSMDIForm::SendRegionClick, &TSMDIForm::SendAllClick, &TSMDIForm::RequestClick,
                       &TSMDIForm::ListClick}) {
        Boxes.Expect("No presets found - use the preset manager to add a preset.", plat::mtError, plat::mbOK, plat::mrOk);
        (Form.get()->*Click)();
    }
    Boxes.VerifyAllShown();

    StoreProfile(-20);
    Form->hide();
    Form->show();
    Form->PositionUpDown->setValue(5);
    for (auto Click : {&TSMDIForm::SendRegionClick, &TSMDIForm::RequestClick, &TSMDIForm::ListClick}) {
        Boxes.Expect("Sample number -15 is out of range (0 to 16383)!", plat::mrOk);
        (Form.get()->*Click)();
    }
    Boxes.VerifyAllShown();
    EXPECT_EQ(Peer->Sampler.Heard().size(), 0u);
    EXPECT_FALSE(Form->Transferring());
}

}  // namespace
