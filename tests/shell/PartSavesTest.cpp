// The part saves through their commands: the files written, the window locked while they run and free
// afterwards, and the question after a failed write that runs the same command again.

#include "tests/shell/FileCommandsFixture.h"

#include "sampler/ui/KeymapSettingsDialog.h"
#include "shell/EditMenu.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

const QString SegmentsFailedQuestion = "Error saving files!\r\n\r\nFiles of may be open in another program, or "
                                       "their read only file attributes set.\r\n\r\nSave under a different name?";

class PartSavesTest : public FileCommandsTest {
public:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        // The keymap dialog answers KeymapOk after KeymapUser has played with it; the save dialogs go
        // to the fixture.
        THostDialogRunner Hosts = SetHostDialogRunner({});
        SetHostDialogRunner([this, Hosts](QDialog& Host) {
            if (&Host != KeymapSettingsDialog)
                return Hosts(Host);
            ++KeymapShown;
            if (KeymapUser)
                KeymapUser();
            return KeymapOk;
        });
    }

    // Loads a 0.05 s mono sound (4410 bytes) with no points; a file named "plain" stands where a
    // folder is expected, so that writing into it fails.
    std::vector<qint16> StartWithSound()
    {
        StartProgram();
        Load(MakeSound("loop.wav"));
        WriteFileBytes(Path("plain"), "not a folder");
        return StoreSamples();
    }

    static void ExpectIdle()
    {
        EXPECT_FALSE(MainForm->IsBusy());
        EXPECT_TRUE(MainForm->isEnabled());
        EXPECT_EQ(MainForm->ProgressForm, nullptr);
        EXPECT_EQ(MainForm->CurrentThread, nullptr);
        EXPECT_FALSE(WriteFailed);
    }

    bool KeymapOk = true;
    std::function<void()> KeymapUser;
    int KeymapShown = 0;
};

TEST_F(PartSavesTest, RegionIsWrittenUnderALockedWindowAndAFailedWriteAsksForAnotherName)
{
    const std::vector<qint16> Samples = StartWithSound();
    const QString Caption = MainForm->windowTitle();
    LoopStart = 1000;
    LoopEnd = 3002;  // both taken down to a multiple of 4

    ScriptedMessages Boxes;
    Boxes.Expect(SaveFailedQuestion, plat::mtError, plat::mbYesNo, plat::mrYes);
    ExpectDialog({SaveHost, Path("plain/region.wav")});
    ExpectDialog({SaveHost, Path("region.wav")});
    MainForm->SaveRegionItemClick();
    EXPECT_TRUE(MainForm->IsBusy());
    EXPECT_FALSE(MainForm->isEnabled()) << "the window is locked while the region is written";
    WaitIdle();
    Boxes.VerifyAllShown();

    ExpectIdle();
    EXPECT_EQ(Seen.at(1).PresetName, "") << "the retry offers an empty name";
    EXPECT_EQ(SoxSamples(Path("region.wav")), std::vector<qint16>(Samples.begin() + 500, Samples.begin() + 1500));
    EXPECT_EQ(SaveForm->SaveDialog->FileName, "*.wav");
    EXPECT_EQ(SaveForm->SaveDialog->InitialDir(), TestDir());
    EXPECT_EQ(MainForm->windowTitle(), Caption) << "a part save leaves the document's mark alone";
}

TEST_F(PartSavesTest, SelectedSegmentAndSegmentUnderThePopupRetryTheirOwnCommand)
{
    const std::vector<qint16> Samples = StartWithSound();
    SegmentSelected = true;
    SegmentStart = 200;
    SegmentEnd = 600;
    {
        // No after the failure ends the command with an empty name in the dialog.
        ScriptedMessages Boxes;
        Boxes.Expect(SaveFailedQuestion, plat::mrNo);
        ExpectDialog({SaveHost, Path("plain/selected.wav")});
        MainForm->SaveSelectItemClick();
        WaitIdle();
    }
    ExpectIdle();
    EXPECT_EQ(SaveForm->SaveDialog->FileName, "");
    {
        ScriptedMessages Boxes;
        Boxes.Expect(SaveFailedQuestion, plat::mrYes);
        ExpectDialog({SaveHost, Path("plain/selected.wav")});
        ExpectDialog({SaveHost, Path("selected.wav")});
        MainForm->SaveSelectItemClick();
        WaitIdle();
    }
    ExpectIdle();
    EXPECT_EQ(SoxSamples(Path("selected.wav")), std::vector<qint16>(Samples.begin() + 100, Samples.begin() + 300));

    // The wave view's Save Segment: with no boundary in the list the segment is the whole sound.
    SegmentListCount = 0;
    {
        ScriptedMessages Boxes;
        Boxes.Expect(SaveFailedQuestion, plat::mrYes);
        ExpectDialog({SaveHost, Path("plain/popup.wav")});
        ExpectDialog({SaveHost, Path("popup.wav")});
        MainForm->PopUpSaveClick(nullptr);
        WaitIdle();
    }
    ExpectIdle();
    EXPECT_EQ(SoxSamples(Path("popup.wav")), Samples);
    EXPECT_EQ(SaveForm->SaveDialog->FileName, "*.wav");
    EXPECT_EQ(SaveForm->SaveDialog->InitialDir(), TestDir());
}

// Save Selected Segment writes what the view shows selected: a highlighted range before a segment picked
// earlier, the picked segment when only a cursor stands in the view, and nothing (saying so, with no
// dialog) when neither is there.
struct TSelectedPartCase {
    const char* Name;
    bool Picked;  // the segment 200..600 was picked
    qint32 RangeStart;
    qint32 RangeEnd;  // equal ends: a cursor
    int FirstSample;
    int Samples;  // 0: nothing is written
};

TEST_F(PartSavesTest, SelectedSegmentWritesWhatTheViewShowsSelected)
{
    const TSelectedPartCase Cases[] = {
        {"range after a picked segment", true, 1000, 1800, 500, 400},
        {"range, nothing picked", false, 1002, 1400, 501, 199},
        {"picked segment, cursor", true, 1000, 1000, 100, 200},
        {"nothing picked, cursor", false, 1000, 1000, 0, 0},
    };
    const std::vector<qint16> Samples = StartWithSound();
    for (const TSelectedPartCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        SegmentSelected = Case.Picked;
        SegmentStart = Case.Picked ? 200 : 0;
        SegmentEnd = Case.Picked ? 600 : 0;
        MainForm->SetupSelections(Case.RangeStart, Case.RangeEnd);
        const QString Name = Path(QStringLiteral("part.wav"));
        QFile::remove(Name);
        ScriptedMessages Boxes;
        if (Case.Samples == 0)
            Boxes.Expect("There is no selected segment to save.\r\n\r\nClick a segment or select a range first.",
                         plat::mtWarning, plat::mbOK, plat::mrOk);
        else
            ExpectDialog({SaveHost, Name});
        MainForm->SaveSelectItemClick();
        WaitIdle();
        Boxes.VerifyAllShown();
        ExpectIdle();
        if (Case.Samples == 0) {
            EXPECT_FALSE(QFile::exists(Name));
            continue;
        }
        EXPECT_EQ(SoxSamples(Name), std::vector<qint16>(Samples.begin() + Case.FirstSample,
                                                         Samples.begin() + Case.FirstSample + Case.Samples));
    }
}

// After Select All a segment picked with the select tool is what the view shows highlighted last, and
// Save Selected Segment writes that segment, not the whole sound.
TEST_F(PartSavesTest, SegmentPickedAfterSelectAllIsTheOneWritten)
{
    const std::vector<qint16> Samples = StartWithSound();
    SensitivityThreshold = 500;
    SlicePointCount = 0;
    for (qint32 Position : {1000, 3000}) {
        TSlicePoint& Point = SlicePoints[size_t(++SlicePointCount)];
        Point = TSlicePoint();
        Point.Position = Position;
        Point.Level = 32640;
        Point.Enabled = Point.Locked = Point.Channel = 1;
    }
    SlicePoints[size_t(SlicePointCount + 1)] = TSlicePoint();
    SlicePoints[size_t(SlicePointCount + 1)].Position = SampleDataLength;
    WaveNeedsRedraw = true;
    MainForm->PaintWave();
    ASSERT_EQ(SegmentListCount, 2u);

    CoolEditOstrelPopup->SelectAllItem->trigger();
    ASSERT_EQ(MainForm->SelectionList.size(), 4u);
    const int X = MainForm->WaveView->width() / 2;  // inside the segment 1000..3000 of 4410 bytes
    MainForm->WaveViewMouseMove(Qt::NoModifier, X, 10);
    MainForm->WaveViewMouseDown(Qt::LeftButton, Qt::NoModifier, X, 10);
    MainForm->WaveViewMouseUp(Qt::LeftButton, Qt::NoModifier, X, 10);
    ASSERT_EQ(std::make_pair(SegmentStart, SegmentEnd), std::make_pair(1000, 3000));

    ExpectDialog({SaveHost, Path("picked.wav")});
    MainForm->SaveSelectItemClick();
    WaitIdle();
    EXPECT_EQ(SoxSamples(Path("picked.wav")), std::vector<qint16>(Samples.begin() + 500, Samples.begin() + 1500));
}

TEST_F(PartSavesTest, SegmentsInLoopGoThroughTheKeymapDialogFirst)
{
    const std::vector<qint16> Samples = StartWithSound();
    LoopStart = 0;
    LoopEnd = quint32(SampleDataLength);

    // Cancel in the keymap dialog: no save dialog, the settings as they were.
    KeymapOk = false;
    KeymapUser = [] { KeymapSettingsDialog->NameEdit->setText("Dropped"); };
    MainForm->SplitMenuItemClick();
    EXPECT_EQ(KeymapShown, 1);
    EXPECT_NE(MainForm->KeymapSettings.Name, "Dropped");

    KeymapOk = true;
    KeymapUser = [] {
        KeymapSettingsDialog->NameEdit->setText("Kept");
        KeymapSettingsDialog->SmoothBox->setChecked(false);
    };
    {
        ScriptedMessages Boxes;
        Boxes.Expect(SegmentsFailedQuestion, plat::mtError, plat::mbYesNo, plat::mrYes);
        ExpectDialog({SaveHost, Path("plain/piece.wav")});
        ExpectDialog({SaveHost, Path("piece.wav")});
        MainForm->SaveWaveB->click();
        WaitIdle();
    }
    ExpectIdle();
    EXPECT_EQ(KeymapShown, 3) << "the retry starts again from the keymap dialog";
    EXPECT_EQ(MainForm->KeymapSettings.Name, "Kept");
    EXPECT_EQ(Seen.at(0).PresetName, "loop.wav") << "the dialog offers the document's name";
    // One segment over the whole loop: the pieces, in their order, hold every sample of the loop.
    std::vector<qint16> Pieces;
    for (const QString& Piece : QDir(TestDir()).entryList({"piece*.wav"}, QDir::Files, QDir::Name)) {
        const std::vector<qint16> Written = SoxSamples(Path(Piece));
        Pieces.insert(Pieces.end(), Written.begin(), Written.end());
    }
    EXPECT_EQ(Pieces, Samples);
    EXPECT_EQ(SaveForm->SaveDialog->FileName, "*.wav");
}

}  // namespace
