// The main window's settings: first-start defaults, reading, the write-back at close with its order,
// the guarded blocks, the temporary folder and stores, registry failures and the toolbar layout.

#include "tests/shell/FileCommandsFixture.h"

#include "platform/files/Files.h"
#include "sampler/ui/ProfileDeviceList.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SampleTransferDialog.h"

#include <QComboBox>
#include <QStandardPaths>
#include <QToolBar>

namespace {

// The registry key a toolbar's layout is kept under: the toolbar's number in the stored layout
// (1 View, 2 Edit, 3 File, 4 Play) after "Panel".
QString ToolbarKey(int Number)
{
    // For example, ToolbarKey(4) gives "Panel4", the Play toolbar's key.
    return QStringLiteral("Panel%1").arg(Number);
}

using TNamedTexts = QList<QPair<QString, QString>>;

QString DialogFolderDefault()
{
    // Dialog folders default to the desktop when one exists, and otherwise to the home folder.
    const QString Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !Desktop.isEmpty() && QDir(Desktop).exists() ? Desktop : QDir::homePath();
}

// Every value a first start creates, in read order, with its text.
TNamedTexts FirstStartValues(const TEdition& Edition)
{
    // The list's order is the order in which a first start creates values, which the test compares
    // against ValueNames.
    const QString Folder = DialogFolderDefault();
    TNamedTexts V = {
        {"OpenDir", Folder}, {"SaveDir", Folder}, {"SaveSFDir", Folder}, {"SaveMidDir", Folder},
        {"SaveTrkDir", Folder}, {"OpenPoint", Folder}, {"SavePoint", Folder},
        {"BGColour", "$00804000"}, {"LineColour", "clBlack"}, {"WaveColour", "$000080FF"}, {"DivColour", "clRed"},
        {"DisabledColour", "clGray"}, {"BarColour", "$00C08000"}, {"SegColour", "$00A04000"},
        {"RegBarColour", "$00A04000"}, {"SelectedWaveColour", "$00A04000"}, {"SelectedBGColour", "$000080FF"},
        {"MapTrackName", "Ostrel"}, {"MapBaseKey", "C"}, {"MapBaseOct", "2"}, {"BaseKeyInt", "1"},
        {"MapInterval", "0"}, {"MapUseWhiteKeys", "false"}, {"MapUseBaseNote", "false"},
        {"MapReverseNotes", "false"}, {"MapSmoothEndPoints", "true"}, {"MapSmoothBatch", "false"},
        {"MapSmoothPos", "30"},
        {"File1", ""}, {"File2", ""}, {"File3", ""}, {"File4", ""},
        {"MRD0", ""}, {"MRD1", ""}, {"MRD2", ""}, {"MRD3", ""}, {"MRD4", ""}, {"MRD5", ""}, {"MRD6", ""}, {"MRD7", ""},
        {"CPLoc", ""}, {"EditLoc", ""}, {"SDSOff", "0"}, {"Height", "480"}, {"Width", "640"}, {"Left", "54"},
        {"Top", "104"}, {"MWS", "0"}, {"MidiChannel", "1"}, {"Haid", "0"},
        {"CDDriveNumber", "0"}, {"CDJitter", "2"}, {"CDExtractPath", ""},
        {"Did", "0"}, {"THold", "20"}, {"ToolDefault", "0"}, {"Gapp", "10000"}, {"PNo", "0"}, {"Units", "2"},
        {"VSTPath", ""}, {"WaveInputID", "-1"}, {"WaveID", "-1"}, {"TempPath", ""},
        {"ShowWizardOnStartup", "true"}, {"WaveCacheSize", "128"},
        {"Seconds", "4"}, {"Buffers", "6"}, {"Max", "false"}, {"ShowIcon", "true"}, {"ShowLock", "true"},
        {"ShowSegmentBar", "true"}, {"ShowRegionBar", "true"}, {"ScanWaveOnLoad", "true"}, {"ShowEnable", "true"},
        {"ShowTips", "true"}, {"FilterEnable", "false"}, {"ShowButtonText", "true"}, {"SetOneBar", "false"},
        {"prompt", "true"}, {"OldRMB", "false"}, {"EnableUndo", "true"},
    };
    // An edition that lacks CD extraction, VST plugins or a choice of wave input creates none of
    // these five values; all five are removed together whichever feature is missing.
    if (!Edition.CDExtraction || !Edition.VSTPlugins || !Edition.ChoosesWaveInput) {
        const QStringList Cut = {"CDDriveNumber", "CDJitter", "CDExtractPath", "VSTPath", "WaveInputID"};
        V.removeIf([&Cut](const QPair<QString, QString>& Entry) { return Cut.contains(Entry.first); });
    }
    return V;
}

// Every value the close writes, in write order.
QStringList WriteOrder(const TEdition& Edition)
{
    // This order differs from the first-start order and has five names that a first start does not
    // create: RegSegColour, MinID, MoutID, showopendialog and AutoPlay.
    QStringList Names = {
        "OpenDir", "OpenPoint", "SaveDir", "SaveMidDir", "SaveSFDir", "SavePoint", "SaveTrkDir",
        "VSTPath", "CDExtractPath", "CDJitter", "CDDriveNumber", "TempPath",
        "MRD0", "MRD1", "MRD2", "MRD3", "MRD4", "MRD5", "MRD6", "MRD7",
        "BGColour", "LineColour", "WaveColour", "DivColour", "DisabledColour", "BarColour", "SegColour",
        "RegBarColour", "RegSegColour", "SelectedWaveColour", "SelectedBGColour",
        "File1", "File2", "File3", "File4", "CPLoc", "EditLoc", "WaveID", "WaveInputID", "MinID", "MoutID",
        "Units", "MidiChannel", "Seconds", "Buffers", "SDSOff", "Gapp", "THold", "Haid", "PNo", "Did",
        "MWS", "Height", "Width", "Left", "Top", "ToolDefault", "WaveCacheSize",
        "MapTrackName", "MapBaseKey", "MapBaseOct", "MapInterval", "BaseKeyInt", "MapUseWhiteKeys",
        "MapUseBaseNote", "MapReverseNotes", "MapSmoothEndPoints", "MapSmoothBatch", "MapSmoothPos",
        "ShowWizardOnStartup", "Max",
        "ShowButtonText", "showopendialog", "ShowSegmentBar", "ShowRegionBar", "ScanWaveOnLoad", "ShowIcon",
        "prompt", "ShowLock", "ShowEnable", "FilterEnable", "EnableUndo", "OldRMB", "SetOneBar", "AutoPlay",
    };
    // Without CD extraction, VSTPath and the three CD values are not written, so the 85 names drop
    // to 81; WaveInputID stays in the list.
    if (!Edition.CDExtraction)
        Names.removeIf([](const QString& N) { return N == "VSTPath" || N.startsWith("CD"); });
    return Names;
}

QStringList NamesOf(const TNamedTexts& Values)
{
    QStringList Names;
    for (const auto& Entry : Values)
        Names << Entry.first;
    return Names;
}

}  // namespace

// ---- first start, reading and writing back -------------------------------------------------------------

class FirstStartTest : public ShellTest, public ::testing::WithParamInterface<const TEdition*> {};

// Tests both the values a first start creates and the order in which the close writes all values
// back.
TEST_P(FirstStartTest, CreatesEveryValueWithItsDefaultAndWritesAllBackInOrder)
{
    const TEdition& Edition = *GetParam();
    ASSERT_TRUE(Start(Edition));

    const TNamedTexts Expected = FirstStartValues(Edition);
    ASSERT_EQ(ValueNames(), NamesOf(Expected));
    for (const auto& [Name, Text] : Expected)
        EXPECT_EQ(Value(Name), Text) << Name.toStdString();
    // ShowOpenDialog is false even though a first start creates no "showopendialog" value.
    EXPECT_TRUE(MainForm->WizardOnStartup);
    EXPECT_FALSE(MainForm->ShowOpenDialog);
    EXPECT_TRUE(MainForm->EnableUndo);

    // "MinID" is the profile manager's MIDI input choice: -1 on a machine without MIDI inputs.
    ASSERT_NE(GeneralProfileManagerForm, nullptr);
    // The expected "MinID" text is taken from the dialog's current input choice, because it
    // depends on the MIDI inputs of the machine.
    const QString InputChoice = QString::number(ChosenDevice(*GeneralProfileManagerForm->cmbInput));

    // Record the order of the write-back: the close writes into an empty key.
    DeleteAllValues();
    MainForm->show();
    ASSERT_TRUE(CloseMainForm());
    const QStringList Written = ValueNames();
    EXPECT_EQ(Written, WriteOrder(Edition));
    EXPECT_EQ(Written.size(), Edition.CDExtraction ? 85 : 81);
    // A first start creates "true", but the close writes "false", so the wizard appears only at
    // the first start.
    EXPECT_EQ(Value("ShowWizardOnStartup"), "false");
    // The empty TempPath of a first start is written back as the folder actually in use.
    EXPECT_EQ(Value("TempPath"), plat::SystemTempFolder());
    EXPECT_EQ(Value("RegSegColour"), "$000080FF");
    EXPECT_EQ(Value("Haid"), "0");
    EXPECT_EQ(Value("AutoPlay"), "true");
    EXPECT_EQ(Value("MinID"), InputChoice);
}

INSTANTIATE_TEST_SUITE_P(Editions, FirstStartTest, ::testing::Values(&OstrelEdition, &CorvaneEdition),
                         [](const auto& Info) { return Info.param->Product().toStdString(); });

TEST_F(ShellTest, ChangedValuesAreReadAtTheNextStartAndWrittenBack)
{
    const QString Folder = TestDir() + "/sounds";
    // Some of these values are chosen to test the reader: a pattern in SaveDir, a negative octave,
    // and "TRUE" in upper case for prompt.
    SetValues({{"OpenDir", Folder}, {"SaveDir", "*.wav"}, {"Width", "800"}, {"Left", "10"},
               {"MapTrackName", "Kit"}, {"MapBaseOct", "-1"}, {"MapUseWhiteKeys", "true"},
               {"File2", "/a/b.wav"}, {"MRD3", "/a"}, {"Units", "8"}, {"PNo", "3"}, {"Did", "2"},
               {"ShowIcon", "false"}, {"prompt", "TRUE"}, {"OldRMB", "true"}, {"Max", "true"},
               {"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}, {"EnableUndo", "false"},
               {"WaveInputID", "3"}});
    ASSERT_TRUE(Start());

    EXPECT_EQ(MainForm->OpenDir, Folder);
    EXPECT_EQ(WindowWidth, 800);
    EXPECT_EQ(WindowLeft, 10);
    EXPECT_EQ(MainForm->KeymapSettings.Name, "Kit");
    EXPECT_EQ(MainForm->KeymapSettings.Octave, -1);
    EXPECT_TRUE(MainForm->KeymapSettings.WhiteKeysOnly);
    EXPECT_EQ(MainForm->ReopenCaptions[1], "/a/b.wav");
    EXPECT_EQ(MainForm->RecentDirList[3], "/a");
    EXPECT_EQ(MainForm->RecentDirList[8], "8");
    EXPECT_EQ(ProfileIndex, 3);
    EXPECT_EQ(DidValue, 2);
    EXPECT_FALSE(ShowPointIcons);
    // "TRUE" differs from "true" in case, so the prompt setting is read as false, and it is
    // written back as "false".
    EXPECT_FALSE(PromptSave) << "only the exact text \"true\" is true";
    EXPECT_TRUE(OldRightButton);
    EXPECT_EQ(MainForm->StartWindowState, Qt::WindowMaximized);
    EXPECT_FALSE(MainForm->ShowOpenDialog);
    EXPECT_FALSE(MainForm->EnableUndo);
    EXPECT_EQ(MainForm->WaveInputDeviceID, 3);

    MainForm->KeymapSettings.Name = "Loops";
    MainForm->show();
    ASSERT_TRUE(CloseMainForm());
    EXPECT_EQ(Value("MapTrackName"), "Loops");
    EXPECT_EQ(Value("SaveDir"), "*.wav") << "a folder still holding a pattern is not written";
    EXPECT_EQ(Value("prompt"), "false");
    EXPECT_EQ(Value("EnableUndo"), "false");
    EXPECT_EQ(Value("Max"), "true");
}

TEST_F(ShellTest, CorvaneReadsNoInputDeviceAndStartsWithTheWaveMapper)
{
    // The Corvane edition ignores the stored WaveInputID and VSTPath, so input -1 means the wave
    // mapper; VSTPath keeps its stored text because this edition does not write it.
    SetValues({{"WaveInputID", "3"}, {"VSTPath", "/vst"}}, CorvaneEdition);
    ASSERT_TRUE(Start(CorvaneEdition));
    EXPECT_EQ(MainForm->WaveInputDeviceID, -1);
    EXPECT_TRUE(MainForm->VSTPath.isEmpty());
    MainForm->show();
    ASSERT_TRUE(CloseMainForm());
    EXPECT_EQ(Value("WaveInputID"), "-1");
    EXPECT_EQ(Value("VSTPath"), "/vst") << "not written by this edition";
}

// ---- colours -------------------------------------------------------------------------------------------

TEST_F(ShellTest, ColoursAreReadAndWrittenAsColourTexts)
{
    // Colours may be stored as names in any case, as $-prefixed hex text or as plain decimal. Each
    // one is written back as a name when one matches and as $ hex text otherwise, so the decimal
    // value comes back as "clBlue".
    SetValues({{"BGColour", "clWhite"}, {"WaveColour", "$00123456"}, {"DivColour", "16711680"},
               {"SelectedBGColour", "CLLIME"}});
    ASSERT_TRUE(Start());
    EXPECT_EQ(DisplayColours[1], plat::clWhite);
    EXPECT_EQ(DisplayColours[3], plat::MakeColor(0x123456));
    EXPECT_EQ(DisplayColours[4], plat::clBlue);
    EXPECT_EQ(DisplayColours[11], plat::clLime);
    // DisplayColours[10] and [11] must differ, showing that SelectedBGColour was read into its own
    // slot.
    EXPECT_NE(DisplayColours[10], DisplayColours[11]);

    MainForm->show();
    ASSERT_TRUE(CloseMainForm());
    EXPECT_EQ(Value("BGColour"), "clWhite");
    EXPECT_EQ(Value("WaveColour"), "$00123456");
    EXPECT_EQ(Value("DivColour"), "clBlue");
    EXPECT_EQ(Value("SelectedBGColour"), "clLime");
}

// ---- a value that does not convert ends its block -----------------------------------------------------

struct BadValueCase {
    // Also names the test instance and is printed by PrintTo.
    const char* Name;
    QList<QPair<QString, QString>> Values;   // written before the start
    QStringList NotCreated;                  // the rest of the block
    QStringList Created;                     // values of later blocks
    // Further checks that run after the start, specific to the case.
    std::function<void()> Check;
};

// GoogleTest uses this to print a failing case by its name instead of its bytes.
void PrintTo(const BadValueCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class BadValueTest : public ShellTest, public ::testing::WithParamInterface<BadValueCase> {};

// A value that does not convert stops the reading of its block, so the rest of that block is never
// created, while the later blocks are still read. The two temporary stores are created in every
// case.
TEST_P(BadValueTest, EndsItsBlockAndTheNextBlockIsRead)
{
    const BadValueCase& Case = GetParam();
    SetValues(Case.Values);
    ASSERT_TRUE(Start());
    for (const QString& Name : Case.NotCreated)
        EXPECT_FALSE(HasValue(Name)) << Name.toStdString();
    for (const QString& Name : Case.Created)
        EXPECT_TRUE(HasValue(Name)) << Name.toStdString();
    ASSERT_NE(SampleStore, nullptr);
    ASSERT_NE(UndoStore, nullptr);
    EXPECT_EQ(StoreFiles().size(), 2);
    Case.Check();
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BadValueTest,
    ::testing::Values(
        BadValueCase{"ColourBlock",
                     {{"LineColour", "$00111111"}, {"WaveColour", "orange"}},
                     {"DivColour", "SelectedBGColour"},
                     {"MapTrackName", "WaveCacheSize", "Seconds"},
                     [] { EXPECT_EQ(DisplayColours, DefaultDisplayColours) << "every colour is reset"; }},
        BadValueCase{"BlockBeforeTheTemporaryFolder",
                     {{"MapTrackName", "Kit"}, {"MapBaseOct", "two"}, {"Width", "800"}},
                     {"BaseKeyInt", "File1", "TempPath", "WaveCacheSize"},
                     {"Seconds", "EnableUndo"},
                     [] {
                         EXPECT_EQ(MainForm->KeymapSettings.Name, "Kit");
                         EXPECT_EQ(WindowWidth, 640) << "keeps its start value";
                         EXPECT_EQ(ShellTest::Value("Width"), "800");
                         EXPECT_EQ(MainForm->TempFolder, plat::SystemTempFolder());
                         EXPECT_TRUE(MainForm->EnableUndo);
                     }},
        BadValueCase{"LastBlock",
                     {{"Seconds", "4s"}, {"ShowIcon", "false"}},
                     {"Buffers", "EnableUndo"},
                     {},
                     [] {
                         EXPECT_TRUE(ShowPointIcons);
                         EXPECT_FALSE(MainForm->EnableUndo);
                     }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- peak-cache block size ------------------------------------------------------------------------------

struct CacheSizeCase {
    // Expected is the WaveCacheSize that results, where 128 is the value used for anything that is
    // rejected.
    const char* Text;
    int Expected;
};

void PrintTo(const CacheSizeCase& Case, std::ostream* Out)
{
    *Out << '"' << Case.Text << "\" -> " << Case.Expected;
}

class CacheSizeTest : public ShellTest, public ::testing::WithParamInterface<CacheSizeCase> {};

// Only a positive multiple of 64 below an upper limit is used: 100 is not a multiple, 0 and -64
// are not positive, 262144 is a multiple but too large, and "big" is not a number, so all of these
// give 128.
TEST_P(CacheSizeTest, IsUsedOnlyWhenAPositiveMultipleOf64)
{
    SetValues({{"WaveCacheSize", GetParam().Text}});
    ASSERT_TRUE(Start());
    EXPECT_EQ(MainForm->WaveCacheSize, GetParam().Expected);
    // A rejected size still leaves both temporary stores created.
    EXPECT_EQ(StoreFiles().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Values, CacheSizeTest,
                         ::testing::Values(CacheSizeCase{"192", 192}, CacheSizeCase{"64", 64},
                                           CacheSizeCase{"100", 128}, CacheSizeCase{"0", 128},
                                           CacheSizeCase{"-64", 128}, CacheSizeCase{"262144", 128},
                                           CacheSizeCase{"big", 128}));

// ---- temporary folder -------------------------------------------------------------------------------------

TEST_F(ShellTest, TemporaryFolderIsTheSettingWhenItExistsElseTheSystemsAndIsWrittenBack)
{
    const QString Own = TestDir() + "/own";
    // The first pass uses an existing folder, which is taken as given; the second names a missing
    // one, so the system's temporary folder is used and written back in its place.
    for (const auto& [Setting, Expected] : {std::pair{Own, Own}, std::pair{TestDir() + "/missing", TempDir()}}) {
        SCOPED_TRACE(Setting.toStdString());
        ResetShellState();
        // The folder is made again on each pass after ResetShellState.
        QDir().mkpath(Own);
        SetValues({{"TempPath", Setting}});
        ASSERT_TRUE(Start());
        EXPECT_EQ(MainForm->TempFolder, Expected);
        EXPECT_EQ(StoreFiles(Expected).size(), 2);
        // The sample store's file is created directly in the chosen folder, with a name that
        // starts with "CVT".
        EXPECT_TRUE(SampleStore->FileName().startsWith(Expected + "/CVT"));
        MainForm->show();
        ASSERT_TRUE(CloseMainForm());
        EXPECT_EQ(Value("TempPath"), Expected);
        DestroyApplicationForms();
        // Destroying the forms removes both store files.
        EXPECT_TRUE(StoreFiles(Expected).isEmpty());
    }
}

TEST_F(ShellTest, NoTemporaryStoreAnywhereEndsTheStartWithNothingLeftBehind)
{
    // Nothing can be created in /proc, not even by root.
    qputenv("TMPDIR", "/proc");
    SetValues({{"TempPath", "/proc"}});
    ScriptedMessages Boxes;
    Boxes.ExpectContaining("Cannot create a temporary file in /proc!", plat::mrOk);
    EXPECT_FALSE(Start());
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(SampleStore, nullptr);
    EXPECT_EQ(UndoStore, nullptr);
    // TMPDIR is restored so that later tests can create their stores again.
    qputenv("TMPDIR", QFile::encodeName(TempDir()));
    EXPECT_TRUE(StoreFiles().isEmpty());
}

// ---- registry failures ---------------------------------------------------------------------------------------

TEST_F(ShellTest, KeyThatCannotBeOpenedAtStartGivesDefaultsAndOneMessage)
{
    // The open fails only once, at the start's read. A single message is shown, no values are
    // created, and every setting keeps its default, as with a missing key.
    plat::RegistryFaults::FailNextOpen();
    ScriptedMessages Boxes;
    Boxes.Expect("An error occured when accessing the registry!", plat::mrOk);
    ASSERT_TRUE(Start());
    Boxes.VerifyAllShown();
    EXPECT_TRUE(ValueNames().isEmpty());
    EXPECT_EQ(MainForm->TempFolder, TempDir());
    EXPECT_EQ(StoreFiles().size(), 2);
    EXPECT_TRUE(MainForm->EnableUndo) << "block D takes its defaults";
    EXPECT_EQ(MainForm->WaveSeconds, 4);
}

TEST_F(ShellTest, FailedWriteAtCloseIsReportedAndTheNextValueIsWritten)
{
    ASSERT_TRUE(Start());
    DeleteAllValues();
    MainForm->show();
    // The third write fails, so "SaveDir", index 2 in the write order, is missing afterwards. Only
    // one error is shown, and the writing goes on with the next value.
    plat::RegistryFaults::FailWrite(3);
    ScriptedMessages Boxes;
    Boxes.Expect("Registry Update Failed!", plat::mtError, plat::mbOK, plat::mrOk);
    ASSERT_TRUE(CloseMainForm());
    QStringList Expected = WriteOrder(OstrelEdition);
    Expected.removeAt(2);
    EXPECT_EQ(ValueNames(), Expected);
}

TEST_F(ShellTest, KeyThatCannotBeOpenedAtCloseWritesNothingButTheToolbarLayout)
{
    ASSERT_TRUE(Start());
    DeleteAllValues();
    MainForm->show();
    // Only the next open fails, so none of the main values are written, but the toolbar layout,
    // kept under HKEY_CURRENT_USER, is still saved.
    plat::RegistryFaults::FailNextOpen();
    ScriptedMessages Boxes;
    Boxes.Expect("Registry Update Failed!", plat::mrOk);
    ASSERT_TRUE(CloseMainForm());
    EXPECT_TRUE(ValueNames().isEmpty());
    plat::TRegistry User(plat::HKEY_CURRENT_USER);
    EXPECT_TRUE(User.OpenKey(ConfigKey() + "\\" + ToolbarKey(4), false));
    EXPECT_EQ(User.ReadString("DockedTo"), "Dock1");
}

// ---- toolbar layout ----------------------------------------------------------------------------------------

namespace {

// Writes the eight values of one toolbar's stored layout. A Rev other than 1 makes the whole entry
// ignored at start, and a failed OpenKey returns from this helper through the ASSERT.
void SetToolbar(const QString& Bar, const QString& Dock, int Row, int Pos, bool Visible, int Rev = 1)
{
    plat::TRegistry User(plat::HKEY_CURRENT_USER);
    ASSERT_TRUE(User.OpenKey(ShellTest::ConfigKey(OstrelEdition) + "\\" + Bar, true));
    const QList<QPair<QString, QString>> Values = {
        {"Rev", QString::number(Rev)}, {"Visible", Visible ? "1" : "0"}, {"DockedTo", Dock}, {"LastDock", Dock},
        {"DockRow", QString::number(Row)}, {"DockPos", QString::number(Pos)}, {"FloatLeft", "0"}, {"FloatTop", "0"}};
    for (const auto& [Name, Text] : Values)
        User.WriteString(Name, Text);
}

QString ToolbarValue(const QString& Bar, const QString& Name)
{
    plat::TRegistry User(plat::HKEY_CURRENT_USER);
    // Gives an empty string when the toolbar's key does not exist.
    return User.OpenKey(ShellTest::ConfigKey(OstrelEdition) + "\\" + Bar, false) ? User.ReadString(Name) : QString();
}

}  // namespace

TEST_F(ShellTest, ToolbarLayoutIsRestoredAtShowAndSavedAtClose)
{
    // Dock3 is the bottom area and Dock2 the left; Panel3's entry has revision 99, so the File
    // toolbar stays in its default place at the top.
    SetToolbar(ToolbarKey(4), "Dock3", 0, 0, true);
    SetToolbar(ToolbarKey(1), "Dock3", 1, 0, true);
    SetToolbar(ToolbarKey(2), "Dock2", 0, 0, false);
    SetToolbar(ToolbarKey(3), "Dock4", 0, 0, true, 99);  // another revision: ignored
    StartAndShow();

    EXPECT_EQ(MainForm->toolBarArea(MainForm->PlayToolbar), Qt::BottomToolBarArea);
    EXPECT_EQ(MainForm->toolBarArea(MainForm->ViewToolbar), Qt::BottomToolBarArea);
    EXPECT_TRUE(WaitUntil([] { return MainForm->PlayToolbar->y() > MainForm->ViewToolbar->y(); }))
        << "row 0 of the bottom dock lies nearest the window's edge";
    EXPECT_EQ(MainForm->toolBarArea(MainForm->EditToolbar), Qt::LeftToolBarArea);
    EXPECT_TRUE(MainForm->EditToolbar->isHidden());
    EXPECT_EQ(MainForm->toolBarArea(MainForm->FileToolbar), Qt::TopToolBarArea);
    EXPECT_GT(MainForm->FileToolbar->y(), MainForm->MenuBar->y());

    ASSERT_TRUE(CloseMainForm());
    // At close every bar is saved with Rev 1, including the menu bar and the File toolbar that had
    // revision 99, and the File toolbar is saved in Dock1, the top area, in row 1 below the menu
    // bar.
    const QList<std::tuple<QString, QString, QString, QString>> Expected = {
        {"MenuBar", "Dock1", "0", "1"}, {ToolbarKey(3), "Dock1", "1", "1"}, {ToolbarKey(2), "Dock2", "0", "0"},
        {ToolbarKey(1), "Dock3", "1", "1"}, {ToolbarKey(4), "Dock3", "0", "1"}};
    for (const auto& [Bar, Dock, Row, Visible] : Expected) {
        SCOPED_TRACE(Bar.toStdString());
        EXPECT_EQ(ToolbarValue(Bar, "Rev"), "1");
        EXPECT_EQ(ToolbarValue(Bar, "DockedTo"), Dock);
        EXPECT_EQ(ToolbarValue(Bar, "LastDock"), Dock);
        EXPECT_EQ(ToolbarValue(Bar, "DockRow"), Row);
        EXPECT_EQ(ToolbarValue(Bar, "Visible"), Visible);
    }
}

TEST_F(FileCommandsTest, WronglyTypedToolbarValueLeavesThatToolbarInItsDefaultPlaceAndStartUpGoesOn)
{
    SetToolbar(ToolbarKey(1), "Dock3", 0, 0, true);
    SetToolbar(ToolbarKey(4), "Dock3", 0, 1, true);
    {
        plat::TRegistry User(plat::HKEY_CURRENT_USER);
        ASSERT_TRUE(User.OpenKey(ConfigKey(OstrelEdition) + "\\" + ToolbarKey(4), false));
        // Rev is stored as binary data instead of text, so only the Play toolbar's entry is
        // skipped; the View toolbar is still restored to the bottom.
        User.WriteBinaryData("Rev", QByteArray("\x01", 1));
    }
    const QString File = MakeSound("tones.wav");
    // The command-line file is opened after the bad entry, which shows that the start continues
    // past it.
    StartProgram({File});
    WaitIdle();

    EXPECT_TRUE(FileLoaded) << "the file named on the command line is opened";
    EXPECT_EQ(MainForm->DocumentName, File);
    EXPECT_EQ(MainForm->toolBarArea(MainForm->ViewToolbar), Qt::BottomToolBarArea);
    EXPECT_EQ(MainForm->toolBarArea(MainForm->PlayToolbar), Qt::TopToolBarArea);
}
