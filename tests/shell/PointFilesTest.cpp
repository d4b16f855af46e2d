// Point files: the byte layout, the round trip through Save Point File and Open Point File, the cut to
// a shorter sound and the refusal of broken files.

#include "tests/shell/FileCommandsFixture.h"

#include "shell/PointFiles.h"

#include <QFileDialog>

#include <deque>

namespace {

// The exact message of the error box every refused point file must raise; ScriptedMessages
// compares it with its \r\n breaks included.
const QString RefusedText = "Unable to load point file;\r\n\r\nFile is corrupted or is not a point file.";

// Points at the given positions, levels 1000 + index, entry 0 at 0, the end entry at End.
TPointFileContent MakePoints(std::initializer_list<qint32> Positions, qint32 End)
{
    TPointFileContent Made;
    Made.Points[0].Channel = 1;
    for (qint32 Position : Positions) {
        // Count is raised before use, so the first position lands in entry 1 and entry 0 stays the
        // start entry; each later point takes the next entry.
        TSlicePoint& Point = Made.Points[std::size_t(++Made.Count)];
        // The record layout is a 4-byte position, a 4-byte level, then four single bytes; entry 1
        // gets {Position, 1001, 1, 1, 1, 0}, entry 2 the same with level 1002 and 0 in the fourth
        // field.
        Point = {Position, 1000 + Made.Count, 1, quint8(Made.Count % 2), 1, 0};
    }
    // The end entry always follows the last point, at Count + 1, with level 0.
    Made.Points[std::size_t(Made.Count + 1)] = {End, 0, 0, 0, 1, 0};
    return Made;
}

// Writes Value little-endian over four existing bytes, so Offset + 4 must not pass the array's
// end; -1 gives FF FF FF FF, 0x102 gives 02 01 00 00.
void PutInt32(QByteArray& Bytes, int Offset, qint32 Value)
{
    for (int Byte = 0; Byte < 4; ++Byte)
        Bytes[Offset + Byte] = char((quint32(Value) >> (8 * Byte)) & 0xFF);
}

int RecordOffset(int Entry)
{
    // A 4-byte count header, then 12-byte records: entry 0 starts at 4, entry 1 at 16, entry 3 at
    // 40.
    return 4 + Entry * 12;
}

class PointFilesTest : public FileCommandsTest {
public:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        // The point-file dialogs are plain file dialogs; the wave dialog hosts go to the fixture.
        THostDialogRunner Hosts = SetHostDialogRunner({});
        // The fixture's runner is taken out first and captured by value, so any dialog that is not
        // a file dialog still reaches the fixture.
        SetHostDialogRunner([this, Hosts](QDialog& Host) {
            auto* Dialog = qobject_cast<QFileDialog*>(&Host);
            if (Dialog == nullptr)
                return Hosts(Host);
            // The title is recorded before the queue is checked, so an unexpected dialog still
            // shows up in PointDialogs.
            PointDialogs.push_back(Dialog->windowTitle());
            if (PointNames.empty()) {
                ADD_FAILURE() << "unexpected dialog " << Dialog->windowTitle().toStdString();
                return false;
            }
            const QString Name = PointNames.front();
            PointNames.pop_front();
            Dialog->selectFile(Name);
            // An empty name leaves the dialog cancelled; any other name is selected and accepted.
            return !Name.isEmpty();
        });
    }

    // Loads a 0.05 s mono sound (4410 bytes) with no points.
    void StartWithSound()
    {
        StartProgram();
        Load(MakeSound("loop.wav"));
        // At 44100 Hz, 0.05 s is 2205 samples of two bytes each.
        ASSERT_EQ(SampleDataLength, 4410);
    }

    static void SetDocumentPoints(const TPointFileContent& Points)
    {
        // Sets the document's points directly, without going through any command.
        SlicePointCount = Points.Count;
        SlicePoints = Points.Points;
    }

    // Chooses Name (empty: Cancel) in the next point-file dialog.
    std::deque<QString> PointNames;
    QStringList PointDialogs;
};

TEST(PointFileFormat, RecordsAreLittleEndianFieldByField)
{
    TPointFileContent Points = MakePoints({0x102, 0x20000}, 0x30000);
    Points.Points[1].Level = -2;
    const QByteArray Bytes = PointFileBytes(Points.Count, Points.Points);
    // The whole fixed array is written whatever the count: 4 + 12 × 8193 = 98320 bytes.
    ASSERT_EQ(Bytes.size(), 98320);
    EXPECT_EQ(Bytes.left(4), QByteArray::fromHex("02000000"));
    // 0x102 is stored as 02 01 00 00 and level -2 as FE FF FF FF.
    EXPECT_EQ(Bytes.mid(RecordOffset(1), 12), QByteArray::fromHex("02010000" "feffffff" "01010100"));
    // Entry 3 is the end entry; 0x30000 is stored as 00 00 03 00.
    EXPECT_EQ(Bytes.mid(RecordOffset(3), 4), QByteArray::fromHex("00000300"));

    TPointFileContent Read;
    // The sound is exactly as long as the end position, so nothing is cut and the bytes must come
    // back identical.
    ASSERT_TRUE(ReadPointFile(Bytes, TPointSound{0x30000}, Read));
    EXPECT_EQ(Read.Count, 2);
    EXPECT_EQ(PointFileBytes(Read.Count, Read.Points), Bytes);
}

TEST(PointFileFormat, PointsAreCutToTheSoundAndTheEndEntryLiesAtItsEnd)
{
    struct TCase {
        const char* Name;
        qint32 SoundLength;
        qint32 Count;    // points kept
        qint32 EndFrom;  // the file entry the end entry is taken from
    };
    const TSlicePointArray Points = MakePoints({100, 200, 300}, 400).Points;
    // Length 250 keeps 100 and 200 and drops 300, so the end entry comes from file entry 3; length
    // 300 also drops 300, because a point exactly at the end is not kept; length 100 keeps none.
    const TCase Cases[] = {
        {"all inside, file from the same sound", 400, 3, 4},
        {"all inside a longer sound", 1000, 3, 4},
        {"the last beyond the end", 250, 2, 3},
        {"a point at the very end", 300, 2, 3},
        {"none inside", 100, 0, 1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPointFileContent Read;
        ASSERT_TRUE(ReadPointFile(PointFileBytes(3, Points), TPointSound{Case.SoundLength}, Read));
        EXPECT_EQ(Read.Count, Case.Count);
        for (int Entry = 1; Entry <= Case.Count; ++Entry)
            EXPECT_EQ(Read.Points[std::size_t(Entry)].Position, Points[std::size_t(Entry)].Position);
        const TSlicePoint& End = Read.Points[std::size_t(Case.Count + 1)];
        // The end entry is moved to the sound's length even when the sound is longer than the
        // file's end, as in the 1000 case.
        EXPECT_EQ(End.Position, Case.SoundLength);
        // The end entry takes the level of the first file entry not kept; for length 250 that is
        // entry 3, level 1003.
        EXPECT_EQ(End.Level, Points[std::size_t(Case.EndFrom)].Level);
    }
}

TEST(PointFileFormat, PointsMustLieOnTheSamplesOfTheirChannel)
{
    struct TCase {
        const char* Name;
        int Channels;
        bool Linked;
        qint32 Position;
        quint8 Channel;
        bool Accepted;
    };
    const TCase Cases[] = {
        {"mono, on a sample", 1, false, 102, 1, true},
        {"mono, odd", 1, false, 103, 1, false},
        {"mono, channel byte 2", 1, false, 102, 2, false},
        {"linked, on a frame", 2, true, 104, 1, true},
        {"linked, mid-frame", 2, true, 102, 1, false},
        {"linked, channel byte 2", 2, true, 104, 2, false},
        {"separate, left on the frame start", 2, false, 104, 2, true},
        {"separate, right two bytes on", 2, false, 106, 1, true},
        {"separate, left two bytes on", 2, false, 106, 2, false},
        {"separate, right on the frame start", 2, false, 104, 1, false},
        {"separate, odd", 2, false, 105, 1, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Only entry 2 varies between cases. Its neighbours at 40 and 200 lie on a frame start.
        TPointFileContent Points = MakePoints({40, Case.Position, 200}, 400);
        // The neighbours get the channel byte the table accepts at a frame start for each layout
        // (2 for separate stereo, 1 otherwise), so only entry 2 can cause a refusal.
        Points.Points[1].Channel = Case.Channels == 2 && !Case.Linked ? 2 : 1;
        Points.Points[2].Channel = Case.Channel;
        Points.Points[3].Channel = Case.Channels == 2 && !Case.Linked ? 2 : 1;
        TPointFileContent Read;
        EXPECT_EQ(ReadPointFile(PointFileBytes(3, Points.Points), TPointSound{400, Case.Channels, Case.Linked}, Read),
                  Case.Accepted);
    }
}

TEST_F(PointFilesTest, SavedPointsLoadBackUnchangedAndTheCaptionStays)
{
    StartWithSound();
    const TPointFileContent Saved = MakePoints({400, 1200, 3000}, 4410);
    SetDocumentPoints(Saved);
    const QString Caption = MainForm->windowTitle();

    // A name without an extension; the saved file gets ".cvp".
    PointNames = {Path("points")};
    MainForm->SavePointClick();
    EXPECT_EQ(ReadFileBytes(Path("points.cvp")), PointFileBytes(3, Saved.Points)) << "the default extension is added";
    EXPECT_EQ(MainForm->SavePointDir, TestDir());

    // A different set is put in first, so the open must visibly replace it.
    SetDocumentPoints(MakePoints({10}, 4410));
    PointNames = {Path("points.cvp")};
    MainForm->OpenPointClick();
    EXPECT_EQ(SlicePointCount, 3);
    EXPECT_EQ(PointFileBytes(SlicePointCount, SlicePoints), PointFileBytes(3, Saved.Points));
    EXPECT_EQ(MainForm->windowTitle(), Caption);
    EXPECT_EQ(MainForm->OpenPointDir, TestDir());
    EXPECT_EQ(PointDialogs, (QStringList{"Save point file", "Load point file"}));

    // Cancel in either dialog changes nothing.
    PointNames = {QString(), QString()};
    MainForm->SavePointClick();
    MainForm->OpenPointClick();
    EXPECT_EQ(SlicePointCount, 3);
}

TEST_F(PointFilesTest, BrokenFilesAreRefusedAndTheDocumentsPointsStay)
{
    StartWithSound();
    const TPointFileContent Document = MakePoints({400, 800}, 4410);
    SetDocumentPoints(Document);
    // Three points at 100, 200 and 300 lie inside the 4410-byte sound; each case breaks one thing
    // in a copy.
    const QByteArray Good = PointFileBytes(3, MakePoints({100, 200, 300}, 4410).Points);

    struct TCase {
        const char* Name;
        std::function<void(QByteArray&)> Break;
    };
    const TCase Cases[] = {
        {"empty", [](QByteArray& B) { B.clear(); }},
        {"short", [](QByteArray& B) { B.truncate(RecordOffset(10)); }},
        {"one byte short", [](QByteArray& B) { B.chop(1); }},
        {"one byte long", [](QByteArray& B) { B.append('\0'); }},
        {"negative count", [](QByteArray& B) { PutInt32(B, 0, -1); }},
        {"count beyond the array", [](QByteArray& B) { PutInt32(B, 0, 8192); }},
        {"negative position", [](QByteArray& B) { PutInt32(B, RecordOffset(1), -100); }},
        {"point at the start", [](QByteArray& B) { PutInt32(B, RecordOffset(1), 0); }},
        {"descending", [](QByteArray& B) { PutInt32(B, RecordOffset(3), 150); }},
        {"repeated", [](QByteArray& B) { PutInt32(B, RecordOffset(2), 100); }},
        {"odd position", [](QByteArray& B) { PutInt32(B, RecordOffset(2), 201); }},
        {"start entry moved", [](QByteArray& B) { PutInt32(B, RecordOffset(0), 50); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QByteArray Bytes = Good;
        Case.Break(Bytes);
        // The same file name is overwritten for each case.
        WriteFileBytes(Path("broken.cvp"), Bytes);
        // Made inside the loop, so each case must raise exactly one refusal box.
        ScriptedMessages Boxes;
        Boxes.Expect(RefusedText, plat::mtError, plat::mbOK, plat::mrOk);
        PointNames = {Path("broken.cvp")};
        MainForm->OpenPointClick();
        EXPECT_EQ(SlicePointCount, Document.Count);
        EXPECT_EQ(PointFileBytes(SlicePointCount, SlicePoints), PointFileBytes(Document.Count, Document.Points));
        // A refused open must not leave the window busy.
        EXPECT_FALSE(MainForm->IsBusy());
    }
}

TEST_F(PointFilesTest, AMidFramePointIsRefusedForALinkedStereoSound)
{
    StartProgram();
    Load(MakeSound("stereo.wav", 44100, 2));
    ASSERT_EQ(ChannelCount, 2);
    ASSERT_TRUE(LinkedChannels);
    const TPointFileContent Document = MakePoints({400, 800}, SampleDataLength);
    SetDocumentPoints(Document);
    // 802 is two bytes into a 4-byte stereo frame.
    WriteFileBytes(Path("mid-frame.cvp"), PointFileBytes(2, MakePoints({400, 802}, SampleDataLength).Points));

    ScriptedMessages Boxes;
    Boxes.Expect(RefusedText, plat::mtError, plat::mbOK, plat::mrOk);
    PointNames = {Path("mid-frame.cvp")};
    MainForm->OpenPointClick();
    EXPECT_EQ(PointFileBytes(SlicePointCount, SlicePoints), PointFileBytes(Document.Count, Document.Points));
}

}  // namespace
