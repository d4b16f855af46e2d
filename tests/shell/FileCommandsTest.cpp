// The document file commands: open, reopen, drop, revert, close with the save question, save and save
// as with their retry after a failed write, the caption and format text in each state, the recent
// files and folders, the busy guard, a cancelled load and a document made in memory.

#include "tests/shell/FileCommandsFixture.h"
#include "tests/shell/ShortcutKeys.h"
#include "tests/support/FileSizeLimit.h"

#include "engine/SaveThread.h"
#include "engine/SlicePointFinder.h"
#include "shell/EditMenu.h"
#include "shell/BarsAndBeatsFields.h"
#include "shell/ProcessMenu.h"
#include "shell/ReopenMenu.h"
#include "shell/ViewMenu.h"
#include "shell/WaveView.h"

#include "engine/ui/ProgressWindow.h"
#include "platform/rtl/Graphics.h"
#include "platform/ui/QtColors.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSlider>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <optional>

namespace {

// The text of the box shown when the chosen path does not exist; a dropped folder gets it too.
const QString NotFound = "File not found - file may have been moved or deleted";
// The text of the box shown when the file exists but cannot be read as a sound, as for the
// broken.wav bytes below.
const QString Unreadable = "Unable to load file;\r\n\r\nFile is corrupted or is in an unrecognised format.";
// The text of the box shown for a sound of a format the loader does not take, such as the 24-bit
// wide.wav made below.
const QString Unrecognised = "File type is unrecognised;\r\nMust be 16bit uncompressed format";

// Builds the close/save question from the name exactly as the program holds it, so callers pass
// the full path of a loaded file but the bare "Untitled.wav" of a document made in memory.
QString SaveQuestion(const QString& Name)
{
    return "Save changes to " + Name + "?";
}

}  // namespace

// ---- open ---------------------------------------------------------------------------------------------

struct OpenCase {
    // Name of the file made under songs/; the caption shows just this name.
    const char* File;
    // Channel count for MakeSound; 1 gives "mono" and 2 gives "stereo" in the expected status
    // text.
    int Channels;
    // Sample width written to the file; 8 also widens the tolerance of the sample comparison to 1.
    int Bits;
    // The exact status-bar text expected once the file is loaded.
    const char* Format;
};

class OpenTest : public FileCommandsTest, public ::testing::WithParamInterface<OpenCase> {};

// Each case opens a file in a subfolder, so the recent-folder and dialog-folder checks can tell
// the subfolder from the test folder.
TEST_P(OpenTest, OpensTheChosenFileWithItsNameCaptionFormatAndRecentEntries)
{
    const OpenCase& Case = GetParam();
    StartProgram();
    EXPECT_EQ(Caption(), "Ostrel");
    EXPECT_EQ(StatusText(), "No File Loaded");
    // The rate is 22050 for both cases, which is why both Format strings name 22050 hz.
    const QString File = MakeSound(QString("songs/%1").arg(Case.File), 22050, Case.Channels, Case.Bits);

    // The scripted dialog answers the open dialog with File, so OpenFile loads it without a real
    // dialog.
    ExpectDialog({OpenHost, File});
    MainForm->OpenFile();
    WaitIdle();

    EXPECT_TRUE(FileLoaded);
    EXPECT_EQ(MainForm->DocumentName, File);
    EXPECT_EQ(Caption(), QString("%1 - Ostrel").arg(Case.File));
    EXPECT_EQ(StatusText(), Case.Format);
    // 8-bit data is widened by scaling to the full 16-bit range; sox shifts it: they differ by 1 at most.
    const std::vector<qint16> Loaded = StoreSamples(), Decoded = SoxSamples(File);
    ASSERT_EQ(Loaded.size(), Decoded.size());
    for (std::size_t N = 0; N < Loaded.size(); ++N)
        ASSERT_LE(std::abs(Loaded[N] - Decoded[N]), Case.Bits == 8 ? 1 : 0) << "sample " << N;
    EXPECT_TRUE(FileItemEnabled("Saveitem"));
    EXPECT_TRUE(FileItemEnabled("FileCloseItem"));
    // The newest file goes to the front of the reopen list.
    EXPECT_EQ(MainForm->ReopenCaptions[0], File);
    // Recent folders are kept with a trailing slash, while the open dialog's folder on the next
    // line has none.
    EXPECT_EQ(MainForm->RecentDirList[0], Path("songs/"));
    EXPECT_EQ(OdForm->InitialDir(), Path("songs"));

    // The settings keep the recent file and folder.
    ASSERT_TRUE(CloseMainForm());
    // The reopen list is stored under numbered keys starting at File1, the recent folders under
    // MRD0.
    EXPECT_EQ(Value("File1"), File);
    EXPECT_EQ(Value("MRD0"), Path("songs/"));
    EXPECT_EQ(Value("OpenDir"), Path("songs"));
}

// The name generator tells the two cases apart by their bit depth alone, so a third case with the
// same depth would give a duplicate name.
INSTANTIATE_TEST_SUITE_P(Formats, OpenTest,
                         ::testing::Values(OpenCase{"loop.wav", 1, 16, "16 Bit / 22050 hz mono"},
                                           OpenCase{"beat.aif", 2, 8, "8 Bit / 22050 hz stereo"}),
                         [](const auto& Info) { return std::string(Info.param.Bits == 16 ? "Wav16Mono" : "Aiff8Stereo"); });

// Each refused open must leave the document loaded before it, its name and its unmarked caption as
// they were.
TEST_F(FileCommandsTest, OpenRefusesWhatItCannotLoadAndKeepsTheDocument)
{
    StartProgram();
    const QString Kept = MakeSound("kept.wav");
    Load(Kept);
    ASSERT_EQ(Caption(), "kept.wav - Ostrel");

    // Bytes that the loader must refuse with the Unreadable box rather than the NotFound one.
    WriteFileBytes(Path("broken.wav"), "RIFF\x04\0\0\0JUNKJUNK");
    const QString Wide = MakeSound("wide.wav", 44100, 1, 24);
    const struct {
        QString File;
        QString Box;
    } Cases[] = {{Path("gone.wav"), NotFound}, {Path("broken.wav"), Unreadable}, {Wide, Unrecognised}};
    for (const auto& Case : Cases) {
        // Each box is scripted inside the loop so that every refused file expects exactly its own
        // message.
        ScriptedMessages Boxes;
        Boxes.Expect(Case.Box, plat::mrOk);
        ExpectDialog({OpenHost, Case.File});
        MainForm->OpenFile();
        WaitIdle();
        EXPECT_EQ(MainForm->DocumentName, Kept) << Case.File.toStdString();
        EXPECT_EQ(Caption(), "kept.wav - Ostrel");
    }
    // The false field cancels the dialog; a cancelled open loads nothing, so no WaitIdle is needed
    // before the check.
    ExpectDialog({OpenHost, Path("kept.wav"), 0, 0, false});
    MainForm->OpenFile();
    EXPECT_EQ(MainForm->DocumentName, Kept);
}

TEST_F(FileCommandsTest, FileOnTheCommandLineIsProbedAndOpenedAtStart)
{
    const QString File = MakeSound("start.wav", 48000, 2);
    // A path on the command line is opened as the program starts; its rate and channel count show
    // in the status text.
    StartProgram({File});
    WaitIdle();
    EXPECT_EQ(Caption(), "start.wav - Ostrel");
    EXPECT_EQ(StatusText(), "16 Bit / 48000 hz stereo");
}

TEST_F(FileCommandsTest, OpenDialogComesUpAtStartWhenAskedAndNoFileIsNamed)
{
    const QString File = MakeSound("first.wav");
    // The wizard is switched off so the open dialog is the first thing shown, and the wave scan is
    // off so the load needs no extra step.
    SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "true"}, {"ScanWaveOnLoad", "false"}});
    ExpectDialog({OpenHost, File});
    ASSERT_TRUE(Start());
    // The scripted dialog is consumed during start-up; waiting for the queue to empty proves the
    // dialog came up.
    ASSERT_TRUE(WaitUntil([this] { return Dialogs.empty(); }));
    WaitIdle();
    EXPECT_EQ(MainForm->DocumentName, File);
}

TEST_F(FileCommandsTest, CommandLineFileThatCannotBeLoadedIsRefusedByTheProbe)
{
    const QString Wide = MakeSound("wide.wav", 44100, 1, 24);
    ScriptedMessages Boxes;
    // The refusal comes from the probe that runs before any load, so FileLoaded stays false and
    // the caption stays bare.
    Boxes.Expect(Unrecognised, plat::mrOk);
    StartProgram({Wide});
    WaitIdle();
    EXPECT_FALSE(FileLoaded);
    EXPECT_EQ(Caption(), "Ostrel");
}

// ---- reopen, drop, revert -----------------------------------------------------------------------------

TEST_F(FileCommandsTest, ReopenLoadsTheClickedEntryAndSwapsItWithTheFirst)
{
    StartProgram();
    const QString A = MakeSound("a.wav"), B = MakeSound("b.wav"), C = MakeSound("c.wav");
    // Loading three files in turn puts the last one first: the list becomes C, B, A.
    for (const QString& File : {A, B, C})
        Load(File);
    // The list has four slots; the unused fourth stays an empty string.
    ASSERT_EQ(MainForm->ReopenCaptions, (std::array<QString, 4>{C, B, A, QString()}));

    // The handler chooses the entry by the sender's object name, so a bare QObject named
    // "SubOpenItem3" stands for the third menu item.
    QObject Third;
    Third.setObjectName("SubOpenItem3");
    MainForm->SubOpenItem1Click(&Third);
    WaitIdle();
    EXPECT_EQ(MainForm->DocumentName, A);
    // Trace: the list was C, B, A; opening entry 3 (A) swaps it with entry 1, which gives A, B, C,
    // and B stays in place.
    EXPECT_EQ(MainForm->ReopenCaptions, (std::array<QString, 4>{A, B, C, QString()}));
    EXPECT_EQ(CoolReopenPopup->SubOpenItem1->text(), A);
    // Only three entries are filled, so the fourth menu item is hidden.
    EXPECT_FALSE(CoolReopenPopup->SubOpenItem4->isVisible());

    // An entry whose file went, or that the probe refuses, leaves the document and the list alone.
    QFile::remove(C);
    // Rewriting b.wav as 24-bit keeps the file present but lets the probe refuse it.
    MakeSound("b.wav", 44100, 1, 24);
    QObject Second;
    Second.setObjectName("SubOpenItem2");
    for (QObject* Item : {&Third, &Second}) {
        ScriptedMessages Boxes;
        // A missing file gets the NotFound box; a file the probe refuses gets its own "incorrect
        // format" box.
        Boxes.Expect(Item == &Third ? NotFound : QString("File is incorrect format\r\n"), plat::mrOk);
        MainForm->SubOpenItem1Click(Item);
    }
    EXPECT_EQ(MainForm->DocumentName, A);
    // Neither failed reopen swaps anything, so the order stays A, B, C.
    EXPECT_EQ(MainForm->ReopenCaptions, (std::array<QString, 4>{A, B, C, QString()}));
}

// A Reopen whose load does not start leaves the document and the order of the list as they were.
TEST_F(FileCommandsTest, ReopenThatDoesNotStartItsLoadLeavesTheListAlone)
{
    StartProgram();
    const QString A = MakeSound("a.wav"), B = MakeSound("b.wav"), C = MakeSound("c.wav");
    for (const QString& File : {A, B, C})
        Load(File);
    const std::array<QString, 4> Listed{C, B, A, QString()};
    ASSERT_EQ(MainForm->ReopenCaptions, Listed);
    const QString TempFolder = MainForm->TempFolder;
    QObject Third;
    Third.setObjectName("SubOpenItem3");

    {
        // /proc has no free space for the load's stores.
        MainForm->TempFolder = QStringLiteral("/proc");
        ScriptedMessages Boxes;
        Boxes.Expect(QStringLiteral("An error occurred whilst opening this file.\r\n\r\nDisk space is low?"), plat::mrOk);
        MainForm->SubOpenItem1Click(&Third);
        MainForm->TempFolder = TempFolder;
    }
    // Busy makes the second click a no-op, which gives a second way for the load not to start.
    MainForm->Busy = true;
    MainForm->SubOpenItem1Click(&Third);
    MainForm->Busy = false;

    // No load thread may be left running after either attempt.
    EXPECT_EQ(MainForm->CurrentThread, nullptr);
    EXPECT_EQ(MainForm->DocumentName, C);
    // The list keeps the order C, B, A that it had before both attempts.
    EXPECT_EQ(MainForm->ReopenCaptions, Listed);
    EXPECT_EQ(CoolReopenPopup->SubOpenItem1->text(), C);
}

TEST_F(FileCommandsTest, DroppedFileOpensAfterTheSaveQuestion)
{
    StartProgram();
    const QString First = MakeSound("first.wav"), Dropped = MakeSound("dropped.aif", 32000);
    Load(First);
    // With the document marked modified, a drop must first ask the save question.
    ModifyDocument();
    {
        ScriptedMessages Boxes;
        // Cancel stops the drop: the old document and its modified mark stay.
        Boxes.Expect(SaveQuestion(First), plat::mrCancel);
        MainForm->WMDropFiles({Dropped});
        EXPECT_EQ(MainForm->DocumentName, First);
        EXPECT_EQ(Caption(), "first.wav* - Ostrel");
    }
    {
        // A real drop on the window, as a file manager makes it.
        ScriptedMessages Boxes;
        Boxes.Expect(SaveQuestion(First), plat::mrNo);
        QMimeData Data;
        // Two URLs are dropped, and only the first is expected to open: the document ends up as
        // Dropped, not First.
        Data.setUrls({QUrl::fromLocalFile(Dropped), QUrl::fromLocalFile(First)});
        QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(MainForm, &Enter);
        // The drag-enter must be accepted, or the drop event that follows would not be delivered.
        ASSERT_TRUE(Enter.isAccepted());
        QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        // No is the scripted answer, so the changes are thrown away and the dropped file loads
        // without being saved.
        QCoreApplication::sendEvent(MainForm, &Drop);
        WaitIdle();
    }
    EXPECT_EQ(MainForm->DocumentName, Dropped);
    EXPECT_EQ(Caption(), "dropped.aif - Ostrel");
    // The dropped AIFF was made at 32000 hz; 16-bit mono are the MakeSound values the test does
    // not override.
    EXPECT_EQ(StatusText(), "16 Bit / 32000 hz mono");
    // A drop also moves the open dialog's folder to the dropped file's folder.
    EXPECT_EQ(OdForm->InitialDir(), TestDir());

    // A dropped folder is not a sound: the probe's message, and the document stays.
    ScriptedMessages Boxes;
    Boxes.Expect(NotFound, plat::mrOk);
    // The folder goes through the same probe as a file and is refused with the missing-file box.
    MainForm->WMDropFiles({TestDir()});
    EXPECT_EQ(MainForm->DocumentName, Dropped);
}

TEST_F(FileCommandsTest, RevertReloadsTheFileAfterConfirmation)
{
    StartProgram();
    const QString File = MakeSound("loop.wav");
    Load(File);
    const std::vector<qint16> Original = StoreSamples();
    ModifyDocument();
    const QString Question = "Are you sure you wish to revert to the original sample?";
    {
        ScriptedMessages Boxes;
        // No leaves the modified document and its mark in place.
        Boxes.Expect(Question, plat::mtWarning, plat::mbYesNo, plat::mrNo);
        MainForm->RevertItemClick();
        // Revert with No does no reload, so no WaitIdle is needed and the caption still has the
        // mark.
        EXPECT_EQ(Caption(), "loop.wav* - Ostrel");
    }
    ScriptedMessages Boxes;
    Boxes.Expect(Question, plat::mrYes);
    MainForm->RevertItemClick();
    WaitIdle();
    EXPECT_EQ(Caption(), "loop.wav - Ostrel");
    // The reload replaces the edited samples with those saved before ModifyDocument.
    EXPECT_EQ(StoreSamples(), Original);
    // After a revert the open dialog's file name is reset to the WAV pattern.
    EXPECT_EQ(OdForm->FileName, "*.wav");
}

// ---- close and the save question ----------------------------------------------------------------------

struct CloseCase {
    // The scripted answer to the save question.
    plat::TModalResult Answer;
    // Whether the document is expected to be closed afterwards.
    bool Closed;
    // Whether the file on disk is expected to hold the edited first sample.
    bool Saved;
};

class CloseTest : public FileCommandsTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, CloseOfAModifiedDocumentAsksFirst)
{
    const CloseCase& Case = GetParam();
    StartProgram();
    const QString File = MakeSound("loop.wav");
    Load(File);
    // The decoded file before the edit, compared against what is on disk after the answer.
    const std::vector<qint16> Original = SoxSamples(File);
    // -4321 is a first sample the file does not hold, so reading it back on disk proves a save
    // took place.
    ModifyDocument(-4321);

    ScriptedMessages Boxes;
    Boxes.Expect(SaveQuestion(File), plat::mtConfirmation, plat::mbYesNoCancel, Case.Answer);
    // QuerySaveThen asks first and runs the close only for Yes (after the save) or No; Cancel runs
    // nothing.
    MainForm->QuerySaveThen(CoolFilePopup->FileCloseItem, [](QObject* Sender) { MainForm->CloseFile(Sender); });
    WaitIdle();

    EXPECT_EQ(MainForm->HasFile(), !Case.Closed);
    EXPECT_EQ(Caption(), Case.Closed ? "Ostrel" : "loop.wav* - Ostrel");
    EXPECT_EQ(StatusText(), Case.Closed ? "No File Loaded" : "16 Bit / 44100 hz mono");
    EXPECT_EQ(FileItemEnabled("FileCloseItem"), !Case.Closed);
    EXPECT_EQ(FileItemEnabled("Saveitem"), !Case.Closed);
    const std::vector<qint16> OnDisk = SoxSamples(File);
    // A save must not change the length: only the first sample was edited.
    ASSERT_EQ(OnDisk.size(), Original.size());
    EXPECT_EQ(OnDisk[0], Case.Saved ? -4321 : Original[0]);
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseTest,
                         ::testing::Values(CloseCase{plat::mrYes, true, true}, CloseCase{plat::mrNo, true, false},
                                           CloseCase{plat::mrCancel, false, false}),
                         [](const auto& Info) {
                             // The Yes, No and Cancel answers give three distinct suite names.
                             return std::string(Info.param.Answer == plat::mrYes   ? "Yes"
                                                : Info.param.Answer == plat::mrNo ? "No"
                                                                                  : "Cancel");
                         });

TEST_F(FileCommandsTest, UnmodifiedDocumentClosesWithoutAQuestion)
{
    StartProgram();
    Load(MakeSound("loop.wav"));
    // No boxes are scripted: an unmodified document must close without asking the save question.
    MainForm->QuerySaveThen(nullptr, [](QObject* Sender) { MainForm->CloseFile(Sender); });
    EXPECT_FALSE(MainForm->HasFile());
    EXPECT_FALSE(FileLoaded);
    EXPECT_EQ(Caption(), "Ostrel");
}

// ---- save and save as ---------------------------------------------------------------------------------

struct SaveCase {
    int Type;  // 1 AIFF, 2 WAV
    int Format;  // 1 "8 Bit", 2 "16 Bit"
    // The name of the file, in the test folder, that the dialog's "out" and the chosen type
    // produce.
    const char* Written;
    // The first four bytes the written file must begin with.
    const char* Magic;
};

class SaveTest : public FileCommandsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, SaveAsWritesTheChosenFormatAndSaveKeepsIt)
{
    const SaveCase& Case = GetParam();
    StartProgram();
    const QString Source = MakeSound("source.wav", 44100, 2);
    Load(Source);
    const std::vector<qint16> Samples = StoreSamples();
    // Writes back the first sample unchanged, so the sound is the same but the document counts as
    // modified.
    ModifyDocument(Samples[0]);  // same sound, marked modified

    // The dialog answers with a bare "out" plus the type and format indexes, and the program adds
    // the extension.
    ExpectDialog({SaveHost, "out", Case.Type, Case.Format});
    MainForm->SaveAsitemClick();
    WaitIdle();
    // Only one save dialog may come up during the Save As.
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].PresetName, "source.wav");
    EXPECT_EQ(Seen[0].Caption, "Save Waveform As");

    const QString Written = Path(Case.Written);
    // Worked values: format 1 gives 8 bits and format 2 gives 16.
    const int Bits = Case.Format * 8;
    EXPECT_EQ(MainForm->DocumentName, Written);
    EXPECT_EQ(Caption(), QString("%1 - Ostrel").arg(Case.Written));
    // The chosen width becomes the document's output width, which a plain Save later reuses.
    EXPECT_EQ(MainForm->OutputBits, Bits);
    EXPECT_EQ(MainForm->ReopenCaptions[0], Written);
    // The save folder enters the recent-folder list with a trailing slash, like an opened folder.
    EXPECT_EQ(MainForm->RecentDirList[0], TestDir() + "/");
    EXPECT_EQ(SaveForm->SaveDialog->InitialDir(), TestDir());
    EXPECT_EQ(ReadFileBytes(Written).left(4), Case.Magic);
    EXPECT_EQ(SoxBits(Written), Bits);
    std::vector<qint16> Expected = Samples;
    if (Bits == 8)
        for (qint16& Sample : Expected)
            Sample = SavedAsEightBits(Sample);
    EXPECT_EQ(SoxSamples(Written), Expected);
    // Save As writes only the new file.
    EXPECT_EQ(SoxSamples(Source), Samples) << "the source file is untouched";

    // Save writes the document's own file in its own format.
    ModifyDocument(-300);
    MainForm->SaveitemClick();
    WaitIdle();
    EXPECT_EQ(Caption(), QString("%1 - Ostrel").arg(Case.Written));
    EXPECT_EQ(ReadFileBytes(Written).left(4), Case.Magic);
    EXPECT_EQ(SoxBits(Written), Bits);
    // An 8-bit file holds only multiples of 256; the test expects -300 to come back as -256.
    EXPECT_EQ(SoxSamples(Written)[0], Bits == 8 ? -256 : -300);

    ASSERT_TRUE(CloseMainForm());
    EXPECT_EQ(Value("File1"), Written);
    // The save folder is kept in the settings under SaveDir, with no trailing slash.
    EXPECT_EQ(Value("SaveDir"), TestDir());
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveTest,
                         ::testing::Values(SaveCase{2, 2, "out.wav", "RIFF"}, SaveCase{2, 1, "out.wav", "RIFF"},
                                           SaveCase{1, 2, "out.aif", "FORM"}, SaveCase{1, 1, "out.aif", "FORM"}),
                         [](const auto& Info) {
                             return std::string(Info.param.Type == 1 ? "Aiff" : "Wav") + (Info.param.Format == 1 ? "8" : "16");
                         });

TEST_F(FileCommandsTest, FailedSaveKeepsTheFileAndTheMarkAndOffersSaveAs)
{
    StartProgram();
    const QString File = MakeSound("loop.wav");
    Load(File);
    const QByteArray Original = ReadFileBytes(File);
    ModifyDocument(777);
    {
        ScriptedMessages Boxes;
        // No to the failure question drops the retry under another name.
        Boxes.Expect(SaveFailedQuestion, plat::mtError, plat::mbYesNo, plat::mrNo);
        // Caps the size of files written while Limit lives, so the save's write fails.
        TFileSizeLimit Limit(1000);
        MainForm->SaveitemClick();
        WaitIdle();
    }
    // The failed save must leave the original file byte for byte.
    EXPECT_EQ(ReadFileBytes(File), Original);
    EXPECT_EQ(Caption(), "loop.wav* - Ostrel");
    // The failure flag is cleared once the question has been answered.
    EXPECT_FALSE(WriteFailed);
    // The failed write may leave no temporary or partial file next to the original.
    EXPECT_EQ(QDir(TestDir()).entryList(QDir::Files), QStringList{"loop.wav"}) << "no half-written file is left";

    // Yes retries under another name; a folder that is a regular file fails again, then a good name.
    WriteFileBytes(Path("plain"), "not a folder");
    {
        ScriptedMessages Boxes;
        Boxes.Expect(SaveFailedQuestion, plat::mrYes);
        Boxes.Expect(SaveFailedQuestion, plat::mrYes);
        // Held in an optional so the first dialog's callback can lift the size cap by resetting
        // it.
        std::optional<TFileSizeLimit> Limit(std::in_place, 1000);
        // The first retry targets a path under the regular file: it still fails after the cap is
        // lifted, so the failure question comes up again.
        ExpectDialog({SaveHost, Path("plain/copy.wav"), 0, 0, true, [&Limit] { Limit.reset(); }});
        // The second Yes brings a second dialog, and the retry to copy.wav succeeds.
        ExpectDialog({SaveHost, Path("copy.wav")});
        MainForm->SaveitemClick();
        WaitIdle();
    }
    EXPECT_EQ(ReadFileBytes(File), Original);
    // A successful retry makes the new file the document; the original keeps its bytes.
    EXPECT_EQ(MainForm->DocumentName, Path("copy.wav"));
    EXPECT_EQ(Caption(), "copy.wav - Ostrel");
    EXPECT_EQ(SoxSamples(Path("copy.wav"))[0], 777);
}

TEST_F(FileCommandsTest, FailedSaveFromTheQuestionRetriesAndRunsTheCommandOnlyAfterSuccess)
{
    StartProgram();
    const QString File = MakeSound("loop.wav");
    Load(File);
    ModifyDocument(555);
    bool Ran = false;
    // Records whether the pending command ran; it must run only after a save that succeeded.
    auto Close = [&Ran](QObject*) { Ran = true; };
    {
        // Yes, the save fails, No: the pending command is dropped.
        ScriptedMessages Boxes;
        // Yes to the save question starts a save that the size cap makes fail.
        Boxes.Expect(SaveQuestion(File), plat::mrYes);
        Boxes.Expect(SaveFailedQuestion, plat::mrNo);
        TFileSizeLimit Limit(1000);
        MainForm->QuerySaveThen(nullptr, Close);
        WaitIdle();
    }
    // The retry was refused, so the pending close never ran and the document stays modified.
    EXPECT_FALSE(Ran);
    EXPECT_EQ(Caption(), "loop.wav* - Ostrel");
    {
        // Yes, the save fails, Yes: the dialog offers the name without its extension; the retry
        // succeeds and the command runs.
        ScriptedMessages Boxes;
        Boxes.Expect(SaveQuestion(File), plat::mrYes);
        Boxes.Expect(SaveFailedQuestion, plat::mrYes);
        std::optional<TFileSizeLimit> Limit(std::in_place, 1000);
        // Type 1 makes the retry write "again.aif"; the callback lifts the size cap when the
        // dialog is shown, so the retry can succeed.
        ExpectDialog({SaveHost, "again", 1, 0, true, [&Limit] { Limit.reset(); }});
        MainForm->QuerySaveThen(nullptr, Close);
        WaitIdle();
    }
    EXPECT_TRUE(Ran);
    // One dialog per retry: only the one Yes to the failure question opened a dialog.
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].PresetName, "loop.wav");
    EXPECT_EQ(MainForm->DocumentName, Path("again.aif"));
    EXPECT_EQ(Caption(), "again.aif - Ostrel");
    EXPECT_EQ(SoxSamples(Path("again.aif"))[0], 555);
}

// ---- captions of the host-program mode ----------------------------------------------------------------

TEST_F(FileCommandsTest, HostProgramModeNamesTheHostsFileInTheCaption)
{
    const QString File = MakeSound("host.wav");
    // The second argument puts the program in host-program mode; the caption then names the host
    // instead of the file.
    StartProgram({File, "PelMor"});
    WaitIdle();
    EXPECT_TRUE(MainForm->HostProgramMode());
    EXPECT_EQ(Caption(), "Editing Pelmor File - Ostrel");
    ModifyDocument();
    EXPECT_EQ(Caption(), "Editing Pelmor File* - Ostrel");
    // Save in this mode writes back to the host's file: the name is unchanged and the mark clears.
    MainForm->SaveitemClick();
    WaitIdle();
    EXPECT_EQ(Caption(), "Editing Pelmor File - Ostrel");
    EXPECT_EQ(MainForm->DocumentName, File);
}

// ---- busy guard, cancelled loads, the reload of an edited copy ----------------------------------------

TEST_F(FileCommandsTest, FileCommandsDoNothingWhileTheWindowIsBusy)
{
    StartProgram();
    const QString File = MakeSound("loop.wav"), Other = MakeSound("other.wav");
    Load(File);
    ModifyDocument();
    // With Busy set, every file command below must return at once without asking, loading or
    // saving.
    MainForm->Busy = true;
    QObject First;
    First.setObjectName("SubOpenItem1");
    // The list covers every way in: menu items, the drop, the reopen list, the save question and a
    // direct load.
    const std::function<void()> Commands[] = {
        [] { MainForm->OpenFile(); },
        [] { MainForm->RevertItemClick(); },
        [] { MainForm->SaveitemClick(); },
        [] { MainForm->SaveAsitemClick(); },
        [&] { MainForm->WMDropFiles({Other}); },
        [&] { MainForm->SubOpenItem1Click(&First); },
        [] { MainForm->QuerySaveThen(nullptr, [](QObject*) { MainForm->CloseFile(); }); },
        [&] { MainForm->LoadFile(Other); },
    };
    for (const auto& Command : Commands) {
        Command();
        // Checked after each command, since any one of them could leave a load or save thread
        // started.
        EXPECT_EQ(MainForm->CurrentThread, nullptr);
    }
    MainForm->Busy = false;
    EXPECT_EQ(MainForm->DocumentName, File);
    EXPECT_EQ(Caption(), "loop.wav* - Ostrel");
}

TEST_F(FileCommandsTest, CancelledLoadLeavesNoDocumentAndNoName)
{
    StartProgram();
    const QString Edited = MakeSound("edited.wav"), Next = MakeSound("next.wav");
    Load(MakeSound("old.wav"));
    // A reload of an externally edited copy that is cancelled must not rename the next load.
    MainForm->ReloadFromEditor = true;
    MainForm->ReloadSavedName = Path("old.wav");
    MainForm->LoadFile(Edited);
    // The load runs on a thread; terminating it right away stands for the user cancelling.
    ASSERT_NE(MainForm->CurrentThread, nullptr);
    MainForm->CurrentThread->Terminate();
    WaitIdle();

    EXPECT_FALSE(FileLoaded);
    EXPECT_FALSE(MainForm->HasFile());
    // The cancel must clear the reload flag, or the next plain load would take the stale old.wav
    // name.
    EXPECT_FALSE(MainForm->ReloadFromEditor);
    EXPECT_EQ(Caption(), "Ostrel");
    EXPECT_EQ(StatusText(), "No File Loaded");
    EXPECT_FALSE(FileItemEnabled("Saveitem"));

    // This load has no reload flag pending, so it keeps its own name and no mark.
    Load(Next);
    EXPECT_EQ(MainForm->DocumentName, Next);
    EXPECT_EQ(Caption(), "next.wav - Ostrel");
}

TEST_F(FileCommandsTest, ReloadOfTheEditedCopyKeepsTheDocumentsNameAndMarksIt)
{
    StartProgram();
    const QString Own = MakeSound("own.wav");
    Load(Own);
    MainForm->ReloadFromEditor = true;
    // The edited copy is loaded under the document's own name and marked modified, because it
    // differs from the file on disk.
    MainForm->ReloadSavedName = Own;
    Load(MakeSound("CVT1234.wav"));
    EXPECT_EQ(MainForm->DocumentName, Own);
    EXPECT_EQ(Caption(), "own.wav* - Ostrel");
    // The flag is used once and then cleared.
    EXPECT_FALSE(MainForm->ReloadFromEditor);
}

// After a save the file holds the edited sound: Undo takes the window away from it and marks it; Redo
// brings back what the file holds.
TEST_F(FileCommandsTest, UndoAfterASaveMarksTheDocumentAndRedoMatchesTheFileAgain)
{
    StartProgram();
    Load(MakeSound("edited.wav"));
    const std::vector<qint16> Original = StoreSamples();
    // Invert changes every sample, so the document differs from the file until it is saved.
    MainForm->Invert1Click();
    WaitIdle();
    ASSERT_EQ(Caption(), "edited.wav* - Ostrel");
    MainForm->SaveitemClick();
    WaitIdle();
    ASSERT_EQ(Caption(), "edited.wav - Ostrel");

    // The first Undo returns to the samples from before the invert, which the file no longer
    // holds, so the mark comes back.
    MainForm->mnuUndoClick();
    WaitIdle();
    EXPECT_EQ(StoreSamples(), Original);
    EXPECT_EQ(Caption(), "edited.wav* - Ostrel");
    // A second Undo click brings back the inverted sound, which matches the saved file, and the
    // mark clears again.
    MainForm->mnuUndoClick();
    WaitIdle();
    EXPECT_EQ(SoxSamples(Path("edited.wav")), StoreSamples());
    EXPECT_EQ(Caption(), "edited.wav - Ostrel");
}

// Paste To New over an open file makes a document of its own: "Untitled.wav", not the file open
// before, so that neither Save nor its key can write the clip over that file.
TEST_F(FileCommandsTest, PasteToNewMakesAnUntitledDocumentWhoseFirstSaveAsksForAName)
{
    StartProgram();
    const QString Victim = MakeSound("victim.wav", 44100, 1, 8);
    const QByteArray VictimBytes = ReadFileBytes(Victim);
    Load(Victim);
    const std::vector<qint16> Loaded = StoreSamples();
    // Selection bounds are byte positions in the 16-bit store: 1000 and 3000 bytes are samples 500
    // and 1500.
    MainForm->SetupSelections(1000, 3000);
    MainForm->mnuCopyAllClick();
    WaitIdle();
    MainForm->mnuPasteToNewClick();
    WaitIdle();

    // The pasted clip becomes a new document named "Untitled.wav", not victim.wav.
    EXPECT_EQ(MainForm->DocumentName, "Untitled.wav");
    EXPECT_EQ(Caption(), "Untitled.wav* - Ostrel");
    EXPECT_TRUE(FileItemEnabled("Saveitem")) << "Save is there: it asks for a name";
    // Revert has no file to return to until the document is saved under a name.
    EXPECT_FALSE(FileItemEnabled("RevertItem"));
    // Worked slice: the selection from byte 1000 to byte 3000 gives samples 500 up to 1500, 1000
    // samples in all.
    const std::vector<qint16> Clip(Loaded.begin() + 500, Loaded.begin() + 1500);
    ASSERT_EQ(StoreSamples(), Clip);

    ExpectDialog({SaveHost, Path("clip.wav")});
    // Triggering the action goes through the same path as the menu item; Save must ask for a name
    // here.
    CoolFilePopup->Saveitem->trigger();
    WaitIdle();
    // The victim file keeps its bytes, proving Save did not write the clip over it.
    EXPECT_EQ(ReadFileBytes(Victim), VictimBytes);
    EXPECT_EQ(SoxSamples(Path("clip.wav")), Clip);
    EXPECT_EQ(Caption(), "clip.wav - Ostrel");
    EXPECT_TRUE(FileItemEnabled("RevertItem"));

    // Saved under its name, the document has a file of its own: Save writes it without asking.
    ModifyDocument(321);
    // The document now has its own file, so no dialog is scripted: Save must write without asking.
    CoolFilePopup->Saveitem->trigger();
    WaitIdle();
    const std::vector<qint16> Saved = SoxSamples(Path("clip.wav"));
    ASSERT_FALSE(Saved.empty());
    EXPECT_EQ(Saved[0], 321);
    EXPECT_EQ(Caption(), "clip.wav - Ostrel");
}

// A Save As that fails leaves Save as it was: the document made in memory still has no file of its
// own, so Save (its item and Ctrl+S) asks for a name and never writes "Untitled.wav" into the folder
// the program was started from.
TEST_F(FileCommandsTest, FailedSaveAsOfAnUntitledDocumentLeavesSaveAskingForAName)
{
    StartProgram();
    // The path a save of the bare name would write to when resolved against the working folder.
    const QString Stray = QDir::current().filePath(QStringLiteral("Untitled.wav"));
    ASSERT_FALSE(QFile::exists(Stray));
    Load(MakeSound("source.wav"));
    // A selection from 0 to the store length takes the whole sound.
    MainForm->SetupSelections(0, SampleDataLength);
    MainForm->mnuCopyAllClick();
    WaitIdle();
    MainForm->mnuPasteToNewClick();
    WaitIdle();
    const std::vector<qint16> Clip = StoreSamples();
    WriteFileBytes(Path("plain"), "not a folder");
    {
        ScriptedMessages Boxes;
        Boxes.Expect(SaveFailedQuestion, plat::mrNo);
        // The path lies under the regular file "plain", so the Save As fails and the No answer
        // drops the retry.
        ExpectDialog({SaveHost, Path("plain/clip.wav")});
        CoolFilePopup->SaveAsitem->trigger();
        WaitIdle();
    }
    EXPECT_EQ(MainForm->DocumentName, "Untitled.wav");
    EXPECT_EQ(Caption(), "Untitled.wav* - Ostrel");
    EXPECT_FALSE(FileItemEnabled("RevertItem"));

    const std::pair<const char*, std::function<void()>> Saves[] = {
        {"the item", [] { CoolFilePopup->Saveitem->trigger(); }},
        {"Ctrl+S", [] { EXPECT_TRUE(CtrlKey(Qt::Key_S)); }},
    };
    for (const auto& [Name, Save] : Saves) {
        SCOPED_TRACE(Name);
        // The cancelled dialog is queued to check that Save asks; cancelling it means nothing is
        // written.
        ExpectDialog({SaveHost, QString(), 0, 0, false});
        Save();
        WaitIdle();
        // An empty queue means the dialog was shown and consumed, that is, Save asked for a name.
        EXPECT_TRUE(Dialogs.empty()) << "Save did not ask for a name";
        // Clears the queue in case the check failed, so the next Save way starts from an empty
        // queue.
        Dialogs.clear();
    }
    // Read before the removal, so a stray file from either Save still fails the test and is not
    // left behind.
    const bool Written = QFile::exists(Stray);
    QFile::remove(Stray);
    EXPECT_FALSE(Written) << "Save wrote into the working folder";
    EXPECT_EQ(Caption(), "Untitled.wav* - Ostrel");

    ExpectDialog({SaveHost, Path("clip.wav")});
    // With a name given at last, Ctrl+S writes the clip to clip.wav.
    EXPECT_TRUE(CtrlKey(Qt::Key_S));
    WaitIdle();
    EXPECT_EQ(SoxSamples(Path("clip.wav")), Clip);
    EXPECT_EQ(Caption(), "clip.wav - Ostrel");
    // Remove returns false only if no stray file was written by the final save either.
    EXPECT_FALSE(QFile::remove(Stray));
}

// A sound cut to nothing is not written: a file without samples would not open again.
TEST_F(FileCommandsTest, EmptySoundIsNotSaved)
{
    StartProgram();
    const QString File = MakeSound("emptied.wav");
    const QByteArray Original = ReadFileBytes(File);
    Load(File);
    // A cut of the whole selection leaves the store empty, which the next assertion checks.
    MainForm->SetupSelections(0, SampleDataLength);
    MainForm->mnuCutclick();
    WaitIdle();
    ASSERT_EQ(SampleDataLength, 0);
    const QString Refusal = "The sound is empty: there is nothing to save.";
    const std::function<void()> Saves[] = {
        [] { MainForm->SaveitemClick(); },
        [] { MainForm->SaveAsitemClick(); },
        [] { MainForm->SaveRegionItemClick(); },
        [] { MainForm->QuerySaveThen(nullptr, [](QObject*) { ADD_FAILURE() << "the continuation ran"; }); },
    };
    for (const auto& Save : Saves) {
        ScriptedMessages Boxes;
        // Only the save-question path asks before its save; its Yes leads to the same refusal.
        if (&Save == &Saves[3])
            Boxes.Expect(SaveQuestion(File), plat::mrYes);
        Boxes.Expect(Refusal, plat::mtWarning, plat::mbOK, plat::mrOk);
        Save();
        WaitIdle();
        // Fails the test unless every scripted box, the refusal included, was shown.
        Boxes.VerifyAllShown();
    }
    EXPECT_EQ(ReadFileBytes(File), Original);
    // No file may be written for any of the four ways of saving.
    EXPECT_EQ(QDir(TestDir()).entryList(QDir::Files), QStringList{"emptied.wav"});
}

// ---- what one document leaves behind --------------------------------------------------------------------

namespace {

// The previous document's state that no new document may inherit.
void LeaveStaleState()
{
    // Each value set here is one the new-document checks expect to be back at its start value.
    MainForm->SetupSelections(100, 400);
    ZoomFactor = 8.0;
    MainForm->StatusPanel(5)->setText("x8.0");
    // Bars 3 and beats 2; the checks expect bars of 0 or 1 and beats of 0.
    SetBarsAndBeats(*MainForm, 3, 2);
    MainForm->TimeSigNumerator = 7;
    MainForm->TimeSigDenominator = 8;
    MainForm->LoopPlaying = true;
    DragActive = true;
    BlockSize = 999;
    sndp2 = 0.9;
}

}  // namespace

// A load, a document made in memory (recording, receive, paste to new) and a fresh start after Close
// all begin with no selection, zoom 1.0, the bars of "Default to 1 bar on loading", 4/4 and no tempo.
TEST_F(FileCommandsTest, EveryNewDocumentStartsWithoutThePreviousDocumentsState)
{
    // OneBar sets the "Default to 1 bar on loading" option; MadeInMemory builds the document
    // through NewDocumentReady instead of a load.
    struct Case {
        const char* Name;
        bool OneBar;
        bool MadeInMemory;
    } Cases[] = {
        {"load", false, false},
        {"load with one bar by default", true, false},
        {"made in memory", false, true},
        {"made in memory with one bar by default", true, true},
    };
    StartProgram();
    const QString File = MakeSound("next.wav", 44100, 2);
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        // Every row begins from a fresh load so that LeaveStaleState always dirties a loaded
        // document.
        Load(MakeSound("first.wav"));
        LeaveStaleState();
        MainForm->SetOneBar = Row.OneBar;
        if (Row.MadeInMemory) {
            // 400 samples of value 1000 take 800 bytes, which is why the buffer write and
            // NewLength both use 800.
            const std::vector<qint16> Samples(400, 1000);
            SampleStore->SetSize(0);
            SampleStore->SetPosition(0);
            SampleStore->WriteBuffer(Samples.data(), 800);
            MainForm->NewRate = 22050;
            MainForm->NewChannels = 2;
            MainForm->NewLength = 800;
            MainForm->NewDocumentName = "Untitled.wav";
            // Busy is set as it would be while the making runs; NewDocumentReady is expected to
            // end it.
            MainForm->Busy = true;
            MainForm->NewDocumentReady();
            // The new document must not keep the stale 999 and 0.9; the test expects these values
            // instead.
            EXPECT_EQ(BlockSize, 280);
            EXPECT_EQ(sndp2, 0.3);
            // Two channels bring the channel button and the left-channel item into view.
            EXPECT_FALSE(MainForm->CButton->isHidden());
            EXPECT_TRUE(CoolViewPopup->LeftChannel->isEnabled());
        } else {
            Load(File);
        }
        ASSERT_TRUE(FileLoaded);
        // A new document has three selection entries; the second and third are at the start and at
        // the end of the sound.
        ASSERT_EQ(MainForm->SelectionList.size(), 3u);
        EXPECT_EQ(MainForm->SelectionList[1].Position, 0u);
        EXPECT_EQ(MainForm->SelectionList[2].Position, quint32(SampleDataLength));
        EXPECT_EQ(MainForm->SelStart, 0);
        EXPECT_EQ(MainForm->SelEnd, 0);
        EXPECT_EQ(ZoomFactor, 1.0);
        EXPECT_EQ(MainForm->StatusPanel(5)->text(), "x1.0");
        // With one bar by default the bars field shows 1; otherwise it shows 0.
        EXPECT_EQ(BarsText(*MainForm), Row.OneBar ? "1" : "0");
        EXPECT_EQ(BeatsText(*MainForm), "0");
        EXPECT_EQ(MainForm->TimeSigNumerator, 4);
        EXPECT_EQ(MainForm->TimeSigDenominator, 4);
        EXPECT_EQ(MainForm->TimeSignatureButton->text(), "4/4");
        EXPECT_EQ(MainForm->TempoLabel->text().endsWith(" BPM"), true);
        // A tempo is shown only when one bar is the default; otherwise the label reads 0.000 BPM.
        EXPECT_EQ(MainForm->TempoLabel->text() == "0.000 BPM", !Row.OneBar);
        EXPECT_FALSE(MainForm->LoopPlaying);
        EXPECT_FALSE(DragActive);
    }
}

// After Close nothing of the document is live: its commands, Undo (also by its key), the slider, the
// locators and the play buttons are disabled, and its length, selection, bars and tempo are gone.
TEST_F(FileCommandsTest, CloseLeavesNoCommandOfTheDocumentLive)
{
    StartProgram();
    Load(MakeSound("closing.wav"));
    // Invert gives the document an undo step, so the check can show that Close removes it.
    MainForm->Invert1Click();
    WaitIdle();
    ASSERT_TRUE(MainForm->UndoItemEnabled());
    LeaveStaleState();
    ScriptedMessages Boxes;
    // No closes without saving the inverted sound.
    Boxes.Expect(SaveQuestion(Path("closing.wav")), plat::mrNo);
    MainForm->QuerySaveThen(nullptr, [](QObject* Sender) { MainForm->CloseFile(Sender); });
    WaitIdle();

    EXPECT_FALSE(FileLoaded);
    EXPECT_EQ(SampleDataLength, 0);
    EXPECT_FALSE(MainForm->UndoItemEnabled());
    for (const char* Name : {"Normalise1", "Invert1", "StripSilence1"})
        EXPECT_FALSE(CoolProcessPopup->Item(QString::fromLatin1(Name))->isEnabled()) << Name;
    for (const char* Name : {"mnuCopyAll", "mnuLockAll", "mnuUndo"})
        EXPECT_FALSE(CoolEditOstrelPopup->Item(QString::fromLatin1(Name))->isEnabled()) << Name;
    // Each control is named on failure, so the test output points at the one left live.
    for (QWidget* Control : std::initializer_list<QWidget*>{
             MainForm->SensitivityBar, MainForm->LeftLocatorButton, MainForm->RightLocatorButton, MainForm->UndoButton,
             MainForm->CopyButton, MainForm->LockAllButton, MainForm->PlayButton, MainForm->LoopButton})
        EXPECT_FALSE(Control->isEnabled()) << Control->objectName().toStdString();
    EXPECT_FALSE(CoolViewPopup->LeftChannel->isEnabled());
    EXPECT_TRUE(MainForm->SelectionList.empty());
    EXPECT_EQ(BarsText(*MainForm), "0");
    EXPECT_EQ(MainForm->TempoLabel->text(), "0.000 BPM");
    EXPECT_FALSE(MainForm->LoopPlaying);

    // Ctrl+Z finds nothing to undo.
    const qint64 StoreSize = SampleStore->GetSize();
    MainForm->mnuUndoClick();
    WaitIdle();
    EXPECT_FALSE(FileLoaded);
    EXPECT_EQ(SampleStore->GetSize(), StoreSize);
}

// Close leaves nothing of the sound on the screen and nothing to record into it.
TEST_F(FileCommandsTest, CloseClearsTheWaveViewAndDisablesRecord)
{
    StartProgram();
    Load(MakeSound("shown.wav"));
    ASSERT_TRUE(MainForm->RecordButton->isEnabled());
    // The alpha bits are masked off, so only the colour of the empty work area is compared.
    const QRgb Empty = plat::ToQColor(plat::clAppWorkSpace).rgb() & 0xFFFFFF;
    const auto EmptyView = [Empty] {
        const QImage& View = MainForm->WaveImage;
        // A two-pixel border is left out, so only the inside of the view is checked.
        for (int Y = 2; Y < MainForm->WaveView->height() - 2; ++Y)
            for (int X = 2; X < MainForm->WaveView->width() - 2; ++X)
                if ((View.pixel(X, Y) & 0xFFFFFF) != Empty)
                    return false;
        return true;
    };
    // Waits until something other than the empty colour is drawn, so the check after Close is not
    // passed by a view that was never drawn.
    ASSERT_TRUE(WaitUntil([&] { return !EmptyView(); })) << "the sound is drawn";

    MainForm->CloseFile();
    // Close must repaint the whole inside of the view in the empty colour.
    EXPECT_TRUE(WaitUntil(EmptyView)) << "the view still shows the closed sound";
    EXPECT_FALSE(MainForm->RecordButton->isEnabled());

    Load(MakeSound("next.wav"));
    // Loading again re-enables recording.
    EXPECT_TRUE(MainForm->RecordButton->isEnabled()) << "a new document can be recorded over again";
}

// A loaded sound's channel controls are those of its channel count, whatever the document before had.
TEST_F(FileCommandsTest, LoadShowsTheChannelControlsOfTheSound)
{
    StartProgram();
    const struct {
        const char* File;
        int Channels;
    } Loads[] = {{"stereo.wav", 2}, {"mono.wav", 1}, {"stereo again.wav", 2}};
    for (const auto& Row : Loads) {
        SCOPED_TRACE(Row.File);
        Load(MakeSound(Row.File, 44100, Row.Channels));
        const bool Stereo = Row.Channels == 2;
        // The channel button is hidden for mono and shown for stereo.
        EXPECT_EQ(!MainForm->CButton->isHidden(), Stereo);
        if (Stereo) {
            EXPECT_EQ(MainForm->CButton->text(), "L + R");
            // A stereo load starts with both channels selected, the "L + R" choice.
            EXPECT_TRUE(MainForm->LR2->isChecked());
        }
        for (QAction* Item : {CoolViewPopup->LeftChannel, CoolViewPopup->RightChannel}) {
            EXPECT_EQ(Item->isEnabled(), Stereo) << Item->objectName().toStdString();
            // Both channel items are checked after every load, even when mono disables them.
            EXPECT_TRUE(Item->isChecked()) << Item->objectName().toStdString();
        }
    }
}

// ---- a document made in memory ------------------------------------------------------------------------

TEST_F(FileCommandsTest, NewDocumentIsModifiedAndItsSaveQuestionAsksForAName)
{
    StartProgram();
    // The extremes 32767 and -32768 check that the full 16-bit range is written back unchanged.
    const std::vector<qint16> Samples = {0, 100, -100, 2000, -2000, 32767, -32768, 5};
    SampleStore->SetSize(0);
    SampleStore->SetPosition(0);
    SampleStore->WriteBuffer(Samples.data(), qint32(Samples.size() * 2));
    MainForm->NewRate = 22050;
    MainForm->NewChannels = 2;
    // The length is in bytes: 8 samples of 2 bytes make 16.
    MainForm->NewLength = qint32(Samples.size() * 2);
    MainForm->NewDocumentName = "Untitled.wav";
    MainForm->Busy = true;
    MainForm->NewDocumentReady();

    EXPECT_FALSE(MainForm->IsBusy());
    EXPECT_EQ(MainForm->DocumentName, "Untitled.wav");
    EXPECT_EQ(Caption(), "Untitled.wav* - Ostrel");
    EXPECT_EQ(StatusText(), "16 Bit / 22050 hz stereo");
    EXPECT_TRUE(FileItemEnabled("SaveAsitem"));
    EXPECT_TRUE(FileItemEnabled("Saveitem"));
    // DocumentHasOwnFile is false, so Save goes through the name dialog rather than writing
    // "Untitled.wav".
    EXPECT_FALSE(MainForm->DocumentHasOwnFile) << "Save asks for a name";

    bool Ran = false;
    ScriptedMessages Boxes;
    // The question names the bare "Untitled.wav", since the document has no path yet.
    Boxes.Expect(SaveQuestion("Untitled.wav"), plat::mrYes);
    ExpectDialog({SaveHost, Path("made.wav")});
    MainForm->QuerySaveThen(nullptr, [&Ran](QObject*) { Ran = true; });
    WaitIdle();
    ASSERT_EQ(Seen.size(), 1u);
    // The dialog comes up with the document's name already filled in.
    EXPECT_EQ(Seen[0].PresetName, "Untitled.wav");
    // The command runs after the save through the dialog has succeeded.
    EXPECT_TRUE(Ran);
    EXPECT_EQ(Caption(), "made.wav - Ostrel");
    EXPECT_EQ(SoxSamples(Path("made.wav")), Samples);
}

// ---- saving a segment ---------------------------------------------------------------------------------

TEST_F(FileCommandsTest, SaveSliceWritesTheSegmentUnderTheChosenNameAndFormat)
{
    StartProgram();
    Load(MakeSound("loop.wav"));
    const std::vector<qint16> Samples = StoreSamples();
    // The segment bounds are byte positions: 200 to 600 bytes are samples 100 to 300.
    SegmentSelected = true;
    SegmentStart = 200;
    SegmentEnd = 600;
    bool Done = false;
    // Does the clean-up the save's completion must do: frees the progress form, clears the thread
    // and unlocks the window, so the next SaveSlice can start.
    auto Completion = [&Done](TSaveThread*) {
        delete MainForm->ProgressForm;  // none for the segment under the popup menu
        MainForm->ProgressForm = nullptr;
        MainForm->CurrentThread = nullptr;
        MainForm->UnlockUI();
        Done = true;
    };

    // Type 1, format 1 asks for an 8-bit AIFF; the false field cancels the dialog.
    ExpectDialog({SaveHost, "slice", 1, 1, false});
    MainForm->SaveSlice(Completion);
    EXPECT_EQ(MainForm->CurrentThread, nullptr) << "a cancelled dialog starts nothing";

    ExpectDialog({SaveHost, "slice", 1, 1});
    MainForm->SaveSlice(Completion);
    ASSERT_TRUE(WaitUntil([&] { return Done; }));
    WaitIdle();
    // Saving a segment also sets the output width to the chosen 8 bits.
    EXPECT_EQ(MainForm->OutputBits, 8);
    EXPECT_EQ(SoxBits(Path("slice.aif")), 8);
    // Worked slice: the bytes 200 to 600 give samples 100 up to 300, 200 samples in all.
    std::vector<qint16> Expected(Samples.begin() + 100, Samples.begin() + 300);
    for (qint16& Sample : Expected)
        Sample = SavedAsEightBits(Sample);
    EXPECT_EQ(SoxSamples(Path("slice.aif")), Expected);

    // The segment under the popup menu: the dialog comes up with an empty name; with no boundary in
    // the list the segment is the whole sound.
    Done = false;
    // With no boundary in the list, SaveSelSeg saves the whole sound.
    SegmentListCount = 0;
    // A stale file name in the dialog, which the popup path must clear before it shows the dialog.
    SaveForm->SaveDialog->FileName = "stale.wav";
    ExpectDialog({SaveHost, "popup", 2, 2});
    MainForm->SaveSelSeg(Completion);
    ASSERT_TRUE(WaitUntil([&] { return Done; }));
    // The dialog was shown with an empty name, not the stale "stale.wav".
    EXPECT_EQ(Seen.back().PresetName, "");
    // Type 2, format 2 writes a 16-bit WAV, so the whole sound comes back exactly.
    EXPECT_EQ(SoxSamples(Path("popup.wav")), Samples);
}
