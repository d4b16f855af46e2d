// The shared steps of the long commands: the edit range, the start with its snapshot or scratch store
// and its roll-back, the completion, the whole-document snapshot, the slice scan, and the view and
// locators after a length change.

#include "tests/shell/ShellFixture.h"

#include "engine/FileAndMemoryStream.h"
#include "engine/ui/ProgressWindow.h"
#include "platform/threads/Thread.h"
#include "shell/CommandPattern.h"
#include "shell/WaveView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <stdexcept>

namespace {

// A worker that only reports whether its undo copy "completed".
class TStubWorker : public plat::TThread {
public:
    explicit TStubWorker(bool UndoCopied)
        : FUndoCopied(UndoCopied)
    {
    }

protected:
    // The run does no sound work; its only effect is setting UndoDataValid to the constructor's
    // flag, so a test chooses whether the undo copy counts as done.
    void Execute() override { DocWindow->UndoDataValid = FUndoCopied; }

private:
    bool FUndoCopied;
};

QStringList ScratchFiles()
{
    // Scratch stores are files named CVRND* in TempFolder; ExpectIdle requires none of them to be
    // left.
    return QDir(MainForm->TempFolder).entryList({QStringLiteral("CVRND*")}, QDir::Files);
}

// A mono 16-bit document of Frames frames, sample i holding i, named Name; the store is left longer
// than the sound, as after a load.
void LoadStaircase(int Frames, const QString& Name = QStringLiteral("/music/song.wav"))
{
    QByteArray Bytes;
    for (int I = 0; I < Frames; ++I) {
        // Sample i holds i * 37 cut to 16 bits; for example, frame 2 holds 74, written below as
        // bytes 0x4A 0x00 (low byte first).
        const qint16 Sample = static_cast<qint16>(I * 37);
        Bytes.append(char(Sample & 0xFF)).append(char((Sample >> 8) & 0xFF));
    }
    SampleStore->SetSize(0);
    SampleStore->Seek(0, plat::soFromBeginning);
    SampleStore->Write(Bytes.constData(), Bytes.size());
    // Four extra bytes leave the store longer than SampleDataLength, so a copy that must stop at
    // the sound's end can be told apart from one that does not.
    SampleStore->Write("tail", 4);
    // The length counts only the sample bytes: 1000 frames give 2000 bytes.
    SampleDataLength = Bytes.size();
    SampleRate = 44100;
    ChannelCount = 1;
    FileLoaded = true;
    MainForm->DocumentName = Name;
    // The caption starts with no '*', so a test can see whether completion marks the document as
    // modified.
    MainForm->setWindowTitle(QStringLiteral("song.wav - Ostrel"));
}

}  // namespace

class CommandPatternTest : public ShellTest {
public:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        MainForm->EnableUndo = true;
        LoadStaircase(1000);
    }

    // Everything a command's start took is given back.
    static void ExpectIdle()
    {
        EXPECT_FALSE(MainForm->IsBusy());
        EXPECT_TRUE(MainForm->isEnabled());
        EXPECT_EQ(MainForm->ProgressForm, nullptr);
        EXPECT_EQ(MainForm->CurrentThread, nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(ScratchFiles().isEmpty());
    }

    static void RunToCompletion(TCommandScope& Command, bool UndoCopied, bool Changed)
    {
        bool Completed = false;
        // The completion callback runs CompleteCommand with a predicate that reports Changed; the
        // caption checks after the scope show that Changed decides whether a '*' is added.
        Command.Start(new TStubWorker(UndoCopied), [&Completed, Changed](plat::TThread*) {
            MainForm->CompleteCommand([Changed] { return Changed; });
            Completed = true;
        });
        // Completion arrives after the worker ends, so the test waits for the callback before the
        // scope closes.
        ASSERT_TRUE(WaitUntil([&] { return Completed; }));
    }
};

TEST_F(CommandPatternTest, EditRangeIsTheSelectionOrTheWholeSound)
{
    MainForm->SelStart = 400;
    MainForm->SelEnd = 800;
    // As the two cases show, with three boundaries in SelectionList the edit range is the whole
    // sound, and with four it is SelStart to SelEnd.
    MainForm->SelectionList.assign(3, TSelectionBoundary());
    MainForm->SetEditRange();
    EXPECT_EQ(MainForm->EditStart, 0);
    EXPECT_EQ(MainForm->EditEnd, SampleDataLength);

    MainForm->SelectionList.assign(4, TSelectionBoundary());
    MainForm->SetEditRange();
    EXPECT_EQ(MainForm->EditStart, 400);
    EXPECT_EQ(MainForm->EditEnd, 800);
}

TEST_F(CommandPatternTest, CommandWithUndoTakesTheSnapshotAndMarksTheDocumentWhenDone)
{
    MainForm->SelectionList.assign(4, TSelectionBoundary());
    MainForm->SelStart = 200;
    MainForm->SelEnd = 600;
    LoopStart = 100;
    LoopEnd = 900;
    {
        TCommandStart Start;
        Start.UndoKind = 19;
        Start.Operation = 6;
        TCommandScope Command(*MainForm, Start);

        EXPECT_TRUE(MainForm->IsBusy());
        EXPECT_TRUE(MainForm->isEnabled()) << "an edit command does not lock the window";
        ASSERT_NE(MainForm->ProgressForm, nullptr);
        EXPECT_EQ(MainForm->ProgressForm->Operation(), 13) << "Creating undo file...";
        EXPECT_EQ(UndoKind, 19);
        // The undo range is kept as a start and a length: selection 200 to 600 gives start 200 and
        // 400, not an end of 600.
        EXPECT_EQ(UndoRangeStart, 200u);
        EXPECT_EQ(UndoRangeEnd, 400u);
        EXPECT_EQ(UndoLoopStart, 100u);
        // With undo on, the command works through the undo store itself, which is why no scratch
        // file exists.
        EXPECT_EQ(EditScratchStream, UndoStore);
        EXPECT_TRUE(WasUnmodified);
        EXPECT_TRUE(ScratchFiles().isEmpty());

        RunToCompletion(Command, true, true);
    }
    ExpectIdle();
    EXPECT_TRUE(MainForm->UndoItemEnabled());
    EXPECT_EQ(MainForm->windowTitle(), "song.wav* - Ostrel");
    EXPECT_NE(UndoStore, nullptr) << "the undo store is no scratch store";
}

TEST_F(CommandPatternTest, CommandWithoutUndoWorksInAScratchStoreThatGoesWithItsCompletion)
{
    MainForm->EnableUndo = false;
    {
        TCommandStart Start;
        Start.UndoKind = 10;
        Start.Operation = 8;
        // LockWindow disables the window for the length of the command; the edit command above
        // left it enabled.
        Start.LockWindow = true;
        TCommandScope Command(*MainForm, Start);

        EXPECT_FALSE(MainForm->isEnabled());
        EXPECT_TRUE(MainForm->IsBusy()) << "a locked window is busy as well";
        EXPECT_EQ(MainForm->ProgressForm->Operation(), 8);
        EXPECT_EQ(ScratchFiles().size(), 1);
        ASSERT_NE(EditScratchStream, nullptr);
        EXPECT_NE(EditScratchStream, UndoStore);
        // Without undo, the command gets a scratch store of its own, backed by the file named by
        // TempFileName.
        EXPECT_EQ(EditScratchStream->FileName(), TempFileName);
        EXPECT_EQ(UndoKind, 0) << "no snapshot";

        RunToCompletion(Command, false, false);
    }
    ExpectIdle();
    EXPECT_FALSE(MainForm->UndoItemEnabled());
    EXPECT_EQ(MainForm->windowTitle(), "song.wav - Ostrel") << "an unchanged document keeps its caption";
}

TEST_F(CommandPatternTest, FailureBeforeTheWorkerStartsReturnsTheWindowToIdle)
{
    // Parameters that cannot be handed over: the scope ends without a worker.
    EXPECT_THROW(
        {
            TCommandStart Start;
            Start.UndoKind = 14;
            Start.LockWindow = true;
            TCommandScope Command(*MainForm, Start);
            EXPECT_EQ(UndoKind, 14);
            throw std::runtime_error("no parameters");
        },
        std::runtime_error);
    // The scope's destructor gives back what its start took even when an exception leaves the
    // scope before a worker is started.
    ExpectIdle();
    EXPECT_EQ(UndoKind, 0) << "a snapshot whose data was never copied restores nothing";
    EXPECT_FALSE(MainForm->UndoItemEnabled());

    // The scratch file cannot be made.
    MainForm->EnableUndo = false;
    MainForm->TempFolder = TestDir() + QStringLiteral("/missing");
    TCommandStart Start;
    Start.UndoKind = 10;
    // A TempFolder that does not exist makes the scratch file fail in the scope's constructor,
    // which throws EStreamError.
    EXPECT_THROW({ TCommandScope Command(*MainForm, Start); }, plat::EStreamError);
    // TempFolder is restored before ExpectIdle because ScratchFiles lists that folder.
    MainForm->TempFolder = TempDir();
    ExpectIdle();
}

TEST_F(CommandPatternTest, WholeDocumentSnapshotCopiesTheSoundOnlyWhenUndoIsPossible)
{
    SlicePointCount = 1;
    // Slice points are read from index 1, which is why the first point is written at
    // SlicePoints[1].
    SlicePoints[1].Position = 500;
    UndoKind = 5;
    const auto NewCopy = [] { return new TFileAndMemoryStream(true, 0, QString()); };

    MainForm->EnableUndoItem(false);
    // A DoUndo with the Undo item disabled, or with EnableUndo off, leaves the existing undo kind
    // as it was.
    MainForm->DoUndo(NewCopy());
    EXPECT_EQ(UndoKind, 5) << "Undo item disabled";

    MainForm->EnableUndoItem(true);
    MainForm->EnableUndo = false;
    MainForm->DoUndo(NewCopy());
    EXPECT_EQ(UndoKind, 5) << "undo off";

    MainForm->EnableUndo = true;
    UndoStore->Write("stale undo data", 15);
    UndoRangeEnd = 15;
    TFileAndMemoryStream* Copy = nullptr;
    bool Done = false;
    // The copy is made asynchronously; the callback receives the new stream and an empty failure
    // text on success.
    MainForm->StartWholeSoundCopy([&](TFileAndMemoryStream* Made, const QString& Failure) {
        Copy = Made;
        Done = true;
        EXPECT_EQ(Failure, QString());
    });
    ASSERT_TRUE(WaitUntil([&] { return Done; }));
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(UndoKind, 5) << "nothing of the undo changes until the copy is taken";
    EXPECT_EQ(UndoStore->GetSize(), 15);
    // DoUndo with a real copy installs it as the undo store and records a whole-document undo:
    // range 0 to 2000 bytes, the slice points included.
    MainForm->DoUndo(Copy);
    EXPECT_EQ(UndoStore, Copy);
    EXPECT_EQ(UndoKind, 2);
    EXPECT_EQ(UndoRangeStart, 0u);
    EXPECT_EQ(UndoRangeEnd, 2000u);
    EXPECT_EQ(UndoPointCount, 1);
    EXPECT_EQ(UndoPoints[1].Position, 500);
    QByteArray Sound(2000, '\0');
    QByteArray Copied(2000, '\0');
    SampleStore->Seek(0, plat::soFromBeginning);
    SampleStore->Read(Sound.data(), Sound.size());
    UndoStore->Seek(0, plat::soFromBeginning);
    UndoStore->Read(Copied.data(), Copied.size());
    EXPECT_EQ(Copied, Sound);
    // 2000 bytes means the 4-byte tail past SampleDataLength and the 15 stale bytes were not
    // carried into the copy.
    EXPECT_EQ(UndoStore->GetSize(), 2000) << "nothing past the sound's end, nothing of the old data";
    EXPECT_EQ(StoreFiles().size(), 2) << "the old undo store went with its file";
}

TEST_F(CommandPatternTest, SliceScanRunsUnderALockedWindowAndHandsItBack)
{
    MainForm->SetStatusText(1, QStringLiteral("16 Bit / 44100 hz mono"));
    ASSERT_TRUE(MainForm->StartSliceScan());
    EXPECT_FALSE(MainForm->isEnabled());
    EXPECT_TRUE(MainForm->IsBusy());
    EXPECT_TRUE(ScanRunning);
    ASSERT_NE(MainForm->ProgressForm, nullptr);
    EXPECT_EQ(MainForm->ProgressForm->Operation(), 1);
    // A second start while the scan runs returns false and leaves the running scan alone.
    EXPECT_FALSE(MainForm->StartSliceScan()) << "one scan at a time";

    ASSERT_TRUE(WaitUntil([] { return MainForm->FinderThread == nullptr; }));
    ExpectIdle();
    EXPECT_FALSE(ScanRunning);
    EXPECT_FALSE(ScanPending);
    // The slice entry after the last point holds the end of the sound, 2000 bytes here.
    EXPECT_EQ(SlicePoints[SlicePointCount + 1].Position, SampleDataLength);
}

// ---- view and locators after a length change ----------------------------------------------------------

struct ViewCase {
    const char* Name;
    TViewAndLocators Before;
    qint32 LengthBefore, Length, EditStart, EditEnd;
    TViewAndLocators After;
};

// Lets GoogleTest print a case by its name in failure output, not as raw bytes.
void PrintTo(const ViewCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ViewUpdateTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewUpdateTest, RangeFactorAndLocators)
{
    const ViewCase& Case = GetParam();
    // For example, a cut of 100 to 300 shrinks the sound from 1000 to 800, moving locators 500 and
    // 900 back by 200 to 300 and 700.
    const TViewAndLocators Got =
        ViewAfterLengthChange(Case.Before, Case.LengthBefore, Case.Length, Case.EditStart, Case.EditEnd);
    EXPECT_EQ(Got.ViewStart, Case.After.ViewStart);
    EXPECT_EQ(Got.ViewEnd, Case.After.ViewEnd);
    EXPECT_EQ(Got.ViewLength, Case.After.ViewLength);
    // The expected factors follow the new length over the view length: 800 / 250 gives 3.2, while
    // a view of 400 over a 400-byte sound gives 1.0.
    EXPECT_DOUBLE_EQ(Got.ZoomFactor, Case.After.ZoomFactor);
    EXPECT_EQ(Got.LoopStart, Case.After.LoopStart);
    EXPECT_EQ(Got.LoopEnd, Case.After.LoopEnd);
}

// {ViewStart, ViewEnd, ViewLength, ZoomFactor, LoopStart, LoopEnd}
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewUpdateTest,
    ::testing::Values(
        ViewCase{"cut before both locators, whole view", {0, 1000, 1000, 1.0, 500, 900}, 1000, 800, 100, 300,
                 {0, 800, 800, 1.0, 300, 700}},
        ViewCase{"paste longer than the distance to L", {0, 1000, 1000, 1.0, 200, 900}, 1000, 1400, 100, 100,
                 {0, 1400, 1400, 1.0, 600, 1300}},
        ViewCase{"paste at L leaves L at the pasted data's start", {0, 1000, 1000, 1.0, 200, 900}, 1000, 1100, 200,
                 200, {0, 1100, 1100, 1.0, 200, 1000}},
        ViewCase{"shorter paste over a range holding L", {0, 1000, 1000, 1.0, 400, 800}, 1000, 700, 100, 500,
                 {0, 700, 700, 1.0, 200, 500}},
        ViewCase{"cut of the loop region itself", {0, 1000, 1000, 1.0, 200, 600}, 1000, 600, 200, 600,
                 {0, 600, 600, 1.0, 200, 200}},
        ViewCase{"zoomed view past the new end keeps its length", {600, 1000, 400, 2.5, 0, 1000}, 1000, 400, 0,
                 600, {0, 400, 400, 1.0, 0, 400}},
        ViewCase{"zoomed view before the edit: factor from the range", {0, 250, 250, 4.0, 0, 1000}, 1000, 800, 800,
                 1000, {0, 250, 250, 3.2, 0, 800}},
        ViewCase{"everything cut: no division by an empty view", {0, 1000, 1000, 1.0, 100, 900}, 1000, 0, 0, 1000,
                 {0, 0, 0, 1.0, 0, 0}},
        ViewCase{"locators beyond the sound", {0, 1000, 1000, 1.0, 1200, 1500}, 1000, 1000, 0, 0,
                 {0, 1000, 1000, 1.0, 0, 1000}}));

TEST_F(CommandPatternTest, UpdateViewWritesTheDocumentsRange)
{
    ViewStart = 0;
    ViewEnd = 2000;
    ViewLength = 2000;
    ZoomFactor = 1.0;
    LoopStart = 1000;
    LoopEnd = 1800;
    MainForm->EditStart = 0;
    MainForm->EditEnd = 400;
    SampleDataLength = 1600;
    // The old length 2000 is passed in, and the rest is read from the document state: the 400
    // bytes cut at 0 move the locators from 1000 and 1800 to 600 and 1400, and they clip the view
    // to the new 1600.
    MainForm->UpdateView(2000);
    EXPECT_EQ(ViewEnd, 1600u);
    EXPECT_EQ(ViewLength, 1600);
    EXPECT_EQ(LoopStart, 600u);
    EXPECT_EQ(LoopEnd, 1400u);
}
