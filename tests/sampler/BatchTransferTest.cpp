// The "Batch sample transfer" dialog: its list, and batches sent to simulated SMDI and Akai samplers
// (what arrives is compared with the files and with what sox reads) and to a recording driver (the
// numbers, ordinals, keys and keymap a run asks for, and how failures end it).

#include "sampler/ui/BatchTransferDialog.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "tests/peers/akai/AkaiSampler.h"
#include "tests/peers/midi/RecordingMidiPeer.h"
#include "tests/peers/smdi/SmdiSampler.h"
#include "tests/sampler/SampleWords.h"
#include "tests/sampler/SamplerDialogFixture.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/Sox.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtEndian>

#include <vector>

namespace {

// The warning box text for a file that is not 16-bit uncompressed PCM. Both the Add check and the
// send check expect it.
const QString Unrecognised = QStringLiteral("File type is unrecognised;\r\nMust be 16bit uncompressed format");

// A PCM WAV file: Samples interleaved, written with Bits (16 or 24) per sample.
QByteArray WaveBytes(const std::vector<qint16>& Samples, int Channels, quint32 Rate = 44100, int Bits = 16)
{
    // At 24 bits, each sample is shifted up by 8. Sample 1001 becomes 256256 and is written as
    // three bytes, low byte first.
    const int Width = Bits / 8;
    QByteArray Data;
    for (qint16 Sample : Samples) {
        const qint32 Value = qint32(Sample) << (Bits - 16);
        for (int Byte = 0; Byte < Width; ++Byte)
            Data.append(char((Value >> (8 * Byte)) & 0xFF));
    }
    // The four dots hold the RIFF size until the whole file is built; it is patched in at the end.
    QByteArray File("RIFF....WAVEfmt ");
    // Each value is appended in host byte order.
    const auto Put32 = [&File](quint32 V) { File.append(reinterpret_cast<const char*>(&V), 4); };
    const auto Put16 = [&File](quint16 V) { File.append(reinterpret_cast<const char*>(&V), 2); };
    // The fmt chunk is 16 bytes long, and format tag 1 means PCM. The byte rate is Rate × Channels
    // × Width, and each block holds one sample per channel.
    Put32(16);
    Put16(1);
    Put16(quint16(Channels));
    Put32(Rate);
    Put32(Rate * Channels * Width);
    Put16(quint16(Channels * Width));
    Put16(quint16(Bits));
    File.append("data");
    Put32(quint32(Data.size()));
    File.append(Data);
    // The RIFF size counts every byte after the "RIFF" id and the size field itself, hence the 8
    // bytes left out.
    qToLittleEndian<quint32>(quint32(File.size() - 8), File.data() + 4);
    return File;
}

// A staircase: sample i holds Seed * 1000 + i.
std::vector<qint16> StaircaseSamples(int Count, int Seed)
{
    // With Seed 3 and Count 300, the values run from 3000 to 3299. The seed keeps the test files
    // apart, and each value stays inside the qint16 range.
    std::vector<qint16> Samples(Count);
    for (int I = 0; I < Count; ++I)
        Samples[I] = qint16(Seed * 1000 + I);
    return Samples;
}

// The bytes a 16-bit little-endian data chunk holds for these samples, used as the expected sample
// data.
QByteArray LittleEndian(const std::vector<qint16>& Samples)
{
    QByteArray Bytes(2 * qsizetype(Samples.size()), '\0');
    for (size_t I = 0; I < Samples.size(); ++I)
        qToLittleEndian<qint16>(Samples[I], Bytes.data() + 2 * I);
    return Bytes;
}

// Files under the test's folder this process holds open.
QStringList OpenSoundFiles()
{
    QStringList Open;
    // Each entry under /proc/self/fd is a link to a file this process has open. Only the .wav
    // suffix is matched case-insensitively, which still catches B.WAV.
    for (const QFileInfo& Fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        const QString Target = Fd.symLinkTarget();
        if (Target.startsWith(TestDir()) && (Target.endsWith(".wav", Qt::CaseInsensitive) || Target.endsWith(".aiff")))
            Open << Target;
    }
    return Open;
}

// Takes every operation of a run and records what it was asked; each send ends with its next step
// unless the script fails it.
class TBatchRecordingDriver : public TSamplerClass {
public:
    // The dialog reads this text to fill its error box after a failure.
    void GetErrorText(QString& Text) override { Text = ErrorText; }
    void SetSampleNames(const QStringList* Names) override { SampleNames = Names ? *Names : QStringList(); }
    void Abort() override { Failed = true; }
    void SetSourceStream(plat::TStream* Stream) override { Source = Stream; }
    void ClearAbort() override { Failed = false; }
    bool HasFailed() override { return Failed; }
    // Failed is set before the continuation runs, so the dialog sees the failed link through
    // HasFailed.
    void PrepareLink(TContinuation Continuation) override
    {
        Failed = LinkFails;
        Continuation();
    }
    // The send counts from 1 here, after the push. The reader's smoothing is captured now because
    // it is only meaningful while a send is under way.
    void SendSample(const TSendSampleArgs& Args) override
    {
        Sends.push_back(Args);
        SmoothingAtSend = Reader->SmoothingOn;
        SmoothPercentAtSend = Reader->SmoothPercent;
        EXPECT_NE(Source, nullptr);
        // A held send returns without ending. The run waits until the test calls Held.
        if (int(Sends.size()) == HoldSend) {
            Held = Args.Next;
        } else if (int(Sends.size()) == FailSend) {
            // Failed is set before OnError so the dialog's failure path can see it.
            Failed = true;
            Args.OnError();
        } else {
            // Runs the next step at once, inside this call.
            Args.Next();
        }
    }
    void MapSamples(const TMapSamplesArgs& Args) override
    {
        Maps.push_back(Args);
        // Mapping always succeeds straight away.
        Args.Done();
    }

    // The host's segment reader, through which the smoothing settings reach a send.
    TWaveSmoother* Reader = nullptr;
    bool LinkFails = false;
    int FailSend = 0;  // the send (from 1) that fails
    int HoldSend = 0;  // the send (from 1) that ends only when the test runs Held
    // Stays empty until the HoldSend send arrives. Tests wait on its truth value.
    TContinuation Held;
    bool Failed = false;
    QString ErrorText;
    // The stream the dialog gave for the current send. After a failed run it is expected to be
    // null again.
    plat::TStream* Source = nullptr;
    std::vector<TSendSampleArgs> Sends;
    std::vector<TMapSamplesArgs> Maps;
    QStringList SampleNames;
    bool SmoothingAtSend = false;
    quint8 SmoothPercentAtSend = 0;
};

class BatchTransferTest : public SamplerDialogTest {
protected:
    // ProfileIndex and MapNameLetter belong to the fixture and must be reset for each test. A
    // mapped run moves the letter from 'a' to 'b'.
    void SetUp() override
    {
        SamplerDialogTest::SetUp();
        ProfileIndex = 0;
        MapNameLetter = 'a';
        Recorder.Reader = &Host.Reader;
        Folder = TestDir() + "/sounds/";
        QDir().mkpath(Folder);
    }
    void TearDown() override
    {
        // Hides the dialog before the base teardown. The MIDI peer is dropped last.
        Dialog.hide();
        SamplerDialogTest::TearDown();
        Midi.reset();
    }

    QString WriteWave(const QString& Name, const std::vector<qint16>& Samples, int Channels = 1, int Bits = 16)
    {
        // Every test file is written at 44100 Hz.
        const QString Path = Folder + Name;
        EXPECT_TRUE(WriteFileBytes(Path, WaveBytes(Samples, Channels, 44100, Bits)));
        return Path;
    }
    // Three files: a WAV, a WAV named in upper case and an AIFF made by sox.
    QStringList ThreeFiles()
    {
        // sox converts this 300-sample source into the AIFF. The source stays in the folder but is
        // never listed. The returned order is a, B, c.
        const QString Source = WriteWave("c-source.wav", StaircaseSamples(300, 3));
        const QString Aiff = Folder + "c.aiff";
        EXPECT_TRUE(RunSox({Source, Aiff}, nullptr, 20000));
        return {WriteWave("a.wav", StaircaseSamples(100, 1)), WriteWave("B.WAV", StaircaseSamples(200, 2)), Aiff};
    }

    // The only stored profile is of Type, with the recording driver standing in for its driver.
    void UseRecorder(quint8 Type)
    {
        // Puts the recorder in the driver slot for Type, so every operation of that profile's run
        // lands in it.
        DriverTable[Type] = &Recorder;
        StoreProfile(QStringLiteral("Sampler"), Type);
    }
    void ShowWith(const QStringList& Names, int Position)
    {
        Dialog.show();
        // These are the files the add dialog will return. The position becomes the first sample
        // number of the run.
        Files.ChosenFiles = Names;
        Dialog.AddClick();
        Dialog.PositionSpin->setValue(Position);
    }
    void Send()
    {
        Dialog.BatchSendButton->click();
        // Waits up to ten seconds for the run to end.
        ASSERT_TRUE(WaitUntil([&] { return !Dialog.Sending(); }, 10000));
    }
    // Expects the dialog back at rest after a run: list emptied, controls on, nothing open.
    void ExpectRunEnded()
    {
        EXPECT_EQ(Dialog.FileList->topLevelItemCount(), 0);
        EXPECT_TRUE(Dialog.AddButton->isEnabled());
        EXPECT_TRUE(Dialog.OKButton->isEnabled());
        EXPECT_FALSE(Dialog.AbortButton->isEnabled());
        EXPECT_FALSE(Dialog.BatchSendButton->isEnabled());
        EXPECT_EQ(Host.Panel.Text(), "Inactive");
        // The last busy change must be false. The default of true makes the check fail if no
        // change was recorded at all.
        EXPECT_EQ(Host.BusyChanges.value(Host.BusyChanges.size() - 1, true), false);
        EXPECT_FALSE(TransferAbort);
        // A file still open here means the run did not close one of its sources.
        EXPECT_EQ(OpenSoundFiles(), QStringList());
    }

    // A MIDI output for the sampler types that need one.
    void AddMidiOutput() { Midi = TRecordingMidiPeer::Add(QStringLiteral("Keymaps")); }

    TBatchRecordingDriver Recorder;
    std::shared_ptr<TRecordingMidiPeer> Midi;
    QString Folder;
    TBatchTrans Dialog;
};

// ---- to simulated samplers --------------------------------------------------------------------------------

TEST_F(BatchTransferTest, ThreeFilesArriveAsSamplesFromThePositionWithTheSamplesSoxReads)
{
    auto Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
    Attach(Sampler);
    StoreProfile(QStringLiteral("SMDI"), 1);
    const QStringList Sent = ThreeFiles();
    // Position 10 means the three files should be stored as samples 10, 11 and 12.
    ShowWith(Sent, 10);
    ASSERT_EQ(Dialog.Files(), Sent);
    Send();  // a generic SMDI sampler gets no keymap, and the run ends without a box

    const std::map<quint32, ScsiPeers::TSmdiStoredSample> Stored = Sampler->Samples();
    ASSERT_EQ(Stored.size(), 3u);
    QByteArray AiffAsSoxReadsIt;
    // The third sample is checked against sox's own reading of the AIFF, as raw signed 16-bit
    // little-endian data.
    ASSERT_TRUE(RunSox({Sent[2], "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"}, &AiffAsSoxReadsIt, 20000));
    const QByteArray Expected[] = {LittleEndian(StaircaseSamples(100, 1)), LittleEndian(StaircaseSamples(200, 2)), AiffAsSoxReadsIt};
    const char* Names[] = {"a", "B", "c"};
    for (quint32 Index = 0; Index < 3; ++Index) {
        SCOPED_TRACE(Index);
        ASSERT_TRUE(Stored.count(10 + Index));
        const ScsiPeers::TSmdiStoredSample& Sample = Stored.at(10 + Index);
        EXPECT_EQ(SwappedWords(Sample.Data), Expected[Index]);  // SMDI carries the words big-endian
        // The stored name is padded and drops the extension.
        EXPECT_EQ(Sample.Name.trimmed(), QByteArray(Names[Index]));
        EXPECT_EQ(Sample.Channels, 1);
    }
    ExpectRunEnded();
}

TEST_F(BatchTransferTest, AnAkaiRunEndsWithAProgramOverTheSentSamples)
{
    auto Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
    Attach(Sampler);
    StoreProfile(QStringLiteral("Akai"), 5);
    QStringList Sent = ThreeFiles();
    // Gives the first file a long name, to check that the name in the header comes back
    // upper-cased and shortened.
    Sent[0] = WriteWave("a-long-sample-name.wav", StaircaseSamples(100, 1));
    ShowWith(Sent, 0);
    ScriptedMessages Boxes;
    Boxes.Expect("Batch transfer complete!", plat::mtInformation, plat::mbOK, plat::mrOk);
    Send();
    Boxes.VerifyAllShown();
    const std::vector<ScsiPeers::TAkaiStoredSample> Samples = Sampler->Samples();
    ASSERT_EQ(Samples.size(), 3u);
    EXPECT_EQ(ScsiPeers::TAkaiSampler::BlockName(Samples[0].Header, 3).trimmed(), "A-LONG-SA");
    EXPECT_EQ(Samples[0].Data, LittleEndian(StaircaseSamples(100, 1)));
    const std::vector<ScsiPeers::TAkaiStoredProgram> Programs = Sampler->Programs();
    ASSERT_EQ(Programs.size(), 1u);
    // One keygroup for each sent sample, all in the single program.
    EXPECT_EQ(Programs[0].Keygroups.size(), 3u);
    EXPECT_TRUE(Sampler->KeygroupProblems().isEmpty()) << Sampler->KeygroupProblems().join('\n').toStdString();
    ExpectRunEnded();
}

TEST_F(BatchTransferTest, AStereoFileOnAnAkaiProfileStopsTheBatchWithItsMessage)
{
    auto Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
    Attach(Sampler);
    StoreProfile(QStringLiteral("Akai"), 5);
    // The stereo file comes first, so the batch stops before the mono file too, and nothing is
    // stored.
    ShowWith({WriteWave("stereo.wav", StaircaseSamples(200, 1), 2), WriteWave("mono.wav", StaircaseSamples(100, 2))}, 0);
    ScriptedMessages Boxes;
    Boxes.Expect("Akai driver cannot handle stereo at this time!", plat::mtError, plat::mbOK, plat::mrOk);
    Send();
    Boxes.VerifyAllShown();
    EXPECT_TRUE(Sampler->Samples().empty());
    EXPECT_TRUE(Sampler->Programs().empty());
    ExpectRunEnded();
}

TEST_F(BatchTransferTest, AbortAfterTheFirstFileEndsTheRunAndLeavesNoFileOpen)
{
    auto Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
    // The gate passes bus traffic to the sampler until Hold's condition becomes true, then holds
    // it until Release.
    auto Gate = std::make_shared<TGatedTarget>(Sampler);
    Attach(Gate);
    StoreProfile(QStringLiteral("SMDI"), 1);
    ShowWith(ThreeFiles(), 10);
    // The bus holds as soon as the first sample has arrived: the second send is then under way.
    Gate->Hold([&] { return Sampler->Samples().count(10) == 1; });
    Dialog.BatchSendButton->click();
    ASSERT_TRUE(WaitUntil([&] { return Gate->Holding(); }));
    Dialog.AbortButton->click();
    // Abort switches itself off at once. The other controls come back only when the driver's send
    // ends.
    EXPECT_FALSE(Dialog.AbortButton->isEnabled());
    EXPECT_FALSE(Dialog.AddButton->isEnabled()) << "the controls wait for the driver's end";
    Gate->Release();
    ASSERT_TRUE(WaitUntil([&] { return !Dialog.Sending(); }));
    // Only the first sample arrived, because the held second send was aborted.
    EXPECT_EQ(Sampler->Samples().size(), 1u);
    ExpectRunEnded();
}

// ---- what a run asks of the driver ------------------------------------------------------------------------

TEST_F(BatchTransferTest, ARunSendsNumbersAndOrdinalsFromThePositionAndMapsWhatWasSent)
{
    AddMidiOutput();
    UseRecorder(2);
    // These settings should reach the segment reader by the time a send is made, as checked after
    // the run.
    Host.Keymap.SmoothBatch = true;
    Host.Keymap.SmoothingLevel = 40;
    Host.Keymap.Name = QStringLiteral("Drums");
    ShowWith(ThreeFiles(), 10);
    ScriptedMessages Boxes;
    Boxes.Expect("Batch transfer complete!", plat::mtInformation, plat::mbOK, plat::mrOk);
    Send();
    Boxes.VerifyAllShown();

    ASSERT_EQ(Recorder.Sends.size(), 3u);
    // Only the AIFF, whose samples are big-endian, is sent byte-swapped.
    const bool Swaps[] = {false, false, true};
    // Block lengths are in bytes: 100, 200 and 300 samples at two bytes each.
    const quint32 Lengths[] = {200, 400, 600};
    for (int Index = 0; Index < 3; ++Index) {
        SCOPED_TRACE(Index);
        const TSendSampleArgs& Args = Recorder.Sends[Index];
        // The sample number counts from the position, and the ordinal counts from 1.
        EXPECT_EQ(Args.SampleNumber, 10 + Index);
        EXPECT_EQ(Args.Ordinal, 1 + Index);
        EXPECT_EQ(Args.SwapBytes, Swaps[Index]);
        EXPECT_EQ(Args.BlockLength, Lengths[Index]);
        EXPECT_TRUE(Args.Batch && Args.WholeBlock && Args.ChannelsLinked);
        EXPECT_EQ(Args.RootKey, 0);
    }
    EXPECT_EQ(Recorder.Sends[2].SampleName, "c");
    EXPECT_TRUE(Recorder.SmoothingAtSend);
    EXPECT_EQ(Recorder.SmoothPercentAtSend, 40);
    ASSERT_EQ(Recorder.Maps.size(), 1u);
    // A single map covers all three sends, starting at sample 10 and named after the keymap
    // settings.
    EXPECT_EQ(Recorder.Maps[0].Count, 3);
    EXPECT_EQ(Recorder.Maps[0].FirstNumber, 10);
    EXPECT_EQ(Recorder.Maps[0].MapName, "Drums");
    EXPECT_EQ(Recorder.SampleNames, (QStringList{"a", "B", "c"}));
    // A mapped run moves the map name letter on by one.
    EXPECT_EQ(MapNameLetter, 'b');
    ExpectRunEnded();
}

TEST_F(BatchTransferTest, AnAbortMapsOnlyTheSamplesWhoseSendCompleted)
{
    AddMidiOutput();
    UseRecorder(7);
    // Holding the second send lets the abort arrive while that send is still in flight.
    Recorder.HoldSend = 2;
    ShowWith(ThreeFiles(), 20);
    Dialog.BatchSendButton->click();
    ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(Recorder.Held); }));
    ScriptedMessages Boxes;
    Boxes.Expect("Transfer aborted!", plat::mtInformation, plat::mbOK, plat::mrOk);
    Dialog.AbortButton->click();
    // The abort reaches the driver as Abort, which sets Failed.
    EXPECT_TRUE(Recorder.Failed);
    Recorder.Held();  // the driver ends the aborted send
    ASSERT_TRUE(WaitUntil([&] { return !Dialog.Sending(); }));
    Boxes.VerifyAllShown();
    EXPECT_EQ(Recorder.Sends.size(), 2u);
    ASSERT_EQ(Recorder.Maps.size(), 1u);
    // Only the first send finished, so the map covers one sample, starting at position 20.
    EXPECT_EQ(Recorder.Maps[0].Count, 1);
    EXPECT_EQ(Recorder.Maps[0].FirstNumber, 20);
    EXPECT_EQ(Recorder.SampleNames, QStringList{"a"});
    ExpectRunEnded();
}

TEST_F(BatchTransferTest, WhiteKeysOfAnEmuRunStartOnTheBaseNote)
{
    UseRecorder(4);
    Host.Keymap.WhiteKeysOnly = true;
    // With white keys only, the first file is rooted at 48 and the second at the next white key,
    // 50. No map is made for this run.
    MapBaseNote = 48;
    ShowWith({WriteWave("1.wav", StaircaseSamples(10, 1)), WriteWave("2.wav", StaircaseSamples(10, 2))}, 0);
    Send();
    ASSERT_EQ(Recorder.Sends.size(), 2u);
    EXPECT_EQ(Recorder.Sends[0].RootKey, 48);
    EXPECT_EQ(Recorder.Sends[0].LowKey, 48);
    EXPECT_EQ(Recorder.Sends[1].RootKey, 50);
    EXPECT_TRUE(Recorder.Maps.empty());
}

TEST_F(BatchTransferTest, FilesThatAreNot16BitPcmAreNeverSent)
{
    UseRecorder(1);
    const QString Deep = WriteWave("deep.wav", StaircaseSamples(100, 1), 1, 24);
    // The 24-bit file sits between two good files. The run sends the first, shows the warning for
    // the second, and stops, so the last file is never sent.
    ShowWith({WriteWave("first.wav", StaircaseSamples(100, 2)), Deep, WriteWave("last.wav", StaircaseSamples(100, 3))}, 0);
    ASSERT_EQ(Dialog.FileList->topLevelItemCount(), 3) << "Add lists files it cannot send";
    ScriptedMessages Boxes;
    Boxes.Expect(Unrecognised, plat::mtWarning, plat::mbOK, plat::mrOk);
    Send();
    Boxes.VerifyAllShown();
    ASSERT_EQ(Recorder.Sends.size(), 1u);
    EXPECT_EQ(Recorder.Sends[0].SampleName, "first");
    ExpectRunEnded();
}

TEST_F(BatchTransferTest, ADriverFailureStopsTheRunWithItsTextAndNoKeymap)
{
    AddMidiOutput();
    UseRecorder(6);
    // The second send fails through OnError. The run shows the driver's text, makes no map and
    // drops its source stream.
    Recorder.FailSend = 2;
    Recorder.ErrorText = QStringLiteral("An error occurred during communication with the sampler");
    ShowWith(ThreeFiles(), 0);
    ScriptedMessages Boxes;
    Boxes.Expect(Recorder.ErrorText, plat::mrOk);
    Send();
    Boxes.VerifyAllShown();
    EXPECT_EQ(Recorder.Sends.size(), 2u);
    EXPECT_TRUE(Recorder.Maps.empty());
    EXPECT_EQ(Recorder.Source, nullptr);
    ExpectRunEnded();

    // A link that fails sends nothing and keeps the list.
    Recorder.Sends.clear();
    // Re-adds three files, so the failed link can be checked against a full list.
    Recorder.LinkFails = true;
    Files.ChosenFiles = ThreeFiles();
    Dialog.AddClick();
    Boxes.Expect(Recorder.ErrorText, plat::mrOk);
    Send();
    Boxes.VerifyAllShown();
    EXPECT_TRUE(Recorder.Sends.empty());
    EXPECT_EQ(Dialog.FileList->topLevelItemCount(), 3);
    // A failed link leaves the list and its Send button as they were.
    EXPECT_TRUE(Dialog.BatchSendButton->isEnabled());
}

// ---- the list ---------------------------------------------------------------------------------------------

TEST_F(BatchTransferTest, AddAndDropRefuseWhatTheyCannotList)
{
    UseRecorder(1);
    const QString Good = WriteWave("good.wav", StaircaseSamples(1024, 1));
    const QString Deep = WriteWave("deep.wav", StaircaseSamples(10, 1), 1, 24);
    const QString Broken = Folder + "broken.wav";
    // A RIFF header with nothing usable after it.
    ASSERT_TRUE(WriteFileBytes(Broken, "RIFF\x04\0\0\0JUNK"));
    const QString Missing = Folder + "missing.wav";
    Dialog.show();
    EXPECT_FALSE(Dialog.RemoveButton->isEnabled());

    ScriptedMessages Boxes;
    // Each file that cannot be read gets its own box, in the order chosen. The 24-bit file is
    // still listed, because Add does not check the format.
    Boxes.Expect("File " + Missing + " not found - file may have been moved or deleted", plat::mtWarning, plat::mbOK, plat::mrOk);
    Boxes.Expect("File " + Broken + " corrupted!\r\n", plat::mtWarning, plat::mbOK, plat::mrOk);
    Files.ChosenFiles = {Missing, Good, Broken, Deep};
    Dialog.AddClick();
    Boxes.VerifyAllShown();
    ASSERT_EQ(Dialog.Files(), (QStringList{Good, Deep}));
    // good.wav is 44 header bytes plus 2048 data bytes, 2092 bytes in all, and is shown as 2kb.
    EXPECT_EQ(Dialog.FileList->topLevelItem(0)->text(1), "2kb");
    EXPECT_TRUE(Dialog.RemoveButton->isEnabled());

    // A drop takes only its first file, and only a file it can load.
    const struct {
        QString First;
        QString Box;
        plat::TMsgDlgType Type;
    } Drops[] = {
        {Missing, "File not found - file may have been moved or deleted", plat::mtWarning},
        {Broken, "Unable to load file;\r\n\r\nFile is corrupted or is in an unrecognised format.", plat::mtError},
        {Deep, Unrecognised, plat::mtWarning},
    };
    for (const auto& Drop : Drops) {
        Boxes.Expect(Drop.Box, Drop.Type, plat::mbOK, plat::mrOk);
        // Each refused first file shows its box, and Good, dropped after it, is not added.
        Dialog.FilesDropped({Drop.First, Good});
    }
    Boxes.VerifyAllShown();
    // Only the first Good is appended to {Good, Deep}, which gives {Good, Deep, Good}.
    Dialog.FilesDropped({Good, Deep, Good});
    EXPECT_EQ(Dialog.Files(), (QStringList{Good, Deep, Good}));
}

TEST_F(BatchTransferTest, RemoveSortSwapAndClearRearrangeTheList)
{
    UseRecorder(1);
    const QString B = WriteWave("b.wav", StaircaseSamples(10, 1));
    const QString A = WriteWave("A.wav", StaircaseSamples(10, 1));
    const QString C = WriteWave("c.wav", StaircaseSamples(10, 1));
    // C is listed twice. Sorting keeps both copies.
    ShowWith({B, C, A, C}, 0);
    Dialog.SortClick();
    EXPECT_EQ(Dialog.Files(), (QStringList{A, B, C, C}));
    // Swaps the first and third entries of the sorted list.
    Dialog.SwapEntries(0, 2);
    EXPECT_EQ(Dialog.Files(), (QStringList{C, B, A, C}));
    Dialog.FileList->topLevelItem(1)->setSelected(true);
    Dialog.FileList->topLevelItem(3)->setSelected(true);
    // Removes every selected entry, here B and the second C.
    Dialog.RemoveButton->click();
    EXPECT_EQ(Dialog.Files(), (QStringList{C, A}));
    Dialog.ClearAllButton->click();
    EXPECT_TRUE(Dialog.Files().isEmpty());
    // With the list empty, every button that acts on entries is disabled.
    for (QPushButton* Button : {Dialog.RemoveButton, Dialog.BatchSendButton, Dialog.SortButton, Dialog.ClearAllButton,
                                Dialog.PlayButton})
        EXPECT_FALSE(Button->isEnabled()) << Button->text().toStdString();
}

TEST_F(BatchTransferTest, PlayAuditionsTheEntryAndADoubleClickOpensIt)
{
    UseRecorder(1);
    const QString File = WriteWave("open.wav", StaircaseSamples(10, 1));
    ShowWith({File}, 0);
    Dialog.FileList->setCurrentItem(Dialog.FileList->topLevelItem(0));
    // Play auditions the current entry. The button reads Stop until the audition ends.
    Dialog.PlayButton->click();
    EXPECT_EQ(Files.Auditioned, QStringList{File});
    EXPECT_EQ(Dialog.PlayButton->text(), "Stop");
    Files.AuditionFinished();
    EXPECT_EQ(Dialog.PlayButton->text(), "Play");

    // A double click loads the entry into the window and accepts the dialog.
    Dialog.FileDoubleClicked(Dialog.FileList->topLevelItem(0));
    EXPECT_EQ(Files.Loaded, QStringList{File});
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
}

}  // namespace
