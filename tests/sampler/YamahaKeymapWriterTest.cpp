// The Yamaha keymap writers against golden bytes and against a receiver that decodes the maps back
// to names and keys, over loopback MIDI ports.

#include "platform/midi/LoopbackMidi.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/StatusPanel.h"
#include "sampler/YamahaKeymapMessages.h"
#include "sampler/YamahaKeymapWriter.h"
#include "tests/peers/midi/RecordingMidiPeer.h"
#include "tests/peers/yamaha/YamahaReceiver.h"
#include "tests/sampler/YamahaGoldenBytes.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Copies each message the peer recorded into a QByteArray, in the peer's order, so it can be
// compared with golden hex.
QList<QByteArray> Arrived(const TRecordingMidiPeer& Peer)
{
    QList<QByteArray> Out;
    for (const std::vector<quint8>& M : Peer.Messages())
        Out << QByteArray(reinterpret_cast<const char*>(M.data()), qsizetype(M.size()));
    return Out;
}

// Feeds every message in order to one fresh receiver and returns it with what it decoded and any
// Faults it found.
TYamahaReceiver Decode(const QList<QByteArray>& Messages)
{
    TYamahaReceiver Receiver;
    for (const QByteArray& M : Messages)
        Receiver.Receive(M);
    return Receiver;
}

// One map run: the port of a recording peer, the driver's failure record and the ends it saw.
struct MapRun {
    // Registers a recording peer named Sampler and points the links at this run's own output,
    // panel, event and abort flag. The default job is a three-sample map from note 60, numbered
    // from 5, with the names the sampler listed.
    MapRun()
    {
        Peer = TRecordingMidiPeer::Add(QStringLiteral("Sampler"));
        Links.Output = &Output;
        Links.Panel = &Panel;
        Links.Event = Event;
        Links.Aborted = &Aborted;
        // Every failure must come before the end. If the event is already set or Done has run, a
        // writer that ended first and then reported a failure is caught here.
        Links.Fail = [this](const QString& Text) {
            ++Failures;
            ErrorText = Text;
            EXPECT_FALSE(Event->IsSet()) << "failure recorded after the end";
            EXPECT_EQ(Dones, 0) << "failure recorded after the end";
        };
        Job.DeviceId = 1;
        Job.OutputDevice = 0;
        Job.Map.MapName = QStringLiteral("Ostrel");
        Job.Map.SampleBaseName = QStringLiteral("loop");
        Job.Map.BaseNote = 60;
        Job.Map.Count = 3;
        Job.Map.FirstNumber = 5;
        Job.CollectedNames = {QStringLiteral("loop001"), QStringLiteral("loop002"), QStringLiteral("loop003")};
    }
    // Returns WriteYamahaKeymap's own result. Messages is read from the peer after Flush, so tests
    // compare everything the port delivered.
    bool Run()
    {
        Job.Map.Done = [this] { ++Dones; };
        const bool Sent = WriteYamahaKeymap(Job, Links);
        Peer->Flush();
        Messages = Arrived(*Peer);
        return Sent;
    }

    std::shared_ptr<TRecordingMidiPeer> Peer;
    TMidiOutput Output;
    TStatusPanel Panel;
    // Shared with the links, so a test can see whether the writer signalled the end.
    std::shared_ptr<TCompletionEvent> Event = std::make_shared<TCompletionEvent>();
    // The writer reads this through Links.Aborted; setting it makes the write refuse with
    // OperationAbortedText.
    std::atomic<bool> Aborted{false};
    TYamahaMapJob Job;
    TYamahaMapLinks Links;
    int Failures = 0;
    int Dones = 0;
    QString ErrorText;
    QList<QByteArray> Messages;
};

QByteArray Hex(const char* Text)
{
    return QByteArray::fromHex(Text);
}

// Types 2, 6 and 7 each send the same parameter changes followed by a map dump of their own. After
// the write the event is set, the panel reads Inactive and the port is closed again.
TEST(YamahaKeymapWriter, ASeriesMapsOfThreeSamplesGoOutAsTheGoldenBytes)
{
    const struct {
        quint8 Type;
        const char* Map;
    } Cases[] = {{2, GoldenA3000Map}, {6, GoldenA4000Map}, {7, GoldenA5000Map}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Type);
        MapRun Run;
        Run.Job.SamplerType = C.Type;
        // What the sampler listed: padded names, and a longer one that must not stand for ours.
        Run.Job.CollectedNames = {QStringLiteral("loop001"), QStringLiteral("loop0012"),
                                  QStringLiteral("loop002         "), QStringLiteral("loop003")};
        ASSERT_TRUE(Run.Run());
        QList<QByteArray> Expected;
        for (const char* M : GoldenParameterChanges)
            Expected << Hex(M);
        Expected << Hex(C.Map);
        EXPECT_EQ(Run.Messages, Expected);
        EXPECT_EQ(Run.Failures, 0);
        EXPECT_TRUE(Run.Event->IsSet());
        EXPECT_EQ(Run.Panel.Text(), QStringLiteral("Inactive"));
        EXPECT_FALSE(Run.Output.IsOpen());
    }
}

TEST(YamahaKeymapWriter, A3000BlocksAreHandedOverInPiecesOfSixteenBytes)
{
    // Records the size of every block handed to the port.
    class PieceCountingOutput : public TMidiOutput {
    public:
        // Records the block's length before passing the block on, so the port still delivers it to
        // the peer.
        void PutLong(const void* Data, quint16 Length) override
        {
            Lengths << Length;
            TMidiOutput::PutLong(Data, Length);
        }
        QList<int> Lengths;
    };
    for (quint8 Type : {2, 7}) {
        SCOPED_TRACE(Type);
        MapRun Run;
        PieceCountingOutput Output;
        Run.Links.Output = &Output;
        Run.Job.SamplerType = Type;
        ASSERT_TRUE(Run.Run());
        // Three samples give four parameter changes each, so the first 12 blocks are the changes
        // and what follows is the map.
        const QList<int> MapPieces = Output.Lengths.mid(12);  // after the parameter changes
        if (Type == 2) {
            // Type 2 hands its 906-byte map over in 16-byte pieces: 906 / 16 = 56 full pieces,
            // then one of 906 % 16 = 10 bytes. Type 7 hands over its 978 bytes in one call.
            EXPECT_EQ(MapPieces, QList<int>(906 / 16, 16) + QList<int>{906 % 16});
        } else {
            EXPECT_EQ(MapPieces, QList<int>{978});
        }
        // Twelve changes plus one map: the peer sees the pieces joined into a single message.
        EXPECT_EQ(Run.Messages.size(), 13) << "the pieces arrive as one message";
    }
}

// The EX writer (type 3) sends only the map, with no parameter changes before it, so exactly one
// message arrives.
TEST(YamahaKeymapWriter, ExMapOfOneSampleGoesOutAsTheGoldenBytes)
{
    MapRun Run;
    Run.Job.SamplerType = 3;
    Run.Job.Map.Count = 1;
    Run.Job.Map.BaseNote = 48;
    ASSERT_TRUE(Run.Run());
    ASSERT_EQ(Run.Messages.size(), 1);
    EXPECT_EQ(Run.Messages[0], Hex(GoldenExMapOfOne));
    // The EX writer signals nothing and shows nothing: the sender does not wait for it.
    EXPECT_FALSE(Run.Event->IsSet());
    EXPECT_EQ(Run.Panel.Text(), QString());
    EXPECT_FALSE(Run.Output.IsOpen());
}

TEST(YamahaKeymapWriter, ExMapOfAHundredSamplesDecodesToItsNumbersAndKeys)
{
    MapRun Run;
    Run.Job.SamplerType = 3;
    Run.Job.Map.Count = 100;
    Run.Job.Map.BaseNote = 20;
    Run.Job.Map.FirstNumber = 10;
    ASSERT_TRUE(Run.Run());
    ASSERT_EQ(Run.Messages.size(), 1);
    EXPECT_EQ(Run.Messages[0].size(), GoldenExMapOf100Size);
    EXPECT_EQ(QCryptographicHash::hash(Run.Messages[0], QCryptographicHash::Sha256).toHex(),
              QByteArray(GoldenExMapOf100Sha256));
    const TYamahaReceiver Sampler = Decode(Run.Messages);
    EXPECT_TRUE(Sampler.Faults.isEmpty()) << Sampler.Faults.join('\n').toStdString();
    ASSERT_EQ(Sampler.ExMaps.size(), 1);
    // Six letters padded with blanks to 12 bytes.
    EXPECT_EQ(Sampler.ExMaps[0].MapName, QByteArray("Ostrel      "));
    for (int I = 0; I < 100; ++I) {
        EXPECT_EQ(Sampler.ExMaps[0].Numbers[I], 10 + I);
        EXPECT_EQ(Sampler.ExMaps[0].Keys[I], 20 + I);
    }
}

// A map longer than one block is one message: blocks of at most 4,095 counted bytes follow each other,
// only the first with the header, F7 after the last.
TEST(YamahaKeymapWriter, LongMapsAreOneMessageOfBlocksTheSamplerReassembles)
{
    const struct {
        quint8 Type;
        QByteArray Model;
        // 100 entries at 40 bytes each give 4,000. For type 2 that is 4,578 counted bytes, split
        // 4,095 + 483; for types 6 and 7 it is 4,650, split 4,095 + 555.
        int Counted;  // the dump's bytes: header and map, then 40 per entry
    } Cases[] = {{2, "0278", 578 + 4000}, {6, "0474", 650 + 4000}, {7, "0475", 650 + 4000}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Type);
        MapRun Run;
        Run.Job.SamplerType = C.Type;
        Run.Job.Map.BaseNote = 10;
        Run.Job.Map.Count = 100;
        // With no collected names, the test expects entries named from SampleBaseName and a
        // three-digit number: loop001 to loop100.
        Run.Job.CollectedNames.clear();
        ASSERT_TRUE(Run.Run());
        ASSERT_EQ(Run.Messages.size(), 4 * 100 + 1) << "four parameter changes a sample, then one dump";
        // Only one F7, and it ends the last message: the blocks between are not closed one by one.
        EXPECT_EQ(Run.Messages.last().count(char(0xF7)), 1);
        const TYamahaReceiver Sampler = Decode(Run.Messages);
        EXPECT_TRUE(Sampler.Faults.isEmpty()) << Sampler.Faults.join('\n').toStdString();
        ASSERT_EQ(Sampler.Samples.size(), 100);
        ASSERT_EQ(Sampler.Maps.size(), 1);
        const TYamahaMapDump& Map = Sampler.Maps[0];
        EXPECT_EQ(Map.Model, C.Model);
        EXPECT_EQ(Map.Device, 1);
        EXPECT_EQ(Map.BlockCounts, (QList<int>{4095, C.Counted - 4095}));
        EXPECT_EQ(Map.SampleCount, 100);
        ASSERT_EQ(Map.EntryNames.size(), 100);
        // Codes start at 114 and rise by 3, wrapping past 255 by subtracting 255. Entry 47 has 114
        // + 141 = 255, so entry 48 gets 258 − 255 = 3.
        int Code = 114;
        for (int I = 0; I < 100; ++I) {
            const QByteArray Name = QStringLiteral("loop%1").arg(I + 1, 3, 10, QLatin1Char('0')).toLatin1();
            EXPECT_EQ(Map.EntryNames[I], Name.leftJustified(16, ' ')) << I;
            EXPECT_EQ(Sampler.Samples[I].Name, Name.leftJustified(16, ' ')) << I;
            EXPECT_EQ(Sampler.Samples[I].Root, 10 + I) << I;
            EXPECT_EQ(Map.EntryCodes[I], Code) << I;
            Code = Code + 3 > 255 ? Code + 3 - 255 : Code + 3;
        }
        EXPECT_EQ(Map.EntryCodes[48], 3) << "codes continue at 3 after 255";
    }
}

// A step of 0 gives each sample one key of its own, next to the last. Step 4 puts roots 5 apart
// (60, 65, 70), each covering root − 2 to root + 2, so the first zone is 58 to 62. WhiteKeysOnly
// skips the black keys: 48, 50, 52, 53 and so on.
TEST(YamahaKeymapWriter, SamplesGetTheKeysOfTheKeymapRule)
{
    const struct {
        const char* What;
        int Base;
        int Step;
        bool White;
        int Count;
        QList<int> Roots, Lows, Highs;
    } Cases[] = {
        {"adjacent keys", 60, 0, false, 3, {60, 61, 62}, {60, 61, 62}, {60, 61, 62}},
        {"zones of five", 60, 4, false, 3, {60, 65, 70}, {58, 63, 68}, {62, 67, 72}},
        {"white keys", 48, 0, true, 8, {48, 50, 52, 53, 55, 57, 59, 60}, {48, 50, 52, 53, 55, 57, 59, 60},
         {48, 50, 52, 53, 55, 57, 59, 60}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        MapRun Run;
        Run.Job.SamplerType = 6;
        Run.Job.Map.BaseNote = quint8(C.Base);
        Run.Job.Map.NoteStep = quint8(C.Step);
        Run.Job.Map.WhiteKeysOnly = C.White;
        Run.Job.Map.Count = quint16(C.Count);
        ASSERT_TRUE(Run.Run());
        const TYamahaReceiver Sampler = Decode(Run.Messages);
        ASSERT_EQ(Sampler.Samples.size(), C.Count);
        for (int I = 0; I < C.Count; ++I) {
            EXPECT_EQ(Sampler.Samples[I].Root, C.Roots[I]) << I;
            EXPECT_EQ(Sampler.Samples[I].Low, C.Lows[I]) << I;
            EXPECT_EQ(Sampler.Samples[I].High, C.Highs[I]) << I;
        }
    }
}

// Maps of fewer than 7 samples are padded to 8 entries with empty names; 6 samples gives 2 empty
// entries. Counts 7 and 8 keep their own count.
TEST(YamahaKeymapWriter, ShortMapsArePaddedToEightEntries)
{
    for (int Count : {1, 6, 7, 8}) {
        SCOPED_TRACE(Count);
        MapRun Run;
        Run.Job.SamplerType = 2;
        Run.Job.Map.Count = quint16(Count);
        ASSERT_TRUE(Run.Run());
        const TYamahaReceiver Sampler = Decode(Run.Messages);
        ASSERT_EQ(Sampler.Maps.size(), 1);
        EXPECT_EQ(Sampler.Maps[0].SampleCount, Count);
        EXPECT_EQ(Sampler.Maps[0].EntryNames.size(), Count < 7 ? 8 : Count);
        EXPECT_EQ(Sampler.Maps[0].EntryNames.count(QByteArray()), Count < 7 ? 8 - Count : 0);
    }
}

// A batch map ends by calling Done once and leaves the event unset. The names sent out are the
// sent names, blank-padded or cut to 16 bytes; the collected kick2 and SNARE do not replace them.
TEST(YamahaKeymapWriter, BatchMapsTheSentNamesAndEndsByDone)
{
    MapRun Run;
    Run.Job.SamplerType = 7;
    Run.Job.Batch = true;
    Run.Job.Map.Count = 0;  // a batch counts its sent names
    Run.Job.SentNames = {QStringLiteral("kick"), QStringLiteral("snaré"), QStringLiteral("a name of more than sixteen")};
    Run.Job.CollectedNames = {QStringLiteral("kick"), QStringLiteral("kick2"), QStringLiteral("SNARE")};
    ASSERT_TRUE(Run.Run());
    EXPECT_EQ(Run.Dones, 1);
    EXPECT_FALSE(Run.Event->IsSet());
    const TYamahaReceiver Sampler = Decode(Run.Messages);
    EXPECT_TRUE(Sampler.Faults.isEmpty()) << Sampler.Faults.join('\n').toStdString();
    ASSERT_EQ(Sampler.Samples.size(), 3);
    EXPECT_EQ(Sampler.Samples[0].Name, QByteArray("kick            "));
    EXPECT_EQ(Sampler.Samples[1].Name, QByteArray("snar            ")) << "non-ASCII goes out as a blank";
    EXPECT_EQ(Sampler.Samples[2].Name, QByteArray("a name of more t"));
    EXPECT_EQ(Sampler.Maps[0].EntryNames.mid(0, 3), QList<QByteArray>({"kick            ", "snar            ",
                                                                        "a name of more t"}));
}

TEST(YamahaKeymapWriter, NamesMatchExactlyBeforeContaining)
{
    const QStringList Listed{QStringLiteral("kick"), QStringLiteral("kick2"), QStringLiteral("xsnare1"),
                             QStringLiteral("hat  ")};
    const struct {
        const char* Name;
        const char* Expected;
    } Cases[] = {
        {"kick", "kick"},      // the first listed name can match, and "kick2" does not take it
        {"snare", "xsnare1"},  // no exact match: the last one containing it
        {"hat", "hat  "},      // blanks trimmed for the exact match
        {"tom", "tom"},        // nothing listed: the name itself
    };
    for (const auto& C : Cases)
        EXPECT_EQ(MatchCollectedName(QString::fromLatin1(C.Name), Listed), QString::fromLatin1(C.Expected)) << C.Name;
}

// The cases fit the 7-bit two's complement of the sum's low seven bits. For example, 0x10 gives
// 0x80 − 0x10 = 0x70, and bit 7 of the sum changes nothing (0x90 also gives 0x70). A sum whose low
// bits are zero gives 0x00, not 0x80.
TEST(YamahaKeymapWriter, ExChecksumNeverGivesAStatusByte)
{
    const struct {
        quint32 Sum;
        quint8 Check;
    } Cases[] = {{0x10, 0x70}, {0x90, 0x70}, {0x00, 0x00}, {0x80, 0x00}, {0x7F, 0x01}, {0xFF, 0x01}};
    for (const auto& C : Cases)
        EXPECT_EQ(YamahaExChecksum(C.Sum), C.Check) << C.Sum;
}

TEST(YamahaKeymapWriter, RefusedOrFailedMapsEndOnceWithTheirText)
{
    // A port whose second system-exclusive send fails.
    class FailingOutput : public TMidiOutput {
    public:
        // The first system-exclusive send is delivered, and the second throws EmidioutputError.
        void PutLong(const void* Data, quint16 Length) override
        {
            if (++Sends == 2)
                throw EmidioutputError(QStringLiteral("send failed"));
            TMidiOutput::PutLong(Data, Length);
        }
        int Sends = 0;
    };
    const struct {
        const char* What;
        quint8 Type;
        std::function<void(MapRun&)> Setup;
        QString Text;
        bool OpensPort;
    } Cases[] = {
        {"aborted", 6, [](MapRun& R) { R.Aborted = true; }, OperationAbortedText, false},
        {"device id 16", 2, [](MapRun& R) { R.Job.DeviceId = 16; }, KeymapDeviceIdErrorText, false},
        {"device id 0", 7, [](MapRun& R) { R.Job.DeviceId = 0; }, KeymapDeviceIdErrorText, false},
        {"keys past 127", 6, [](MapRun& R) { R.Job.Map.BaseNote = 126; }, KeymapNotesErrorText, false},
        {"128 EX samples", 3,
         [](MapRun& R) {
             R.Job.Map.BaseNote = 0;
             R.Job.Map.Count = 128;
         },
         KeymapNotesErrorText, false},
        {"no such port", 6, [](MapRun& R) { R.Job.OutputDevice = 5; }, KeymapTransferErrorText, false},
        {"no output component", 3, [](MapRun& R) { R.Links.Output = nullptr; }, KeymapTransferErrorText, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        MapRun Run;
        Run.Job.SamplerType = C.Type;
        C.Setup(Run);
        EXPECT_FALSE(Run.Run());
        EXPECT_EQ(Run.Failures, 1);
        EXPECT_EQ(Run.ErrorText, C.Text);
        EXPECT_TRUE(Run.Messages.isEmpty());
        EXPECT_FALSE(Run.Output.IsOpen());
        // Every type but 3 sets the event when it refuses; the EX writer never signals.
        EXPECT_EQ(Run.Event->IsSet(), C.Type != 3);
        EXPECT_EQ(Run.Dones, 0);
    }

    // When a send fails, a batch ends by Done and leaves the event unset, and a single map sets
    // the event without calling Done. Either way the port is closed and the panel reads Inactive.
    for (bool Batch : {false, true}) {
        SCOPED_TRACE(Batch ? "failed send in a batch" : "failed send");
        MapRun Run;
        FailingOutput Output;
        Run.Links.Output = &Output;
        Run.Job.SamplerType = 6;
        Run.Job.Batch = Batch;
        Run.Job.SentNames = {QStringLiteral("a"), QStringLiteral("b")};
        EXPECT_FALSE(Run.Run());
        EXPECT_EQ(Run.Failures, 1);
        EXPECT_EQ(Run.ErrorText, KeymapTransferErrorText);
        EXPECT_FALSE(Output.IsOpen()) << "closed after the failed send";
        // Only the first send arrived: nothing is sent after the one that threw.
        EXPECT_EQ(Run.Messages.size(), 1);
        EXPECT_EQ(Run.Event->IsSet(), !Batch);
        EXPECT_EQ(Run.Dones, Batch ? 1 : 0);
        EXPECT_EQ(Run.Panel.Text(), QStringLiteral("Inactive"));
    }
}

}  // namespace
