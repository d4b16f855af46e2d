// Start-up and shut-down of the main window and the long-lived forms: creation order and globals, the
// temporary stores, the status bar, the close query with its save question and its wait for a
// running worker, the window bounds and state, and the command line.

#include "tests/shell/ShellFixture.h"

#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SampleRequestDialog.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/BatchTransferDialog.h"
#include "shell/OpenDialogHost.h"
#include "shell/MouseTools.h"
#include "shell/ToolCursors.h"
#include "shell/SaveDialogHost.h"
#include "shell/ImageListModule.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs each test once per edition.
class EditionTest : public ShellTest, public ::testing::WithParamInterface<const TEdition*> {};

TEST_P(EditionTest, StartsWithItsFormsAndStoresAndClosesLeavingNoFiles)
{
    const TEdition& Edition = *GetParam();
    ASSERT_TRUE(Start(Edition));

    EXPECT_EQ(MainForm->windowTitle(), Edition.Product());
    EXPECT_EQ(DocWindow, MainForm);
    ASSERT_NE(ToolCursors, nullptr);
    // One cursor for each tool cursor.
    EXPECT_EQ(ToolCursors->Cursors.size(), ToolCursorCount);
    ASSERT_NE(ImageListModule, nullptr);
    // Each long-lived form exists from start-up with its caption, and none of them is shown.
    const QList<QPair<QWidget*, QString>> Forms = {
        {BatchTrans, "Batch sample transfer"}, {SMDIForm, "Sampler Transfer"}, {KeymapSettingsDialog, "Keymap settings"},
        {SaveForm, "Save File As"}, {GeneralProfileManagerForm, "Sampler profile manager"},
        {SReqForm, "Request sample"}, {OdForm, "Open Waveform"}};
    for (const auto& [Form, Caption] : Forms) {
        ASSERT_NE(Form, nullptr) << Caption.toStdString();
        EXPECT_EQ(Form->windowTitle(), Caption);
        EXPECT_FALSE(Form->isVisible());
    }

    // While the program runs, the undo store and the sample store are files in the temporary folder.
    ASSERT_NE(UndoStore, nullptr);
    ASSERT_NE(SampleStore, nullptr);
    ASSERT_NE(ClipboardStream, nullptr);
    // The clipboard stream stays in memory, so it is not one of the store files.
    EXPECT_TRUE(ClipboardStream->InMemory());
    const QStringList Stores = StoreFiles();
    // Exactly two store files, one for the undo store and one for the sample store.
    ASSERT_EQ(Stores.size(), 2);
    EXPECT_EQ(TempFileName, SampleStore->FileName());
    // A display buffer of 70000 samples.
    EXPECT_EQ(MainForm->DisplayBuffer.size() * sizeof(qint16), 140000u);
    EXPECT_EQ(SensitivityThreshold, 0xFFFF);

    MainForm->show();
    ASSERT_TRUE(WaitUntil([] { return MainForm->isVisible(); }));
    // With no saved bounds the window opens at 640 by 480.
    EXPECT_EQ(MainForm->size(), QSize(640, 480));
    EXPECT_TRUE(MainForm->MenuBar->isVisible());

    // Closing frees the undo store and the clipboard stream and removes both files. The sample
    // store object lives on until the forms are destroyed, as the later checks show.
    ASSERT_TRUE(CloseMainForm());
    EXPECT_EQ(UndoStore, nullptr);
    EXPECT_EQ(ClipboardStream, nullptr);
    EXPECT_TRUE(StoreFiles().isEmpty());
    DestroyApplicationForms();
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(DocWindow, nullptr);
    EXPECT_EQ(SampleStore, nullptr);
    EXPECT_EQ(OdForm, nullptr);
    EXPECT_EQ(ToolCursors, nullptr);
    EXPECT_TRUE(StoreFiles().isEmpty());
}

TEST_P(EditionTest, StatusBarAndRunTimeButtonsFollowTheEdition)
{
    const TEdition& Edition = *GetParam();
    // Only editions with run-time buttons have status panels 4 and 5 and the extra toolbar
    // buttons. Panel 6 never exists.
    const bool Full = Edition.RunTimeToolButtons;
    ASSERT_TRUE(Start(Edition));

    EXPECT_EQ(MainForm->StatusPanel(1)->text(), "No File Loaded");
    EXPECT_TRUE(MainForm->StatusPanel(0)->text().isEmpty());
    EXPECT_EQ(MainForm->StatusPanel(4) != nullptr, Full);
    EXPECT_EQ(MainForm->StatusPanel(5) != nullptr, Full);
    EXPECT_EQ(MainForm->StatusPanel(6), nullptr);
    if (Full) {
        EXPECT_EQ(MainForm->StatusPanel(5)->text(), "x 1.0");
    }

    // Each run-time button must sit on its own toolbar whenever the edition has it.
    const QList<QPair<QToolButton*, QToolBar*>> Buttons = {
        {MainForm->CDExtractButton, MainForm->FileToolbar}, {MainForm->SelectRegionButton, MainForm->EditToolbar},
        {MainForm->RecordButton, MainForm->PlayToolbar}, {MainForm->LoopButton, MainForm->PlayToolbar},
        {MainForm->TimeSignatureButton, MainForm->PlayToolbar}};
    for (const auto& [Button, Bar] : Buttons) {
        EXPECT_EQ(Button != nullptr, Full);
        if (Button) {
            EXPECT_EQ(Button->parentWidget(), Bar) << Button->objectName().toStdString();
        }
    }
    EXPECT_EQ(MainForm->TimeSignatureMenu != nullptr, Full);
    if (Full) {
        EXPECT_EQ(MainForm->CDExtractButton->toolTip(), "CD Extract");
        EXPECT_EQ(MainForm->CDExtractButton->statusTip(), "Click here to digitally extract CD tracks");
        EXPECT_EQ(MainForm->TimeSignatureButton->text(), "4/4");
        QStringList Items;
        // A checked item is marked with *. Only 4/4 is checked, which matches the button's text.
        for (QAction* Item : MainForm->TimeSignatureMenu->actions())
            Items << Item->text() + (Item->isChecked() ? "*" : "");
        EXPECT_EQ(Items, QStringList({"3/4", "4/4*", "6/8", "7/8"}));
    }

    // The hint of the control under the mouse goes to panel 0.
    MainForm->show();
    QStatusTipEvent Tip("Click here to digitally extract CD tracks");
    // The tip is sent to the toolbar, not to the status bar, and still ends up in panel 0.
    QCoreApplication::sendEvent(MainForm->FileToolbar, &Tip);
    EXPECT_EQ(MainForm->StatusPanel(0)->text(), "Click here to digitally extract CD tracks");
}

// The saved default tool is down at start, with its cursor on the view; the smaller edition has only
// the segment tool to start with.
TEST_P(EditionTest, TheDefaultToolIsDownAtStart)
{
    const TEdition& Edition = *GetParam();
    // Two starts per edition. Each one is closed, destroyed and reset so that the next start reads
    // fresh settings.
    for (const int Default : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "ToolDefault " << Default);
        SetValues({{"ToolDefault", QString::number(Default)}}, Edition);
        StartAndShow(Edition);
        // The region tool comes up only when the saved default is 1 and the edition has the
        // setting. Every other combination starts with the segment tool.
        const bool Region = Default == 1 && Edition.DefaultToolSetting;
        EXPECT_EQ(ChosenTool(*MainForm), Region ? TMouseTool::SelectRegion : TMouseTool::Select);
        if (Edition.DefaultToolSetting) {
            EXPECT_EQ(ToolCursor, Region ? crIBeam : crArrow);
        }
        ASSERT_TRUE(CloseMainForm());
        DestroyApplicationForms();
        ResetShellState();
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionTest, ::testing::Values(&OstrelEdition, &CorvaneEdition),
                         [](const auto& Info) { return Info.param->Product().toStdString(); });

// ---- closing ---------------------------------------------------------------------------------------------

TEST_F(ShellTest, StartRemovesTheStoresOfEndedRunsAndKeepsThoseStillHeld)
{
    // The temporary folder may not exist before the first start.
    QDir().mkpath(TempDir());
    // A file of the temporary folder, last changed Age seconds ago.
    auto Make = [](const QString& Name, int Age) {
        const QString Path = TempDir() + "/" + Name;
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly) && File.write("sound") == 5);
        File.close();
        // Sets both the access time and the change time Age seconds back.
        const timespec Times[2] = {{time(nullptr) - Age, 0}, {time(nullptr) - Age, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), Times, 0), 0);
        return Path;
    };
    const QString Orphan = Make("CVT0000ABCD.tmp", 3600);
    const QString Held = Make("CVT0000BEEF.tmp", 3600);     // a store of another running instance
    const QString BeingMade = Make("CVT0000CAFE.tmp", 0);  // a store whose lock is not taken yet
    const QString Copy = Make("CVT0000ABCD.wav", 3600);     // not a store
    // An exclusive flock on a separate descriptor is held through Start, so this store counts as
    // in use.
    const int Lock = ::open(QFile::encodeName(Held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(Lock, LOCK_EX), 0);

    ASSERT_TRUE(Start());
    EXPECT_FALSE(QFile::exists(Orphan));
    EXPECT_TRUE(QFile::exists(Held));
    EXPECT_TRUE(QFile::exists(BeingMade));
    EXPECT_TRUE(QFile::exists(Copy));
    // Two new stores for this run plus the three that Start kept.
    EXPECT_EQ(StoreFiles().size(), 2 + 3);
    ::close(Lock);
}

TEST_F(ShellTest, CloseWaitsForTheRunningWorkerAndThenGoesOn)
{
    StartAndShow();
    // While Busy is set the close waits, so the window is still shown after 400 ms.
    MainForm->Busy = true;
    MainForm->close();
    EXPECT_FALSE(WaitUntil([] { return !MainForm->isVisible(); }, 400));
    EXPECT_EQ(StoreFiles().size(), 2) << "the stores outlive the worker";
    // Clearing Busy lets the waiting close go on, and the store files are then removed.
    MainForm->Busy = false;
    EXPECT_TRUE(WaitUntil([] { return !MainForm->isVisible(); }));
    EXPECT_TRUE(StoreFiles().isEmpty());
}

TEST_F(ShellTest, ModifiedDocumentIsOfferedForSavingBeforeTheClose)
{
    SetValues({{"ShowWizardOnStartup", "false"}});
    StartAndShow();
    FileLoaded = true;
    MainForm->DocumentName = TestDir() + "/loop.wav";
    MainForm->setWindowTitle("loop.wav - Ostrel");
    // The modified mark goes right after the document name.
    MainForm->SetCaptionModified(true);
    ASSERT_EQ(MainForm->windowTitle(), "loop.wav* - Ostrel");

    const QString Question = "Save changes to " + MainForm->DocumentName + "?";
    {
        ScriptedMessages Boxes;
        // Cancel keeps the window open, so CloseMainForm gives up after 300 ms. The box's caption
        // is checked as well.
        Boxes.Expect(Question, plat::mtConfirmation, plat::mbYesNoCancel, plat::mrCancel);
        EXPECT_FALSE(CloseMainForm(300));
        EXPECT_EQ(Boxes.Shown().value(0).Caption, "Current File Not Saved");
    }
    EXPECT_FALSE(MainForm->CloseConfirmed);
    {
        ScriptedMessages Boxes;
        // No closes without saving and confirms the close.
        Boxes.Expect(Question, plat::mrNo);
        EXPECT_TRUE(CloseMainForm());
    }
    EXPECT_TRUE(MainForm->CloseConfirmed);
    FileLoaded = false;
}

TEST_F(ShellTest, CloseWhileMaximisedKeepsTheLastNormalBounds)
{
    StartAndShow();
    MainForm->setGeometry(30, 40, 700, 500);
    ASSERT_TRUE(WaitUntil([] { return MainForm->width() == 700; }));
    // The window is maximised after the 700 by 500 bounds are set.
    MainForm->showMaximized();
    ASSERT_TRUE(WaitUntil([] { return MainForm->isMaximized(); }));
    ASSERT_TRUE(CloseMainForm());

    // MWS 2 goes with the maximised state, just as 0 goes with the normal state in the next test.
    EXPECT_EQ(Value("Width"), "640") << "the bounds read at start";
    EXPECT_EQ(Value("Height"), "480");
    EXPECT_EQ(Value("MWS"), "2");
    EXPECT_EQ(Value("Max"), "true");
}

TEST_F(ShellTest, CloseInTheNormalStateRecordsTheBounds)
{
    StartAndShow();
    MainForm->resize(700, 500);
    ASSERT_TRUE(WaitUntil([] { return MainForm->width() == 700; }));
    ASSERT_TRUE(CloseMainForm());
    EXPECT_EQ(Value("Width"), "700");
    EXPECT_EQ(Value("Height"), "500");
    EXPECT_EQ(Value("MWS"), "0");
    EXPECT_EQ(Value("Max"), "false");
}

TEST_F(ShellTest, MinimisedStateIsNeverStored)
{
    SetValues({{"MWS", "1"}});
    StartAndShow();
    // A saved MWS of 1 starts the window in the normal state.
    EXPECT_EQ(WindowStateSetting, wsNormal) << "a minimised state read from the settings counts as normal";
    MainForm->showMaximized();
    // FormDeactivate records the current window state.
    MainForm->FormDeactivate();
    EXPECT_EQ(WindowStateSetting, wsMaximized);
    MainForm->showMinimized();
    ASSERT_TRUE(WaitUntil([] { return MainForm->isMinimized(); }));
    // A minimised window leaves the last recorded state, maximised, in place.
    MainForm->FormDeactivate();
    EXPECT_EQ(WindowStateSetting, wsMaximized);
    ASSERT_TRUE(CloseMainForm());
    EXPECT_EQ(Value("MWS"), "2");
}

// ---- saved bounds ------------------------------------------------------------------------------------------

struct SavedBoundsCase {
    const char* Name;
    QList<QPair<QString, QString>> Values;
    QRect Expected;  // null: any bounds inside the screen
};

// Names each parameter after its case in googletest's output.
void PrintTo(const SavedBoundsCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class SavedBoundsTest : public ShellTest, public ::testing::WithParamInterface<SavedBoundsCase> {};

TEST_P(SavedBoundsTest, AreFittedToTheScreenAndTheWindowStaysUsable)
{
    const SavedBoundsCase& Case = GetParam();
    SetValues(Case.Values);
    StartAndShow();
    const QRect Area = MainForm->screen()->availableGeometry();
    const QRect Frame = MainForm->frameGeometry();
    // The whole frame must fit inside the screen's available area, whatever bounds were saved.
    EXPECT_TRUE(Area.contains(Frame)) << Frame.x() << "," << Frame.y() << " " << Frame.width() << "x" << Frame.height();
    // The bounds kept: where the frame is, how large the inside.
    const QRect Shown(MainForm->pos(), MainForm->size());
    if (!Case.Expected.isNull()) {
        EXPECT_EQ(Shown, Case.Expected);
    }
    // The shell's bound globals hold exactly the bounds that are shown.
    EXPECT_EQ(QRect(WindowLeft, WindowTop, WindowWidth, WindowHeight), Shown);
    // The wave view is never taller than the available area.
    EXPECT_LE(MainForm->WaveView->height(), Area.height());

    // Maximised at close, the fitted bounds are the ones kept.
    MainForm->showMaximized();
    ASSERT_TRUE(WaitUntil([] { return MainForm->isMaximized(); }));
    ASSERT_TRUE(CloseMainForm());
    // Closed while maximised, the fitted bounds are what gets written, not the extreme values that
    // were read.
    EXPECT_EQ(Value("Height").toInt(), Shown.height());
    EXPECT_EQ(Value("Width").toInt(), Shown.width());
}

INSTANTIATE_TEST_SUITE_P(
    Values, SavedBoundsTest,
    ::testing::Values(
        SavedBoundsCase{"FitAlready", {}, QRect(54, 104, 640, 480)},
        SavedBoundsCase{"LargestHeight", {{"Height", "2147483647"}}, {}},
        SavedBoundsCase{"WideAndFarLeft", {{"Width", "20000"}, {"Left", "-30000"}}, {}},
        SavedBoundsCase{"BeyondTheBottomRight", {{"Left", "2147483647"}, {"Top", "99999"}}, {}},
        SavedBoundsCase{"Negative", {{"Width", "-2147483648"}, {"Height", "-1"}, {"Top", "-2147483648"}}, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- command line ------------------------------------------------------------------------------------------

TEST_F(ShellTest, MissingFileOnTheCommandLineIsReportedUnlessTheWizardRuns)
{
    // A file that does not exist.
    const QStringList Missing = {TestDir() + "/nowhere.wav"};
    {
        SetValues({{"ShowWizardOnStartup", "false"}});
        ScriptedMessages Boxes;
        // With the wizard off, a warning box names the bad path and no file is loaded.
        Boxes.Expect("Error opening file - check path!", plat::mtWarning, plat::mbOK, plat::mrOk);
        StartAndShow(OstrelEdition, Missing);
        EXPECT_FALSE(FileLoaded);
        ASSERT_TRUE(CloseMainForm());
        DestroyApplicationForms();
    }
    // The first close wrote "ShowWizardOnStartup" "false"; ask for the wizard again.
    ResetShellState();
    SetValues({{"ShowWizardOnStartup", "true"}});
    StartAndShow(OstrelEdition, Missing);
    // With the wizard on, no box is scripted, and the form reads the wizard setting as on.
    EXPECT_TRUE(MainForm->WizardOnStartup);
    ASSERT_TRUE(CloseMainForm());
}
