// The CD Extract button over an image drive: the extractor lists the image's tracks, keeps its reading
// mode, drive and rip folder, rips the whole disc without touching the document's bit depth, and an
// imported track becomes a document of its own; a failed import leaves the document as it was.

#include "tests/shell/FileCommandsFixture.h"

#include "effects/ui/CDExtractForm.h"
#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "tests/peers/cdimage/CdImage.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// ScriptedMessages compares this text verbatim with the box the failed read shows.
const QString ReadError = QStringLiteral("An error occured whilst reading the CD.\r\n\r\nThe CD may be damaged or dirty.");

class CDExtractCommandTest : public FileCommandsTest {
public:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        // Write stores the disc image in the test folder and returns the cue file's path. That
        // path is exported so the extractor offers the image as a drive.
        Cue = Image.Write(TestDir(), QStringLiteral("disc"));
        ASSERT_FALSE(Cue.isEmpty());
        qputenv("QUORVEL_CD_IMAGES", Cue.toUtf8());
        // Cleared so that no bad sectors carry over; only the failed-import test sets them.
        qunsetenv("QUORVEL_CD_BAD_SECTORS");
        // A track document is saved under its bare name, in the current folder.
        OldFolder = QDir::currentPath();
        QDir::setCurrent(TestDir());
        // The runner chains onto the fixture's. Extractor dialogs are counted and handed to the
        // Extractor hook, or cancelled when there is none; every other dialog goes to the previous
        // runner, which TearDown restores.
        Previous = SetHostDialogRunner([this](QDialog& Host) {
            if (auto* Form = qobject_cast<TCDExtractForm*>(&Host)) {
                ++ExtractorRuns;
                return Extractor ? Extractor(*Form) : false;
            }
            return Previous(Host);
        });
    }

    void TearDown() override
    {
        SetHostDialogRunner(Previous);
        FileCommandsTest::TearDown();
        QDir::setCurrent(OldFolder);
        qunsetenv("QUORVEL_CD_IMAGES");
        qunsetenv("QUORVEL_CD_BAD_SECTORS");
    }

    // Shows the extractor as its modal run would and picks the image drive.
    static void ShowOnImageDrive(TCDExtractForm& Form)
    {
        Form.show();
        // The image drive is the last device. Choosing it disables the form while the disc is
        // read, so the wait allows up to 60000 ms for it to be enabled again.
        const int Last = Form.cmbDevice->count() - 1;
        if (Form.cmbDevice->currentIndex() != Last) {
            Form.cmbDevice->setCurrentIndex(Last);
            Form.cmbDeviceChange();
            ASSERT_TRUE(WaitUntil([&] { return Form.isEnabled(); }, 60000));
        }
    }

    // Imports track 3 and waits until its completion has closed the extractor.
    static bool ImportTrackThree(TCDExtractForm& Form)
    {
        ShowOnImageDrive(Form);
        // Index 2 is track 3.
        Form.TrackList->setCurrentItem(Form.TrackList->topLevelItem(2));
        Form.ImportButton->click();
        // The import finishes asynchronously; an Accepted result shows that its completion has
        // closed the extractor.
        EXPECT_TRUE(WaitUntil([&] { return Form.result() == QDialog::Accepted; }, 60000));
        return Form.result() == QDialog::Accepted;
    }

    static QByteArray StoreBytes()
    {
        QByteArray Bytes(SampleDataLength, '\0');
        SampleStore->SetPosition(0);
        SampleStore->ReadBuffer(Bytes.data(), SampleDataLength);
        return Bytes;
    }

    // Starts the program with a rip folder, loads a stereo 16-bit file and inverts it, so the document is modified and has an undo step.
    QString LoadEditedDocument()
    {
        SetValues({{"CDExtractPath", TestDir() + QStringLiteral("/")}});
        StartProgram();
        const QString File = MakeSound(QStringLiteral("old.wav"), 44100, 2);
        Load(File);
        MainForm->Invert1Click();
        WaitIdle();
        EXPECT_TRUE(MainForm->UndoItemEnabled());
        return File;
    }

    // The image holds three tracks of 300, 200 and 150 frames. At 75 frames a second and 2352
    // bytes a frame, 300 frames give 0:04 and 705600 bytes, shown as 0.67 MB. Track 3 starts at
    // frame 500.
    cdimage::TCdImage Image{{300, 200, 150}};
    QString Cue;
    QString OldFolder;
    THostDialogRunner Previous;
    std::function<bool(TCDExtractForm&)> Extractor;
    int ExtractorRuns = 0;
};

TEST_F(CDExtractCommandTest, ButtonOpensTheExtractorOnTheImageAndKeepsItsValues)
{
    const QString Rips = Path(QStringLiteral("rips/"));
    QDir().mkpath(Rips);
    // A CDJitter value of "1" shows as "Never" in the extractor.
    SetValues({{"CDExtractPath", Rips}, {"CDJitter", "1"}, {"CDDriveNumber", "0"}});
    StartProgram();
    const QString Document = MakeSound(QStringLiteral("doc.wav"), 44100, 2);
    Load(Document);
    ASSERT_EQ(MainForm->OutputBits, 16);
    ASSERT_TRUE(MainForm->CDExtractButton->isEnabled());

    Extractor = [&](TCDExtractForm& Form) {
        ShowOnImageDrive(Form);
        EXPECT_EQ(Form.cmbDevice->currentText(), "Image disc CUE");
        EXPECT_EQ(Form.DeJitterCombo->currentText(), "Never");
        EXPECT_EQ(Form.Pathedit->text(), Rips);
        struct {
            const char* Time;
            const char* Size;
        } const Rows[] = {{"0:04", "0.67 MB"}, {"0:02", "0.45 MB"}, {"0:02", "0.34 MB"}};
        EXPECT_EQ(Form.TrackList->topLevelItemCount(), 3);
        for (int R = 0; R < 3 && R < Form.TrackList->topLevelItemCount(); ++R) {
            const QTreeWidgetItem* Row = Form.TrackList->topLevelItem(R);
            EXPECT_EQ(Row->text(1), QString::number(R + 1));
            EXPECT_EQ(Row->text(2), QStringLiteral("Track %1").arg(R + 1));
            EXPECT_EQ(Row->text(4), Rows[R].Time) << R;
            EXPECT_EQ(Row->text(5), Rows[R].Size) << R;
        }

        // The whole disc as 8-bit AIFF through the program's save dialog.
        ExpectDialog({SaveHost, QStringLiteral("disc.aif"), 1, 1});
        Form.RipEntireButton->click();
        EXPECT_TRUE(WaitUntil([&] { return MainForm->CurrentThread == nullptr && Form.isEnabled(); }, 60000));
        // The de-jitter choice is changed after the rip, so the stored CDJitter of 2 checked below
        // can only come from the extractor.
        Form.DeJitterCombo->setCurrentIndex(2);
        Form.accept();
        return true;
    };
    MainForm->CDExtractButton->click();
    EXPECT_EQ(ExtractorRuns, 1);
    // The file holds a 54-byte header plus every frame up to the lead-out, at half of 2352 bytes a
    // frame, because the 8-bit rip keeps half of each 16-bit sample's bytes.
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("disc.aif"))).size(), 54 + Image.LeadOut() * 2352 / 2);
    EXPECT_EQ(SoxBits(Path(QStringLiteral("disc.aif"))), 8);

    EXPECT_EQ(MainForm->OutputBits, 16) << "the rip's depth is not the document's";
    EXPECT_EQ(MainForm->DocumentName, Document);
    EXPECT_EQ(MainForm->CDHandle, 0) << "the drive closes with the extractor";
    EXPECT_FALSE(MainForm->IsBusy());
    EXPECT_EQ(MainForm->CDJitter, 2);
    EXPECT_EQ(MainForm->CDExtractPath, Rips);
    ASSERT_TRUE(CloseMainForm());
    EXPECT_EQ(Value("CDJitter"), "2");
    EXPECT_EQ(Value("CDExtractPath"), Rips);
}

TEST_F(CDExtractCommandTest, ImportedTrackIsANewDocumentAndSaveLeavesTheOldFileAlone)
{
    const QString Old = LoadEditedDocument();
    const QByteArray OldBytes = ReadFileBytes(Old);
    ScriptedMessages Boxes;
    // Answering No discards the edit, so the old file keeps the bytes it had when loaded.
    Boxes.Expect(QStringLiteral("Save changes to ") + Old + QStringLiteral("?"), plat::mrNo);
    Extractor = ImportTrackThree;
    MainForm->CDExtractButton->click();
    WaitIdle();
    Boxes.VerifyAllShown();

    EXPECT_EQ(MainForm->DocumentName, "Track 3.wav");
    EXPECT_EQ(Caption(), "Track 3.wav* - Ostrel") << "not saved yet";
    EXPECT_FALSE(MainForm->UndoItemEnabled()) << "nothing of the old document to undo";
    EXPECT_EQ(ChannelCount, 2);
    EXPECT_EQ(SampleRate, 44100u);
    // Track 3 is the 150 frames from frame 500 onward.
    EXPECT_TRUE(StoreBytes() == Image.Bytes(500, 150));

    ExpectDialog({SaveHost, Path(QStringLiteral("Track 3.wav"))});
    MainForm->SaveitemClick();  // the new document has no file yet: its save asks for a name
    WaitIdle();
    EXPECT_EQ(ReadFileBytes(Old), OldBytes) << "the previous document's file is untouched";
    QByteArray Saved;
    // Sox decodes the saved file to raw signed 16-bit little-endian samples, so it can be compared
    // byte for byte with the image's track.
    RunSox({Path(QStringLiteral("Track 3.wav")), "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"}, &Saved);
    EXPECT_TRUE(Saved == Image.Bytes(500, 150));
}

TEST_F(CDExtractCommandTest, YesToTheSaveQuestionSavesTheOldDocumentThenImports)
{
    const QString Old = LoadEditedDocument();
    const std::vector<qint16> Edited = StoreSamples();
    ScriptedMessages Boxes;
    // Answering Yes must write the inverted samples to the old file before the track replaces the
    // document.
    Boxes.Expect(QStringLiteral("Save changes to ") + Old + QStringLiteral("?"), plat::mrYes);
    Extractor = ImportTrackThree;
    MainForm->CDExtractButton->click();
    WaitIdle();
    Boxes.VerifyAllShown();
    EXPECT_EQ(SoxSamples(Old), Edited) << "the edit reached the old file first";
    EXPECT_EQ(MainForm->DocumentName, "Track 3.wav");
    EXPECT_TRUE(StoreBytes() == Image.Bytes(500, 150));
}

TEST_F(CDExtractCommandTest, FailedImportLeavesTheDocumentByteIdentical)
{
    qputenv("QUORVEL_CD_BAD_SECTORS", "560");  // track 3, frame 60
    const QString Old = LoadEditedDocument();
    const QByteArray Before = StoreBytes();
    const QString CaptionBefore = Caption();
    // The store files are snapshotted before the import, so the check afterwards shows that the
    // failed import's store was removed.
    const QStringList Stores = StoreFiles();
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("Save changes to ") + Old + QStringLiteral("?"), plat::mrNo);
    Boxes.Expect(ReadError, plat::mrOk);
    Extractor = ImportTrackThree;
    MainForm->CDExtractButton->click();
    WaitIdle();
    Boxes.VerifyAllShown();

    EXPECT_TRUE(StoreBytes() == Before);
    EXPECT_EQ(MainForm->DocumentName, Old);
    EXPECT_EQ(Caption(), CaptionBefore);
    EXPECT_TRUE(MainForm->UndoItemEnabled());
    EXPECT_EQ(StoreFiles(), Stores) << "the import's store is gone";
    // The failed read must not leave the cancel or plug-in error flags set for the next command.
    EXPECT_FALSE(MainForm->CancelRequested);
    EXPECT_FALSE(MainForm->PlugInError);
}

}  // namespace
