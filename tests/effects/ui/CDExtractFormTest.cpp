// The CD extractor over an image drive: drives and tracks with their times and sizes, the remembered
// values, the preview through the null output, and the three commands that start the extraction thread.

#include "effects/ui/CDExtractForm.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/FileAndMemoryStream.h"
#include "platform/cdrom/CdDrive.h"
#include "platform/wavedev/NullWaveDevice.h"
#include "tests/effects/CdDriveFixture.h"
#include "tests/support/ScriptedMessages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString NoPathWarning = QStringLiteral(
    "No extraction path has been chosen!\r\n\r\nThe extract to disk option will not work until you select a path.");
// Expected when a sector of the disc cannot be read.
const QString ReadError = QStringLiteral("An error occured whilst reading the CD.\r\n\r\nThe CD may be damaged or dirty.");

TEST(CDExtractPositions, MciPositionStepsBackOneFrame)
{
    // Only the last three bytes of Address, minutes, seconds and frames, feed the checks.
    struct {
        std::array<quint8, 4> Address;
        bool StepBack;
        int Minutes, Seconds, Frames;
    } const Cases[] = {
        {{0, 3, 20, 0}, true, 3, 19, 74},
        {{0, 3, 0, 0}, true, 2, 59, 74},
        {{0, 0, 0, 0}, true, 0, 0, 0},
        {{0, 1, 2, 3}, true, 1, 2, 2},
        {{0, 1, 2, 3}, false, 1, 2, 3},
    };
    // A second holds 75 frames. Stepping back from 3:20:00 borrows a second to give 3:19:74, and
    // 3:00:00 borrows a minute to give 2:59:74. 0:00:00 stays at zero rather than going below.
    for (const auto& Case : Cases) {
        const qint32 Position = MsfToMciPosition(Case.Address, Case.StepBack);
        // Minutes take the low byte, seconds the next and frames the third, so 1:02:03 packs to 1
        // + 2 × 256 + 3 × 65536 = 196609.
        EXPECT_EQ(Position, Case.Minutes + Case.Seconds * 256 + Case.Frames * 65536);
        // Blocks count from 0:02:00, which lies 150 frames in, so 0:00:00 maps to block -150 and
        // 1:02:03 to 4503.
        EXPECT_EQ(MciPositionToBlock(Position), (Case.Minutes * 60 + Case.Seconds) * 75 + Case.Frames - 150);
    }
    EXPECT_EQ(plat::CddbDigitSum(0), 0);
    // The digits of 4096 add to 4 + 0 + 9 + 6 = 19, and zero gives zero.
    EXPECT_EQ(plat::CddbDigitSum(4096), 19);
}

class CDExtractFormTest : public CdDriveFixture {
protected:
    // Receives the dialog's thread, its temporary folder and the flags the tests inspect once a
    // thread has ended.
    THeadlessDocumentWindow Window;
    // The dialog writes the open drive's handle here and puts 0 back when it closes the drive;
    // TearDown checks this.
    plat::HCDROM Handle = 0;
    QString RipFolder;
    std::unique_ptr<TCDExtractForm> Form;
    // Answered by the save dialog callback. An empty name makes the callback report a cancelled
    // dialog.
    QString SaveName;
    quint8 SaveBits = 16;
    QStringList HelpShown;

    void SetUp() override
    {
        CdDriveFixture::SetUp();
        Window.TempFolder = TestDir();
        // The trailing slash stays, because the path edit and GetRipPath are compared with it.
        RipFolder = TestDir() + QStringLiteral("/rips/");
        QDir().mkpath(RipFolder);
        qputenv("QUORVEL_WAVEDEV", "null");
        plat::NullWaveDevice::Clear();
    }
    void TearDown() override
    {
        // The form is destroyed first so that its drive is closed before the handle is checked.
        Form.reset();
        EXPECT_EQ(Handle, 0) << "the drive is closed with the dialog";
        CdDriveFixture::TearDown();
    }

    // The dialog, created with Path and shown (which opens the drive and reads the tracks).
    void Show(const QString& Path, quint8 DeJitter = 1, quint8 Drive = 0)
    {
        TCDExtractSteps Steps;
        Steps.CDHandle = &Handle;
        Steps.RunSaveDialog = [this](QString& Name, quint8& Bits) {
            Name = SaveName;
            Bits = SaveBits;
            return !SaveName.isEmpty();
        };
        Steps.ShowHelp = [this](int Context) { HelpShown << QString::number(Context); };
        // The folder is answered without its trailing slash, and only for the expected title. The
        // form shows it back with the slash.
        Steps.BrowseForFolder = [this](const QString& Title, QString& Folder) {
            Folder = RipFolder.chopped(1);
            return Title == QStringLiteral("Select extraction path:");
        };
        Form = std::make_unique<TCDExtractForm>(nullptr, DeJitter, Drive, Path, Steps);
        Form->show();
    }

    QString Cell(int Row, int Column) const { return Form->TrackList->topLevelItem(Row)->text(Column); }

    void Check(int Row) { Form->TrackList->topLevelItem(Row)->setCheckState(0, Qt::Checked); }

    // What the import store handed over holds; empty when there is none.
    QByteArray TakeImportedBytes()
    {
        const auto Store = Form->TakeImport();
        // A missing store counts as a failure and yields empty bytes.
        EXPECT_NE(Store, nullptr);
        if (Store == nullptr)
            return {};
        // The store is read from position 0 for its whole size, wherever its position was left.
        QByteArray Bytes(Store->GetSize(), '\0');
        Store->SetPosition(0);
        Store->ReadBuffer(Bytes.data(), qint32(Bytes.size()));
        return Bytes;
    }

    // Clicks Button and waits until the thread it started has ended.
    void ClickAndWait(QPushButton* Button)
    {
        Button->click();
        // The thread has ended once the window holds no current thread and the dialog is either
        // enabled again or closed with a result, as an import closes it. The wait lasts up to 60
        // seconds.
        ASSERT_TRUE(WaitUntil([&] { return Window.CurrentThread == nullptr && (Form->isEnabled() || Form->result() != 0); },
                              60000));
    }
};

TEST_F(CDExtractFormTest, ListsTheImageDriveAndItsTracks)
{
    // Track lengths are in frames, 75 to a second and 4500 to a minute: 50 frames, 185 frames,
    // 4:05 and 40 frames, and 3:00.
    cdimage::TCdImage Timing({50, 185, 4 * 4500 + 5 * 75 + 40, 3 * 4500});
    const QString TimingCue = Timing.Write(TestDir(), QStringLiteral("timing"));
    qputenv("QUORVEL_CD_IMAGES", TimingCue.toUtf8());
    // A drive number past the list picks the first drive; a reading mode of 3 or more "Always".
    Show(RipFolder, 3, 7);
    // The image drive is listed last. When other drives come before it, it is chosen and opened,
    // which disables the dialog until the tracks are read.
    const int Last = Form->cmbDevice->count() - 1;
    EXPECT_EQ(Form->cmbDevice->itemText(Last), "Image timing CUE");
    if (Last != 0) {
        Form->cmbDevice->setCurrentIndex(Last);
        Form->cmbDeviceChange();
        ASSERT_TRUE(WaitUntil([&] { return Form->isEnabled(); }, 60000));
    }
    EXPECT_EQ(Form->DeJitterCombo->currentText(), "Always");
    EXPECT_TRUE(Form->TempPathCapLabel->text().startsWith("Rip Path: (")) << Form->TempPathCapLabel->text().toStdString();
    EXPECT_TRUE(Form->TempPathCapLabel->text().endsWith("MB Free):"));

    // A size is frames × 2352 bytes in units of 1048576. Track 1's 50 frames are 117600 bytes, or
    // 0.11 MB, and track 3's 18415 frames are 43312080 bytes, or 41.31 MB. Times drop the spare
    // frames: 185 frames are 2.47 s, shown as 0:02.
    ASSERT_EQ(Form->TrackList->topLevelItemCount(), 4);
    struct {
        const char* Number;
        const char* Title;
        const char* Time;
        const char* Size;
    } const Rows[] = {
        {"1", "Track 1", "0:00", "0.11 MB"},
        {"2", "Track 2", "0:02", "0.41 MB"},  // 0:02:50 to 0:05:10
        {"3", "Track 3", "4:05", "41.31 MB"},
        {"4", "Track 4", "3:00", "30.28 MB"},
    };
    for (int R = 0; R < 4; ++R) {
        EXPECT_EQ(Cell(R, 1), Rows[R].Number);
        EXPECT_EQ(Cell(R, 2), Rows[R].Title);
        EXPECT_EQ(Cell(R, 4), Rows[R].Time) << R;
        EXPECT_EQ(Cell(R, 5), Rows[R].Size) << R;
    }
    // Tracks is indexed by track number. Track 2 starts after track 1's 50 frames and ends at 50 +
    // 185 = 235, where track 3 begins.
    EXPECT_EQ(Form->Tracks[2].StartFrame, 50);
    EXPECT_EQ(Form->Tracks[2].EndFrame, 235);
    EXPECT_EQ(Form->Tracks[4].EndFrame, Timing.LeadOut());
    // A track's file name has no space, unlike its title.
    EXPECT_EQ(Form->Tracks[3].Name, "Track3");
    EXPECT_EQ(Form->PreviewLetter, TimingCue) << "the drive's own disc identifier matches";
    EXPECT_TRUE(Form->ImportButton->isEnabled());
    // No track is checked yet, so there is nothing to rip.
    EXPECT_FALSE(Form->RipButton->isEnabled());

    Form->accept();
    EXPECT_EQ(Form->GetDriveIndex(), Last == 0 ? 7 : Last) << "changed only by a choice of drive";
    EXPECT_EQ(Form->GetDeJitterIndex(), 0);
    EXPECT_EQ(Form->GetRipPath(), RipFolder);
}

TEST_F(CDExtractFormTest, EveryColumnFitsTheListAlsoWithItsScrollBar)
{
    // Forty one-second tracks are more rows than the list can show, which brings up the vertical
    // scroll bar.
    const cdimage::TCdImage Many(std::vector<qint32>(40, 75));
    qputenv("QUORVEL_CD_IMAGES", Many.Write(TestDir(), QStringLiteral("many")).toUtf8());
    Show(RipFolder);
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->TrackList->topLevelItemCount(), 40);
    ASSERT_TRUE(Form->TrackList->verticalScrollBar()->isVisible());
    const QHeaderView* Header = Form->TrackList->header();
    EXPECT_LE(Header->sectionPosition(5) + Header->sectionSize(5), Form->TrackList->viewport()->width())
        << "the Size column ends inside the list";
    // Size keeps 80 pixels and Time 75 even though the scroll bar takes part of the width.
    EXPECT_EQ(Header->sectionSize(5), 80);
    EXPECT_EQ(Header->sectionSize(4), 75);
}

TEST_F(CDExtractFormTest, AChangeOfDriveReturnsAtOnceAndListsTheDriveWhenItHasOpened)
{
    // Three image drives. The second one's BIN file is a FIFO: opening it waits until someone opens
    // the other end, as a slow drive or a hung file system keeps a caller waiting.
    const cdimage::TCdImage Slow({120, 80});
    const QString SlowCue = Slow.Write(TestDir(), QStringLiteral("slow"));
    // The image is written normally, then its BIN file is swapped for a FIFO of the same name.
    const QByteArray SlowBin = QFile::encodeName(TestDir() + QStringLiteral("/slow.bin"));
    ASSERT_EQ(::unlink(SlowBin.constData()), 0);
    ASSERT_EQ(::mkfifo(SlowBin.constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(TestDir() + QStringLiteral("/third")));
    const cdimage::TCdImage Third({90, 60, 45, 30});
    const QString ThirdCue = Third.Write(TestDir() + QStringLiteral("/third"), QStringLiteral("third"));
    qputenv("QUORVEL_CD_IMAGES", (Cue + QLatin1Char(':') + SlowCue + QLatin1Char(':') + ThirdCue).toUtf8());
    // The three image drives are listed last, so the first of them sits three from the end.
    const int FirstImage = int(plat::ListCdDrives().size()) - 3;
    Show(RipFolder, 1, quint8(FirstImage));
    ASSERT_EQ(Form->TrackList->topLevelItemCount(), 3);

    // The FIFO's other end is opened only once the change has returned (or after 5 s, when it never
    // does), and then again and again, so that every open of the slow drive ends.
    std::atomic<bool> Returned{false};
    std::atomic<bool> TimedOut{false};
    std::atomic<bool> Stop{false};
    std::thread Drive([&] {
        // Waits at most 500 × 10 ms = 5 s for the change to return.
        for (int Wait = 0; Wait < 500 && !Returned; ++Wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        TimedOut = !Returned;
        while (!Stop) {
            // A non-blocking write open fails while no reader waits, so the loop just retries
            // every 5 ms. Each success lets one pending open of the slow drive through, and the
            // close then gives that reader end of file at once.
            const int Fd = ::open(SlowBin.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (Fd >= 0)
                ::close(Fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    Form->cmbDevice->setCurrentIndex(FirstImage + 1);
    Form->cmbDeviceChange();
    Returned = true;
    EXPECT_FALSE(TimedOut) << "the drive was opened on the main thread";
    EXPECT_FALSE(Form->isEnabled()) << "nothing else starts while the drive opens";
    ScriptedMessages Boxes;  // the empty FIFO holds no disc: "No tracks found", no box
    EXPECT_TRUE(WaitUntil([&] { return Form->isEnabled(); }, 60000));
    EXPECT_EQ(Form->GetDriveIndex(), FirstImage + 1);
    // The slow drive did open, so a handle is held even though it shows no tracks.
    EXPECT_NE(Handle, 0);

    // The third drive's preview search opens the slow drive too.
    Form->cmbDevice->setCurrentIndex(FirstImage + 2);
    Form->cmbDeviceChange();
    EXPECT_TRUE(WaitUntil([&] { return Form->isEnabled(); }, 60000));
    // The writer stops only after the third drive is listed, because that drive's preview search
    // also opens the slow drive.
    Stop = true;
    Drive.join();
    EXPECT_EQ(Form->GetDriveIndex(), FirstImage + 2);
    ASSERT_EQ(Form->TrackList->topLevelItemCount(), 4);
    EXPECT_EQ(Form->Tracks[4].EndFrame, Third.LeadOut());
    EXPECT_TRUE(Form->ImportButton->isEnabled());
}

TEST_F(CDExtractFormTest, WithoutAPathWarnsAndBrowseSetsOne)
{
    {
        ScriptedMessages Boxes;
        // The warning is expected while the dialog is shown without a path.
        Boxes.Expect(NoPathWarning, plat::mtWarning, plat::mbOK, plat::mrOk);
        Show(QString());
    }
    // Without a path, the label shows no free space.
    EXPECT_EQ(Form->TempPathCapLabel->text(), "Rip path:");
    Check(0);
    EXPECT_FALSE(Form->RipButton->isEnabled()) << "no rip folder yet";
    Form->BrowseButton->click();
    EXPECT_EQ(Form->Pathedit->text(), RipFolder);
    // The rip button is re-evaluated on a click in the track list; the path edit's change alone
    // does not enable it.
    Form->TrackListClick();
    EXPECT_TRUE(Form->RipButton->isEnabled());
    Form->HelpButton->click();
    EXPECT_EQ(HelpShown, QStringList{"50"});
    EXPECT_EQ(Form->result(), QDialog::Accepted);
}

TEST_F(CDExtractFormTest, NoTracksOnADriveThatDoesNotOpen)
{
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("An error occurred when opening the CD drive."), plat::mtError, plat::mbOK, plat::mrOk);
    // Without the fixture's cue file, the image drive cannot open.
    QFile::remove(Cue);
    Show(RipFolder);
    // One placeholder row with an empty number stands for the missing tracks.
    ASSERT_EQ(Form->TrackList->topLevelItemCount(), 1);
    EXPECT_EQ(Cell(0, 2), "No tracks found");
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_FALSE(Form->ImportButton->isEnabled());
    EXPECT_FALSE(Form->PreviewButton->isEnabled());
    EXPECT_FALSE(Form->RipEntireButton->isEnabled());
}

TEST_F(CDExtractFormTest, DataTrackIsListedAsDataAndTheAudioAroundItIsRippedInEveryMode)
{
    // A data track first (as on a mixed-mode disc), then two audio tracks.
    const cdimage::TCdImage Mixed({160, 200, 150}, {0});
    Cue = Mixed.Write(TestDir(), QStringLiteral("mixed"));
    qputenv("QUORVEL_CD_IMAGES", Cue.toUtf8());
    // mid(44) drops the 44-byte WAV header and keeps the sample bytes. Track 2's 200 frames are
    // 200 × 2352 of them.
    const QByteArray Track2 = ReferenceRip(2).mid(44);
    const QByteArray Track3 = ReferenceRip(3).mid(44);
    const QByteArray Audio = ReferenceRip(QStringLiteral("2-3")).mid(44);
    ASSERT_EQ(Track2.size(), 200 * 2352);
    // Ripping tracks 2 and 3 as one range gives exactly the two tracks joined.
    ASSERT_TRUE(Audio == Track2 + Track3);
    const auto Samples = [](const QString& File) { return ReadFileBytes(File).mid(44); };

    // Each reading mode from 0 to 2 must give the same bytes.
    for (quint8 Mode : {0, 1, 2}) {
        SCOPED_TRACE(int(Mode));
        Show(RipFolder, Mode);
        ASSERT_EQ(Form->TrackList->topLevelItemCount(), 3);
        EXPECT_EQ(Cell(0, 2), "Data track");
        EXPECT_FALSE(Form->TrackList->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable) << "it cannot be checked";
        // The data track in row 0 is passed over when the current item is chosen.
        EXPECT_EQ(Form->TrackList->currentItem(), Form->TrackList->topLevelItem(1)) << "the first audio track is chosen";
        EXPECT_TRUE(Form->RipEntireButton->isEnabled());

        // Each mode rips into its own folder so that the file lists do not mix.
        const QString Folder = RipFolder + QStringLiteral("mode%1/").arg(Mode);
        ASSERT_TRUE(QDir().mkpath(Folder));
        Form->Pathedit->setText(Folder);
        Check(1);
        Check(2);
        ClickAndWait(Form->RipButton);
        EXPECT_EQ(QDir(Folder).entryList(QDir::Files), (QStringList{"Track2.wav", "Track3.wav"}));
        EXPECT_TRUE(Samples(Folder + "Track2.wav") == Track2);
        EXPECT_TRUE(Samples(Folder + "Track3.wav") == Track3);

        // A non-empty name makes the save callback accept.
        SaveName = Folder + "disc.wav";
        ClickAndWait(Form->RipEntireButton);
        EXPECT_TRUE(Samples(SaveName) == Audio);
        EXPECT_FALSE(Window.CancelRequested);

        ClickAndWait(Form->ImportButton);
        ASSERT_TRUE(Form->Imported);
        EXPECT_EQ(Form->ImportName, "Track 2.wav");
        EXPECT_TRUE(TakeImportedBytes() == Track2);
        // Destroying the form closes the drive before the next mode shows a new dialog.
        Form.reset();
    }
}

TEST_F(CDExtractFormTest, RipSelectionWritesTheCheckedTracks)
{
    Show(RipFolder);
    Check(0);
    Check(2);
    ASSERT_TRUE(Form->RipButton->isEnabled());
    ClickAndWait(Form->RipButton);
    // Only the checked rows 0 and 2 are written, each under its track's file name.
    EXPECT_EQ(QDir(RipFolder).entryList(QDir::Files), (QStringList{"Track1.wav", "Track3.wav"}));
    // Track 3 of the fixture image covers frames 500 to 649.
    EXPECT_TRUE(ReadFileBytes(RipFolder + "Track3.wav").mid(44) == Image.Bytes(500, 150));
    EXPECT_EQ(Window.ProgressForm, nullptr);
    EXPECT_FALSE(Window.CancelRequested);
}

TEST_F(CDExtractFormTest, FailedRipSaysSoOnceAndClearsTheFlag)
{
    // A folder where the first track's file should go: the file cannot take its name.
    ASSERT_TRUE(QDir().mkpath(RipFolder + "Track1.wav"));
    Show(RipFolder);
    Check(0);
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("The CD tracks could not be written."), plat::mtError, plat::mbOK, plat::mrOk);
    ClickAndWait(Form->RipButton);
    Boxes.VerifyAllShown();
    EXPECT_FALSE(Window.PlugInError) << "nothing left for a later run to find";
    EXPECT_FALSE(Window.CancelRequested);
    EXPECT_TRUE(Form->isEnabled());
    // The folder blocking the name is left in place.
    EXPECT_TRUE(QFileInfo(RipFolder + "Track1.wav").isDir());
}

TEST_F(CDExtractFormTest, RipEntireKeepsTheDocumentsBitDepth)
{
    Window.OutputBits = 16;
    Show(RipFolder);
    SaveName = RipFolder + "disc.aif";
    SaveBits = 8;
    ClickAndWait(Form->RipEntireButton);
    // 650 frames × 2352 bytes at 16 bits is 1528800 bytes. At 8 bits that halves to 764400, plus a
    // 54-byte header.
    EXPECT_EQ(QFileInfo(SaveName).size(), 54 + 650 * 2352 / 2);
    // The 8 bits chosen in the save dialog apply only to that file, not to the window's
    // OutputBits.
    EXPECT_EQ(Window.OutputBits, 16);

    // A cancelled save dialog starts nothing and gives the dialog back.
    SaveName.clear();
    // With SaveName empty, RunSaveDialog returns false.
    Form->RipEntireButton->click();
    EXPECT_TRUE(Form->isEnabled());
}

TEST_F(CDExtractFormTest, ImportKeepsTheTrackInAStoreOfItsOwn)
{
    Show(RipFolder);
    // Row 2 is track 3.
    Form->TrackList->setCurrentItem(Form->TrackList->topLevelItem(2));
    ClickAndWait(Form->ImportButton);
    EXPECT_TRUE(Form->Imported);
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(Form->ImportName, "Track 3.wav");
    EXPECT_TRUE(TakeImportedBytes() == Image.Bytes(500, 150));
}

TEST_F(CDExtractFormTest, FailedImportBringsNothing)
{
    // Sector 520 lies within track 3's frames 500..649, so the import's read fails.
    qputenv("QUORVEL_CD_BAD_SECTORS", "520");
    Show(RipFolder);
    Form->TrackList->setCurrentItem(Form->TrackList->topLevelItem(2));
    ScriptedMessages Boxes;
    Boxes.Expect(ReadError, plat::mrOk);
    ClickAndWait(Form->ImportButton);
    EXPECT_FALSE(Form->Imported);
    EXPECT_EQ(Form->TakeImport(), nullptr);
    EXPECT_FALSE(Window.CancelRequested);
    // The failed import's temporary store in TempFolder, named CVT followed by more, is deleted.
    EXPECT_TRUE(QDir(TestDir()).entryList({"CVT*"}, QDir::Files).isEmpty()) << "its store is gone";
}

TEST_F(CDExtractFormTest, PreviewPlaysTheSelectedTrack)
{
    Show(RipFolder);
    Form->TrackList->setCurrentItem(Form->TrackList->topLevelItem(1));
    Form->PreviewButton->click();
    // Stop is enabled while the preview plays and disabled again once it stops.
    EXPECT_TRUE(Form->StopButton->isEnabled());
    // Waits up to 10 seconds for seven frames' worth of bytes.
    ASSERT_TRUE(WaitUntil([] { return plat::NullWaveDevice::Played().size() >= 7 * 2352; }, 10000));
    Form->StopButton->click();
    EXPECT_FALSE(Form->StopButton->isEnabled());
    const QByteArray Played = plat::NullWaveDevice::Played();
    // Row 1 is track 2, which starts at frame 300 of the fixture image.
    EXPECT_TRUE(Played.left(7 * 2352) == Image.Bytes(300, 7)) << "track 2 from its first frame";
}

}  // namespace
