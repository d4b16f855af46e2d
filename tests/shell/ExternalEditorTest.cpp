// Edit Externally with a test program as the wave editor (it negates the samples of the copy it is
// given), the change watch on the document's file and on the editor copy, and the control panel.

#include "tests/shell/FileCommandsFixture.h"

#include "engine/WaveDevice.h"
#include "shell/FileCommandSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace {

// ScriptedMessages compares these texts exactly with the boxes the program shows, including the CR
// LF pairs.
const QString CopyChanged = "File being edited externally has changed! Reload?";
const QString DocumentChanged = "File has changed! Reload?";
const QString CopyFailed = "An error occurred whilst saving the temporary file for editing.";
const QString EditorFailed = "Error opening sample editor -\r\n\r\nCheck sample editor location is correct in options";

// This is what the fake editor does to the copy. The qint16 conversion wraps, so -32768 stays
// -32768.
std::vector<qint16> Negated(std::vector<qint16> Samples)
{
    for (qint16& Sample : Samples)
        Sample = qint16(-Sample);
    return Samples;
}

}  // namespace

class ExternalEditorTest : public FileCommandsTest {
public:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        Log = Path("outside-program.log");
        // The fake editor finds its log through this variable. For each start it appends a count
        // line and then that many argument lines.
        qputenv("FAKE_EDITOR_LOG", Log.toLocal8Bit());
    }

    void TearDown() override
    {
        // Unset, so that a later test's programs do not write into this test's log.
        qunsetenv("FAKE_EDITOR_LOG");
        FileCommandsTest::TearDown();
    }

    // The tests play the application's activations themselves; the platform's own would race them.
    void StartWatched()
    {
        StartProgram();
        // This drops every connection from the application's state signal to the main window.
        // AppActivate and AppDeActivate are then called only by the tests.
        QObject::disconnect(qApp, &QGuiApplication::applicationStateChanged, MainForm, nullptr);
    }

    // The argument vectors the outside program was started with, one list per start that has finished.
    QList<QStringList> Starts() const
    {
        QList<QStringList> Result;
        const QList<QByteArray> Lines = ReadFileBytes(Log).split('\n');
        // Example: "1\n/t/CVT1.wav\n" splits into three lines and gives one list. "1\n/t/CVT1.wav"
        // splits into two, so N+1+Count reaches the size, and the unfinished record is not
        // counted. "0\n" gives one empty list.
        for (qsizetype N = 0; N + 1 < Lines.size();) {
            const int Count = Lines[N].toInt();
            if (N + 1 + Count >= Lines.size())
                break;
            QStringList Arguments;
            for (int A = 1; A <= Count; ++A)
                Arguments << QString::fromLocal8Bit(Lines[N + A]);
            Result << Arguments;
            N += 1 + Count;
        }
        return Result;
    }

    bool WaitForStarts(int Count) const
    {
        // The editor runs as its own process, so its log is polled for up to 20 s.
        return WaitUntil([&] { return Starts().size() >= Count; }, 20000);
    }

    // A different sound in File, dated Seconds after its old date: a change the watch must see.
    static void Rewrite(const QString& File, int Seconds)
    {
        QFile Old(File);
        // The date is taken before sox rewrites the file. Setting it after the rewrite moves the
        // modification time a known amount past the old one, even when the rewrite lands within
        // the same second.
        const QDateTime Date = QFileInfo(File).lastModified().addSecs(Seconds);
        RunSox({"-n", "-r", "44100", "-c", "1", "-b", "16", File, "synth", "0.03", "sine", "700", "vol", "0.5"});
        // The file must be open for setFileTime; sox had already replaced its contents.
        ASSERT_TRUE(Old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(Old.setFileTime(Date, QFileDevice::FileModificationTime));
    }

    QString Log;
};

TEST_F(ExternalEditorTest, EditorGetsTheCopyAndTheWatchReloadsItsChangeUnderTheDocumentsName)
{
    // A temporary folder whose name a shell string would break: the copy's name must reach the editor
    // unchanged as its one argument.
    const QString Temp = Path("temp 'folder' \"x\" $HOME");
    ASSERT_TRUE(QDir().mkpath(Temp));
    SetValues({{"TempPath", Temp}});
    StartWatched();
    // The TempPath value must be read at start.
    ASSERT_EQ(MainForm->TempFolder, Temp);
    const QString Own = MakeSound("own.wav");
    Load(Own);
    const std::vector<qint16> Original = StoreSamples();
    WaveEditorPath = FAKE_EDITOR;

    // Editexternally1Click writes a copy of the document, then starts the editor with it. Waiting
    // for a finished start means the editor has negated the copy.
    MainForm->Editexternally1Click();
    WaitIdle();
    ASSERT_TRUE(WaitForStarts(1));
    const QString Copy = MainForm->ExternalEditFileName;
    EXPECT_EQ(Starts(), QList<QStringList>{QStringList{Copy}});
    EXPECT_EQ(QFileInfo(Copy).absolutePath(), Temp);
    EXPECT_TRUE(QFileInfo(Copy).fileName().startsWith("CVT"));
    EXPECT_TRUE(Copy.endsWith(".wav"));
    // What sox reads from the copy is the document as the editor left it.
    EXPECT_EQ(SoxSamples(Copy), Negated(Original));
    // The document itself is untouched until the change is accepted.
    EXPECT_EQ(MainForm->DocumentName, Own);
    EXPECT_EQ(Caption(), "own.wav - Ostrel");
    EXPECT_EQ(StatusText(), "16 Bit / 44100 hz mono");

    {
        ScriptedMessages Boxes;
        Boxes.Expect(CopyChanged, plat::mtWarning, plat::mbYesNo, plat::mrYes);
        // The editor changed the copy, so activation offers to reload it. Yes loads the negated
        // sound in place of the document.
        MainForm->AppActivate();
        WaitIdle();
    }
    EXPECT_EQ(StoreSamples(), Negated(Original));
    EXPECT_EQ(MainForm->DocumentName, Own);
    // The reloaded sound keeps the document's name and shows as modified, not saved.
    EXPECT_EQ(Caption(), "own.wav* - Ostrel");
    EXPECT_FALSE(MainForm->ReloadFromEditor);
    const auto& Recent = MainForm->ReopenCaptions;
    EXPECT_EQ(std::find(Recent.begin(), Recent.end(), Copy), Recent.end()) << "the copy went into the recent files";
    // The change was offered once.
    MainForm->AppDeActivate();
    MainForm->AppActivate();

    // Closing deletes the copy and the name reserved for it.
    ScriptedMessages Boxes;
    // The reload left the document modified, so closing asks to save it.
    Boxes.Expect("Save changes to " + Own + "?", plat::mrNo);
    ASSERT_TRUE(CloseMainForm());
    EXPECT_FALSE(QFile::exists(Copy));
    EXPECT_FALSE(QFile::exists(Copy.chopped(4) + ".tmp"));
}

TEST_F(ExternalEditorTest, ChangedDocumentFileIsOfferedOnceForEachChangeAfterADeactivation)
{
    // No wave output is ever open here, as on a machine without sound.
    StartWatched();
    const QString Own = MakeSound("own.wav");
    Load(Own);
    const std::vector<qint16> Before = StoreSamples();

    // The deactivation comes before the change; activation then compares the file with what it
    // saw.
    MainForm->AppDeActivate();
    Rewrite(Own, 2);
    {
        ScriptedMessages Boxes;
        Boxes.Expect(DocumentChanged, plat::mtWarning, plat::mbYesNo, plat::mrNo);
        MainForm->AppActivate();
    }
    EXPECT_EQ(StoreSamples(), Before);
    // No further change happened, so none of these activations may ask again.
    MainForm->AppActivate();
    MainForm->AppDeActivate();
    MainForm->AppActivate();

    MainForm->AppDeActivate();
    Rewrite(Own, 4);
    {
        ScriptedMessages Boxes;
        // The second change is offered anew. Yes loads the file's new sound, and the caption shows
        // it unmodified.
        Boxes.Expect(DocumentChanged, plat::mrYes);
        MainForm->AppActivate();
        WaitIdle();
    }
    EXPECT_EQ(StoreSamples(), SoxSamples(Own));
    EXPECT_NE(StoreSamples(), Before);
    EXPECT_EQ(Caption(), "own.wav - Ostrel");
}

TEST_F(ExternalEditorTest, ActivationAsksNothingWhileAProgressWindowIsUpOrWithoutADocument)
{
    StartWatched();
    const QString Own = MakeSound("own.wav");
    Load(Own);
    MainForm->AppDeActivate();
    Rewrite(Own, 2);

    // While a progress window is up, activation asks nothing. The change stays pending, so the
    // next activation asks.
    filecmd::ShowProgress(7);
    MainForm->AppActivate();
    filecmd::ReleaseProgress();
    {
        ScriptedMessages Boxes;
        Boxes.Expect(DocumentChanged, plat::mrNo);
        MainForm->AppActivate();
    }

    // With no document loaded, a change to the old file is not asked about.
    MainForm->CloseFile();
    MainForm->AppDeActivate();
    Rewrite(Own, 4);
    MainForm->AppActivate();
}

TEST_F(ExternalEditorTest, ActivationDuringItsOwnQuestionStartsNoSecondCheck)
{
    StartWatched();
    const QString Own = MakeSound("own.wav");
    Load(Own);
    MainForm->AppDeActivate();
    Rewrite(Own, 2);

    int Boxes = 0;
    // The handler activates again while the question is still up. The count proves that no second
    // question starts, and the guard must be cleared afterwards.
    const plat::TMessageHandler Previous = plat::SetMessageHandler([&](const plat::TMessageRequest& Box) {
        ++Boxes;
        EXPECT_EQ(Box.Text, DocumentChanged);
        MainForm->AppActivate();
        return plat::mrNo;
    });
    MainForm->AppActivate();
    plat::SetMessageHandler(Previous);
    EXPECT_EQ(Boxes, 1);
    EXPECT_FALSE(MainForm->ActivationGuard);
}

TEST_F(ExternalEditorTest, OutputOpenAtDeactivationIsClosedAndReopenedWithTheDocumentsFormat)
{
    // This uses StartProgram, not StartWatched: the application's own state signal must still
    // reach the window here.
    StartProgram();
    Load(MakeSound("own.wav", 22050, 2));
    TWaveDevice Output;
    Output.Store = SampleStore;
    MainForm->ChangeWatchOutput = &Output;
    MainForm->SuperTimer1->SetEnabled(true);
    // The output is first opened as mono at 44100 Hz, so that the reopen shows it takes the
    // document's 22050 Hz stereo format.
    Output.Channels = 1;
    Output.Rate = 44100;
    ASSERT_EQ(Output.OpenOutput(), 0);

    // Through the application's own activation events.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    // Deactivation closes the open output, remembers that it was open, and stops the timer,
    // leaving its interval at 5.
    EXPECT_FALSE(Output.OutputOpen);
    EXPECT_TRUE(MainForm->OutputWasOpen);
    EXPECT_FALSE(MainForm->SuperTimer1->Enabled());
    EXPECT_EQ(MainForm->SuperTimer1->Interval(), 5);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(Output.OutputOpen);
    EXPECT_EQ(Output.Channels, 2);
    EXPECT_EQ(Output.Rate, 22050u);

    // An output closed at deactivation stays closed.
    Output.CloseOutput();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(MainForm->OutputWasOpen);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(Output.OutputOpen);
    // Output is a local that is about to go away, so the window must no longer point at it.
    MainForm->ChangeWatchOutput = nullptr;
}

TEST_F(ExternalEditorTest, CopyOfAnotherDocumentIsOfferedOnlyWhileThatDocumentIsOpen)
{
    StartWatched();
    const QString First = MakeSound("first.wav"), Second = MakeSound("second.wav", 22050);
    Load(First);
    WaveEditorPath = FAKE_EDITOR;
    MainForm->Editexternally1Click();
    WaitIdle();
    ASSERT_TRUE(WaitForStarts(1));

    Load(Second);
    // The pending copy belongs to First, so activation with Second open asks nothing.
    MainForm->AppActivate();
    EXPECT_EQ(MainForm->DocumentName, Second);

    Load(First);
    ScriptedMessages Boxes;
    Boxes.Expect(CopyChanged, plat::mrNo);
    MainForm->AppActivate();
}

// Editor empty means that no wave editor is set. FailWrite caps this process's file size during
// the command. CopyWritten says whether a CVT copy remains in the temporary folder afterwards.
struct RefusalCase {
    const char* Name;
    QString Editor;  // relative to the test's folder, or FAKE_EDITOR
    bool FailWrite;
    QString Box;
    bool CopyWritten;
};

class EditRefusalTest : public ExternalEditorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EditRefusalTest, FailureShowsItsMessageAndStartsNoEditor)
{
    const RefusalCase& Case = GetParam();
    StartWatched();
    const QString Own = MakeSound("own.wav");
    Load(Own);
    MainForm->SetCaptionModified(true);
    // An empty path and FAKE_EDITOR are used as they are; any other name is taken within the
    // test's folder.
    WaveEditorPath = Case.Editor.isEmpty() || Case.Editor == FAKE_EDITOR ? Case.Editor : Path(Case.Editor);
    const QStringList FilesBefore = QDir(TempDir()).entryList(QDir::Files);

    {
        ScriptedMessages Boxes;
        // Only the copy failure is asked with a Cancel button.
        Boxes.Expect(Case.Box, plat::mtError, Case.Box == CopyFailed ? plat::mbCancel : plat::mbOK,
                     Case.Box == CopyFailed ? plat::mrCancel : plat::mrOk);
        // Past this size every write of this process really fails, for root too.
        rlimit Saved{};
        getrlimit(RLIMIT_FSIZE, &Saved);
        // SIGXFSZ is ignored, so that an oversized write fails with an error instead of ending the
        // process. Both the limit and the signal are restored before the checks.
        const auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (Case.FailWrite) {
            rlimit Small = Saved;
            Small.rlim_cur = 100;
            setrlimit(RLIMIT_FSIZE, &Small);
        }
        MainForm->Editexternally1Click();
        WaitIdle();
        setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, OldSignal);
    }
    EXPECT_TRUE(Starts().isEmpty());
    // A refusal leaves the document marked as modified and the window enabled again.
    EXPECT_EQ(Caption(), "own.wav* - Ostrel");
    EXPECT_TRUE(MainForm->isEnabled());
    const QStringList New = QDir(TempDir()).entryList({"CVT*.wav"}, QDir::Files);
    EXPECT_EQ(New.size(), Case.CopyWritten ? 1 : 0);
    EXPECT_EQ(MainForm->ExternalEditFileName.isEmpty(), !Case.CopyWritten);
    // With no editor set, nothing at all is written to the temporary folder.
    if (Case.Editor.isEmpty()) {
        EXPECT_EQ(QDir(TempDir()).entryList(QDir::Files), FilesBefore);
    }
}

// A missing editor fails only after the copy is written, so the copy and its name stay. A failed
// write leaves neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditRefusalTest,
    ::testing::Values(RefusalCase{"NoEditorSet", "", false, "No wave editor specified!", false},
                      RefusalCase{"EditorMissing", "no-such-editor", false, EditorFailed, true},
                      RefusalCase{"CopyNotWritten", FAKE_EDITOR, true, CopyFailed, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ExternalEditorTest, ControlPanelIsStartedWithoutArgumentsOrItsFailureShown)
{
    StartWatched();
    const struct {
        QString Path;
        QString Box;
    } Cases[] = {
        {"", "No control panel specified!"},
        {Path("no-such-panel"), "Error opening control panel; check path in options"},
        {FAKE_EDITOR, ""},
    };
    // Each pass sets ControlPanelPath and clicks. Only the missing and unset paths show an error
    // box.
    for (const auto& Case : Cases) {
        ScriptedMessages Boxes;
        if (!Case.Box.isEmpty())
            Boxes.Expect(Case.Box, plat::mtError, plat::mbOK, plat::mrOk);
        ControlPanelPath = Case.Path;
        MainForm->ControlPanel1Click();
    }
    // Only the FAKE_EDITOR case starts a program, and its record holds no arguments.
    ASSERT_TRUE(WaitForStarts(1));
    EXPECT_EQ(Starts(), QList<QStringList>{QStringList()});
}
