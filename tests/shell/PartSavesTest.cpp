// The part saves through their commands: the files written, the window locked while they run and free
// afterwards, and the question after a failed write that runs the same command again.

#include "tests/shell/FileCommandsFixture.h"

#include "sampler/ui/KeymapSettingsDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

const QString SaveFailedQuestion = "Error saving file!\r\n\r\nA file of that name may be open in another program, "
                                   "or its read only file attribute set.\r\n\r\nSave under a different name?";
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
    // One segment over the whole loop; the last piece ends one frame before the loop's end.
    // The pieces, in their order, hold the loop up to one frame before its end.
    std::vector<qint16> Pieces;
    for (const QString& Piece : QDir(TestDir()).entryList({"piece*.wav"}, QDir::Files, QDir::Name)) {
        const std::vector<qint16> Written = SoxSamples(Path(Piece));
        Pieces.insert(Pieces.end(), Written.begin(), Written.end());
    }
    EXPECT_EQ(Pieces, std::vector<qint16>(Samples.begin(), Samples.end() - 1));
    EXPECT_EQ(SaveForm->SaveDialog->FileName, "*.wav");
}

}  // namespace
