// Preferences: OK against Cancel, the values kept as settings at close, the device lists, the peak
// cache rebuilt after a block-size change, undo switched off and on, the temporary folder, the colour
// preview and the browse buttons, and what the cut edition leaves out. The user's part is played
// through the dialog runner; nested dialogs (colour, file, folder) come through the same runner.

#include "tests/shell/ShellFixture.h"

#include "engine/PeakCache.h"
#include "engine/ui/ProgressWindow.h"
#include "platform/files/Files.h"
#include "platform/ui/QtColors.h"
#include "shell/ApplicationHelp.h"
#include "shell/HostDialogRunner.h"
#include "shell/PreferencesDialog.h"
#include "shell/WaveBox.h"
#include "shell/WaveDeviceList.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <vector>

namespace {

// Answers the dialogs the command runs: Preferences itself and the colour and file dialogs it opens.
// A dialog without a part fails the test and is cancelled.
class DialogScript {
public:
    // Installs Run as the dialog runner and keeps the one it replaces; the destructor puts that
    // one back, so scripts nest and unwind in reverse order.
    DialogScript()
        : FPrevious(SetHostDialogRunner([this](QDialog& Host) { return Run(Host); }))
    {
    }
    ~DialogScript() { SetHostDialogRunner(std::move(FPrevious)); }
    // Copying is deleted because the installed lambda captures this; a copy would leave the runner
    // calling the original object.
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Each handler's return value is the runner's answer for that dialog: the tests return true to
    // accept and false to cancel.
    std::function<bool(TPreferencesDialog&)> Preferences;
    std::function<bool(QColorDialog&)> Colour;
    std::function<bool(QFileDialog&)> File;
    QStringList Titles;  // every dialog run, in order

private:
    // The title is recorded before dispatch. A dialog of a handled type whose handler is unset
    // falls through to the failure.
    bool Run(QDialog& Host)
    {
        Titles << Host.windowTitle();
        if (auto* Form = qobject_cast<TPreferencesDialog*>(&Host); Form && Preferences)
            return Preferences(*Form);
        if (auto* Dialog = qobject_cast<QColorDialog*>(&Host); Dialog && Colour)
            return Colour(*Dialog);
        if (auto* Dialog = qobject_cast<QFileDialog*>(&Host); Dialog && File)
            return File(*Dialog);
        ADD_FAILURE() << "unexpected dialog " << Host.windowTitle().toStdString();
        return false;
    }

    THostDialogRunner FPrevious;
};

// Every value Preferences edits.
struct TPreferenceValues {
    // Slots 1 to DisplayColourCount are used; slot 0 is not edited by the dialog.
    std::array<plat::TColor, DisplayColourCount + 1> Colours{};
    QString ControlPanel, Editor, VST, Temp;
    qint32 CacheSize = 0, Seconds = 0, Buffers = 0, Output = 0, Input = 0, Tool = 0;
    bool ButtonText = false, OneBar = false, OpenDialog = false, Filter = false, Prompt = false, Undo = false,
         OldRight = false, ScanOnLoad = false;

    static TPreferenceValues Current()
    {
        const TMainForm& M = *MainForm;
        // Aggregate initialisation by position: the values must stay in the member declaration
        // order, or they land in the wrong fields without a compile error.
        return {DisplayColours,  ControlPanelPath, WaveEditorPath, M.VSTPath,     M.TempFolder,   M.WaveCacheSize,
                M.WaveSeconds,   M.WaveBuffers,    M.WaveDeviceID, M.WaveInputDeviceID, M.ToolDefault, ShowButtonText,
                M.SetOneBar,     M.ShowOpenDialog, FilterEnable,   PromptSave,    M.EnableUndo,   OldRightButton,
                M.ScanWaveOnLoad};
    }
    // Member-wise comparison; the tests use EXPECT_TRUE on it because the struct has no printer.
    friend bool operator==(const TPreferenceValues&, const TPreferenceValues&) = default;
};

// Red 0x12, green 0x34, blue 0x56.
constexpr QRgb ChosenWaveColour = 0x123456;  // what the colour dialog answers for "Waveform"

class PreferencesTest : public ShellTest {
public:
    // Starts with every switch the opposite of what ChangeEveryControl sets.
    void StartProgram(const TEdition& Edition = OstrelEdition)
    {
        // The starting values are chosen so that every change ChangeEveryControl makes is visible:
        // cache 128 becomes 512, Seconds 4 becomes 7, Buffers 6 becomes 3, devices -1 become 0,
        // and each switch is flipped.
        SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}, {"ScanWaveOnLoad", "true"},
                   {"ToolDefault", "0"}, {"WaveCacheSize", "128"}, {"OldRMB", "false"}, {"prompt", "true"},
                   {"ShowButtonText", "true"}, {"SetOneBar", "false"}, {"FilterEnable", "false"},
                   {"EnableUndo", "true"}, {"Seconds", "4"}, {"Buffers", "6"}, {"WaveID", "-1"},
                   {"WaveInputID", "-1"}},
                  Edition);
        StartAndShow(Edition);
    }

    QString NewTempFolder() const
    {
        // Always the same path, and mkpath accepts an existing folder, so callers may call this
        // again to get the expected value.
        const QString Folder = TestDir() + QStringLiteral("/scratch");
        QDir().mkpath(Folder);
        return Folder;
    }

    // The user changes every control of every page; the colour dialog gives "Waveform" a new colour.
    void ChangeEveryControl(TPreferencesDialog& Form, DialogScript& Script)
    {
        Form.combocachesize->setCurrentIndex(Form.combocachesize->findText("512"));
        Form.DefToolCombo->setCurrentIndex(1);
        // Each box is toggled, so its result depends on the values StartProgram wrote.
        for (QCheckBox* Box : {Form.SoundFontFilterBox, Form.UndoBox, Form.OldRightMenuBox, Form.PromptBox, Form.ButtonTextBox,
                               Form.OpenDialogBox, Form.OneBarBox, Form.ScanCheckBox})
            Box->setChecked(!Box->isChecked());
        Form.ControlPanelEdit->setText("/opt/card/panel");
        Form.EditorEdit->setText("/opt/editor/edit");
        Form.VSTPathEdit->setText("/opt/vst");
        // A new temporary folder raises TempFolderWarning, so any test that calls this must expect
        // that box.
        Form.PathEdit->setText(NewTempFolder());
        // List index N edits DisplayColours[N + 1]: index 2 edits slot 3, which the test expects
        // to change.
        Form.ColourNameBox->setCurrentIndex(2);
        // The handler must be set before the click, because the click runs the colour dialog
        // through the same runner.
        Script.Colour = [](QColorDialog& Dialog) {
            Dialog.setCurrentColor(QColor::fromRgb(ChosenWaveColour));
            return true;
        };
        Form.ChangeColourButtonClick();
        Form.BlockSecondsBar->setValue(7);
        Form.BlockCountBar->setValue(3);
        // Index 1 is device 0, since entry 0 of each list is the mapper, -1.
        Form.ComboWave->setCurrentIndex(1);
        Form.InputCombo->setCurrentIndex(1);
    }

    // A mono sound of Bytes bytes as the document, with its peak cache.
    static void LoadSound(qint32 Bytes)
    {
        // Bytes / 2 samples of 16 bits in a sawtooth from -1000 to 999.
        std::vector<qint16> Samples(size_t(Bytes / 2));
        for (size_t N = 0; N < Samples.size(); ++N)
            Samples[N] = qint16((N * 37) % 2000 - 1000);
        // The store is emptied and rewound so the write starts at byte 0 and nothing older is left
        // behind it.
        SampleStore->SetSize(0);
        SampleStore->Seek(0, plat::soFromBeginning);
        ASSERT_EQ(SampleStore->Write(Samples.data(), Bytes), Bytes);
        SampleDataLength = Bytes;
        ChannelCount = 1;
        BitsPerSample = 16;
        SampleRate = 44100;
        RebuildPeakCache(0, 100);
        FileLoaded = true;
    }

    static void WaitIdle()
    {
        // Waits for both the busy flag to clear and the worker thread to be gone, for at most 20
        // s.
        ASSERT_TRUE(WaitUntil([] { return !MainForm->IsBusy() && MainForm->CurrentThread == nullptr; }, 20000));
    }

    // -1 means no peak cache object at all, which is different from an empty cache.
    static qint32 CacheBytes() { return MainForm->PeakCache ? MainForm->PeakCache->GetSize() : -1; }
};

const QString TempFolderWarning =
    "You have changed the temporary directory path;\r\n\r\nOstrel will only recognise the new path on restart.";

// ---- OK against Cancel ----------------------------------------------------------------------------------

TEST_F(PreferencesTest, OkAppliesEveryPageAndTheCloseKeepsThemAsSettings)
{
    StartProgram();
    ScriptedMessages Boxes;
    Boxes.Expect(TempFolderWarning, plat::mtWarning, plat::mbOK, plat::mrOk);
    DialogScript Script;
    Script.Preferences = [&](TPreferencesDialog& Form) {
        ChangeEveryControl(Form, Script);
        Form.OKButtonClick();
        return Form.Accepted();
    };
    // Everything starts zeroed except the colours, which are copied from the current ones; only
    // slot 3 is changed after the dialog.
    TPreferenceValues Expected = {};
    Expected.Colours = DisplayColours;
    MainForm->Options1Click();
    // The colour dialog is opened from inside Preferences, so it comes second.
    EXPECT_EQ(Script.Titles, QStringList({"Preferences", "Select Color"}));

    Expected.Colours[3] = plat::FromQColor(QColor::fromRgb(ChosenWaveColour));
    Expected.ControlPanel = "/opt/card/panel";
    Expected.Editor = "/opt/editor/edit";
    Expected.VST = "/opt/vst";
    Expected.Temp = NewTempFolder();
    Expected.CacheSize = 512;
    Expected.Seconds = 7;
    Expected.Buffers = 3;
    Expected.Output = 0;
    Expected.Input = 0;
    Expected.Tool = 1;
    Expected.ButtonText = false;
    Expected.OneBar = true;
    Expected.OpenDialog = true;
    Expected.Filter = true;
    Expected.Prompt = false;
    Expected.Undo = false;
    Expected.OldRight = true;
    Expected.ScanOnLoad = false;
    EXPECT_TRUE(TPreferenceValues::Current() == Expected);
    // Tool 1 also selects the region tool on the toolbar.
    EXPECT_TRUE(MainForm->SelectRegionButton->isChecked());
    // The disabled-column bitmap is redrawn with colour slot 5.
    EXPECT_EQ(MainForm->DisabledColumnBitmap.pixel(0, 0), plat::ToQColor(DisplayColours[5]).rgb());

    // The settings are written only when the window closes, so they are checked after that.
    ASSERT_TRUE(CloseMainForm());
    // WaveColour is stored with red and blue swapped: 0x123456 becomes $00563412.
    const QList<QPair<QString, QString>> Settings = {
        {"WaveColour", "$00563412"}, {"BGColour", "$00804000"}, {"CPLoc", "/opt/card/panel"},
        {"EditLoc", "/opt/editor/edit"}, {"VSTPath", "/opt/vst"}, {"TempPath", NewTempFolder()},
        {"WaveCacheSize", "512"}, {"ToolDefault", "1"}, {"ShowButtonText", "false"}, {"SetOneBar", "true"},
        {"showopendialog", "true"}, {"Seconds", "7"}, {"Buffers", "3"}, {"WaveID", "0"}, {"WaveInputID", "0"},
        {"FilterEnable", "true"}, {"prompt", "false"}, {"EnableUndo", "false"}, {"OldRMB", "true"},
        {"ScanWaveOnLoad", "false"},
    };
    for (const auto& [Name, Text] : Settings)
        EXPECT_EQ(Value(Name), Text) << Name.toStdString();
}

TEST_F(PreferencesTest, CancelAppliesNothingAndGivesBackNoOptions)
{
    StartProgram();
    // Unchecked first, so a Cancel that still applied tool 1 would check it again.
    MainForm->SelectRegionButton->setChecked(false);
    const TPreferenceValues Before = TPreferenceValues::Current();
    DialogScript Script;
    Script.Preferences = [&](TPreferencesDialog& Form) {
        ChangeEveryControl(Form, Script);
        Form.CancelButtonClick();
        return Form.Accepted();
    };
    MainForm->Options1Click();
    EXPECT_TRUE(TPreferenceValues::Current() == Before);
    EXPECT_FALSE(MainForm->SelectRegionButton->isChecked());
}

// ---- device lists ---------------------------------------------------------------------------------------

TEST_F(PreferencesTest, DeviceListsStartWithTheMapperAndChooseTheDeviceInUse)
{
    StartProgram();
    // Device 0 should select index 1 of the output list, and -1 index 0 of the input list.
    MainForm->WaveDeviceID = 0;
    MainForm->WaveInputDeviceID = -1;
    TPreferencesDialog Form(MainForm);
    Form.FormShow();
    auto Items = [](QComboBox* List) {
        QStringList Texts;
        for (int N = 0; N < List->count(); ++N)
            Texts << List->itemText(N);
        return Texts;
    };
    EXPECT_EQ(Items(Form.ComboWave), QStringList({"Sound Mapper", "Null output"}));
    EXPECT_EQ(Form.ComboWave->currentIndex(), 1);
    EXPECT_EQ(Items(Form.InputCombo), QStringList({"Sound Mapper", "Null input"}));
    EXPECT_EQ(Form.InputCombo->currentIndex(), 0);

    // Entry 0 is the mapper, -1.
    Form.ComboWave->setCurrentIndex(0);
    // Output index 0 is the mapper, so OK stores -1; the input list is not touched and stays -1.
    Form.OKButtonClick();
    EXPECT_EQ(MainForm->WaveDeviceID, -1);
    EXPECT_EQ(MainForm->WaveInputDeviceID, -1);
}

TEST_F(PreferencesTest, ADeviceNumberTheListLacksStaysAsItIs)
{
    StartProgram();
    // 5 is not in the list, so nothing is selected, and OK must leave the number as it is.
    MainForm->WaveDeviceID = 5;
    TPreferencesDialog Form(MainForm);
    Form.FormShow();
    EXPECT_EQ(Form.ComboWave->currentIndex(), -1);
    Form.OKButtonClick();
    EXPECT_EQ(MainForm->WaveDeviceID, 5);
}

TEST(PreferencesDeviceList, NamesFromTheMapperOnOrNoDevicesFound)
{
    auto Name = [](int Device) { return QStringLiteral("device %1").arg(Device); };
    // With no devices the list holds only the message; with two, the list has count + 1 names,
    // from the mapper -1 upward.
    EXPECT_EQ(DeviceListItems(0, Name), QStringList({"No devices found"}));
    EXPECT_EQ(DeviceListItems(2, Name), QStringList({"device -1", "device 0", "device 1"}));
}

// ---- peak cache after a block-size change ---------------------------------------------------------------

struct TBlockSizeCase {
    const char* Name;
    bool Document;
    const char* Chosen;
    bool Rebuilt;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const TBlockSizeCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PreferencesBlockSize : public PreferencesTest, public ::testing::WithParamInterface<TBlockSizeCase> {};

TEST_P(PreferencesBlockSize, RebuildsThePeakCacheOnlyForAChangeWithADocument)
{
    const TBlockSizeCase& Case = GetParam();
    StartProgram();
    // 524288 bytes.
    constexpr qint32 SoundBytes = 4 * 131072;
    if (Case.Document)
        LoadSound(SoundBytes);
    const qint32 CacheBefore = CacheBytes();
    DialogScript Script;
    Script.Preferences = [&](TPreferencesDialog& Form) {
        Form.combocachesize->setCurrentIndex(Form.combocachesize->findText(Case.Chosen));
        Form.OKButtonClick();
        return true;
    };
    // 128 is the starting block size, so only "256" is a change.
    MainForm->Options1Click();
    EXPECT_EQ(MainForm->WaveCacheSize, QString(Case.Chosen).toInt());

    if (Case.Rebuilt) {
        // The rebuild starts when the dialog closes and runs in the background: right after
        // Options1Click the progress form is up and the window is disabled.
        ASSERT_NE(MainForm->ProgressForm, nullptr);
        EXPECT_EQ(MainForm->ProgressForm->Operation(), 0);  // "Creating peak file..."
        EXPECT_TRUE(MainForm->IsBusy());
        EXPECT_FALSE(MainForm->isEnabled());
        WaitIdle();
        // With 256-byte blocks, 524288 / 256 = 2048 blocks at four bytes each, or 8192 bytes.
        EXPECT_EQ(CacheBytes(), SoundBytes / 256 * 4);
    } else {
        EXPECT_FALSE(MainForm->IsBusy());
        EXPECT_EQ(CacheBytes(), CacheBefore);
    }
    // The progress form is gone and the window is enabled again whether or not a rebuild ran.
    EXPECT_EQ(MainForm->ProgressForm, nullptr);
    EXPECT_TRUE(MainForm->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferencesBlockSize,
                         ::testing::Values(TBlockSizeCase{"ChangedWithDocument", true, "256", true},
                                           TBlockSizeCase{"ChangedWithoutDocument", false, "256", false},
                                           TBlockSizeCase{"UnchangedWithDocument", true, "128", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- undo -----------------------------------------------------------------------------------------------

TEST_F(PreferencesTest, UncheckingUndoDropsTheSnapshotAtOnce)
{
    StartProgram();
    ASSERT_TRUE(MainForm->EnableUndo);
    const QByteArray Data(100, 'u');
    // A fake undo snapshot: 100 bytes and a range 8 to 100.
    UndoStore->Write(Data.constData(), Data.size());
    UndoKind = 1;
    UndoRangeStart = 8;
    UndoRangeEnd = 100;

    TPreferencesDialog Form(MainForm);
    Form.FormShow();
    EXPECT_TRUE(Form.UndoBox->isChecked());
    Form.UndoBox->setChecked(false);
    Form.OKButtonClick();
    EXPECT_FALSE(MainForm->EnableUndo);
    EXPECT_EQ(UndoKind, 0);
    // The range fields are unsigned, hence 0u.
    EXPECT_EQ(UndoRangeStart, 0u);
    EXPECT_EQ(UndoRangeEnd, 0u);
    EXPECT_EQ(UndoStore->GetSize(), 0);
}

TEST_F(PreferencesTest, UndoCannotBeSwitchedOnWithoutItsStore)
{
    StartProgram();
    // As after a start that could not make the undo store.
    FreeTempStore(UndoStore);
    delete UndoStore;
    UndoStore = nullptr;
    MainForm->EnableUndo = false;

    TPreferencesDialog Form(MainForm);
    Form.FormShow();
    // The box is disabled with no store, and even when it is checked from code, OK must leave undo
    // off.
    EXPECT_FALSE(Form.UndoBox->isEnabled());
    EXPECT_FALSE(Form.UndoBox->isChecked());
    Form.UndoBox->setChecked(true);
    Form.OKButtonClick();
    EXPECT_FALSE(MainForm->EnableUndo);
}

// ---- temporary folder -----------------------------------------------------------------------------------

TEST_F(PreferencesTest, ANewTemporaryFolderTakesTheNextScratchFiles)
{
    StartProgram();
    const QString OldFolder = MainForm->TempFolder;
    ScriptedMessages Boxes;
    Boxes.Expect(TempFolderWarning, plat::mtWarning, plat::mbOK, plat::mrOk);
    TPreferencesDialog Form(MainForm);
    Form.FormShow();
    Form.PathEdit->setText(NewTempFolder());
    Form.OKButtonClick();
    ASSERT_TRUE(Form.Accepted());
    EXPECT_EQ(MainForm->TempFolder, NewTempFolder());
    // The stores made at start stay where they are; the check of the new folder left nothing there.
    EXPECT_EQ(StoreFiles(OldFolder).size(), 2);
    EXPECT_TRUE(QDir(NewTempFolder()).entryList(QDir::Files).isEmpty());

    // Only a store made after OK goes to the new folder.
    MainForm->MakeScratchStore();
    EXPECT_EQ(QFileInfo(TempFileName).absolutePath(), NewTempFolder());
    MainForm->FreeScratchStore();
}

struct TUnusableFolderCase {
    const char* Name;
    const char* Path;  // under the test's folder
    bool MakeFile;
};

void PrintTo(const TUnusableFolderCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PreferencesUnusableFolder : public PreferencesTest,
                                  public ::testing::WithParamInterface<TUnusableFolderCase> {};

TEST_P(PreferencesUnusableFolder, IsRefusedBeforeAnythingIsApplied)
{
    const TUnusableFolderCase& Case = GetParam();
    StartProgram();
    // The Empty case gives an empty path, which must be refused like the others.
    const QString Path = *Case.Path ? TestDir() + QLatin1Char('/') + QString::fromLatin1(Case.Path) : QString();
    if (Case.MakeFile) {
        ASSERT_TRUE(WriteFileBytes(Path, "not a folder"));
    }
    const TPreferenceValues Before = TPreferenceValues::Current();

    ScriptedMessages Boxes;
    Boxes.ExpectContaining("Cannot create files in the temporary folder", plat::mrOk);
    TPreferencesDialog Form(MainForm);
    Form.FormShow();
    // A change on another page, so that a partial apply before the refusal would show in Current.
    Form.SoundFontFilterBox->setChecked(!FilterEnable);
    Form.PathEdit->setText(Path);
    Form.OKButtonClick();
    EXPECT_FALSE(Form.Accepted());
    // The refusal switches the dialog to the page that holds the folder.
    EXPECT_EQ(Form.Pages->currentWidget(), Form.LocationsPage);
    EXPECT_TRUE(TPreferenceValues::Current() == Before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferencesUnusableFolder,
                         ::testing::Values(TUnusableFolderCase{"Missing", "missing/folder", false},
                                           TUnusableFolderCase{"AFile", "plain.txt", true},
                                           TUnusableFolderCase{"Empty", "", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- colours --------------------------------------------------------------------------------------------

TEST_F(PreferencesTest, PreviewDrawsTheWorkingColoursAndChangeRedrawsIt)
{
    StartProgram();
    // Slot 0 is not used by the preview; the values are in the platform's colour format.
    const std::array<quint32, DisplayColourCount + 1> Colours = {
        0, 0x400000, 0x202020, 0x00C0FF, 0x0000FF, 0x808080, 0x804000, 0xC08000, 0xA04000, 0x0080FF, 0x00FF00, 0xFFC0C0};
    for (int N = 1; N <= DisplayColourCount; ++N)
        DisplayColours[N] = plat::MakeColor(Colours[N]);
    const auto Stored = DisplayColours;

    TPreferencesDialog Form(MainForm);
    Form.FormShow();
    const QImage& Preview = Form.PreviewImage;
    // The preview is drawn to the box's size, so pixel positions depend on the box.
    ASSERT_EQ(Preview.size(), Form.PreviewBox->size());
    const int Middle = Preview.height() / 2;
    auto Colour = [](int Slot) { return plat::ToQColor(DisplayColours[Slot]).rgb(); };
    struct TPixel {
        int X, Y, Slot;
    };
    // Column 8 lies near the top of the sine, so its line runs from the middle well down.
    const TPixel Pixels[] = {{0, 0, 1}, {39, 1, 4}, {417, Preview.height() - 1, 4}, {100, Middle, 2},
                             {8, Middle + Preview.height() / 4, 3}, {8, 2, 1}};
    for (const TPixel& P : Pixels)
        EXPECT_EQ(Preview.pixel(P.X, P.Y), Colour(P.Slot)) << P.X << "," << P.Y;

    DialogScript Script;
    Script.Colour = [](QColorDialog& Dialog) {
        Dialog.setCurrentColor(QColor::fromRgb(ChosenWaveColour));
        return true;
    };
    Form.ColourNameBox->setCurrentIndex(2);
    Form.ChangeColourButtonClick();
    // Changing a colour redraws the preview from the working colours at once, before OK.
    EXPECT_EQ(Form.PreviewImage.pixel(8, Middle + Preview.height() / 4), QColor::fromRgb(ChosenWaveColour).rgb());
    EXPECT_EQ(Form.ColourPanel->palette().color(QPalette::Window).rgb(), QColor::fromRgb(ChosenWaveColour).rgb());
    Form.ColourNameBox->setCurrentIndex(0);
    // Choosing name index 0 shows slot 1's colour in the panel.
    EXPECT_EQ(Form.ColourPanel->palette().color(QPalette::Window).rgb(), Colour(1));

    // The colour dialog cancelled changes nothing; DisplayColours change only with OK.
    Script.Colour = [](QColorDialog& Dialog) {
        Dialog.setCurrentColor(Qt::white);
        return false;
    };
    Form.ChangeColourButtonClick();
    // Name index 0 is selected now, so a cancelled dialog must leave slot 1 unchanged.
    EXPECT_EQ(Form.WorkingColours[1], Stored[1]);
    // Even the accepted waveform change stays in WorkingColours until OK.
    EXPECT_TRUE(DisplayColours == Stored);
}

// ---- browse buttons -------------------------------------------------------------------------------------

struct TBrowseCase {
    const char* Name;
    // Pointers to the member function and the member edit let one test body drive all four
    // buttons.
    void (TPreferencesDialog::*Click)();
    QLineEdit* TPreferencesDialog::*Edit;
    const char* Title;
    bool Folder;
};

void PrintTo(const TBrowseCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PreferencesBrowse : public PreferencesTest, public ::testing::WithParamInterface<TBrowseCase> {};

TEST_P(PreferencesBrowse, PutsTheChoiceIntoItsEditAndCancelKeepsIt)
{
    const TBrowseCase& Case = GetParam();
    StartProgram();
    // File cases need a file that exists, so an owner-executable script is written for them.
    const QString Chosen = Case.Folder ? NewTempFolder() : TestDir() + "/panel";
    if (!Case.Folder) {
        ASSERT_TRUE(WriteFileBytes(Chosen, "#!/bin/sh\n"));
        QFile(Chosen).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    TPreferencesDialog Form(MainForm);
    Form.FormShow();
    QLineEdit* Edit = Form.*(Case.Edit);
    Edit->setText("before");

    DialogScript Script;
    // The first click is cancelled and must keep "before"; the second accepts the choice.
    bool Answer = false;
    Script.File = [&](QFileDialog& Dialog) {
        EXPECT_EQ(Dialog.fileMode(), Case.Folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
        Dialog.setDirectory(QFileInfo(Chosen).absolutePath());
        Dialog.selectFile(Chosen);
        return Answer;
    };
    (Form.*(Case.Click))();
    EXPECT_EQ(Edit->text(), "before");
    Answer = true;
    (Form.*(Case.Click))();
    EXPECT_EQ(Edit->text(), Chosen);
    EXPECT_EQ(Script.Titles, QStringList({Case.Title, Case.Title}));
    if (Case.Edit == &TPreferencesDialog::PathEdit) {
        // Choosing a temporary folder also rewrites the label with its free space, for example
        // "Temporary File Path (1234.5MB Free):".
        const QString Label = Form.TempPathCapLabel->text();
        EXPECT_TRUE(QRegularExpression(R"(^Temporary File Path \(\d+\.\dMB Free\):$)").match(Label).hasMatch())
            << Label.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PreferencesBrowse,
    ::testing::Values(TBrowseCase{"ControlPanel", &TPreferencesDialog::ControlPanelBrowseButtonClick, &TPreferencesDialog::ControlPanelEdit, "Browse for file", false},
                      TBrowseCase{"Editor", &TPreferencesDialog::EditorBrowseButtonClick, &TPreferencesDialog::EditorEdit, "Browse for file", false},
                      TBrowseCase{"VST", &TPreferencesDialog::VSTPathBrowseButtonClick, &TPreferencesDialog::VSTPathEdit, "Select VST path:", true},
                      TBrowseCase{"Temporary", &TPreferencesDialog::CoolBtn2Click, &TPreferencesDialog::PathEdit, "Select temporary path:", true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- help ---------------------------------------------------------------------------------------------

TEST_F(PreferencesTest, HelpAsksForContext2)
{
    StartProgram();
    QList<QPair<quint16, qintptr>> Asked;
    // The handler records each request and clears CallHelp, so no help viewer opens.
    const THelpEvent Previous = SetApplicationHelpHandler([&Asked](quint16 Command, qintptr Data, bool& CallHelp) {
        Asked.append({Command, Data});
        CallHelp = false;
        return true;
    });
    TPreferencesDialog Form(MainForm);
    Form.HelpButtonClick();
    SetApplicationHelpHandler(Previous);
    // The button asks for context 2, the same context the folder edit carries.
    EXPECT_EQ(Asked, (QList<QPair<quint16, qintptr>>{{HELP_CONTEXT, 2}}));
    EXPECT_EQ(HelpContextOf(Form.PathEdit), 2);
}

// ---- editions -------------------------------------------------------------------------------------------

class PreferencesEdition : public PreferencesTest, public ::testing::WithParamInterface<const TEdition*> {};

TEST_P(PreferencesEdition, CutEditionHidesItsControlsAndLeavesTheVSTPath)
{
    const TEdition& Edition = *GetParam();
    // The edition is told apart by address.
    const bool Full = &Edition == &OstrelEdition;
    StartProgram(Edition);
    TPreferencesDialog Form(MainForm);
    Form.FormShow();
    // The full edition lists 11 colour names and the cut one 9.
    EXPECT_EQ(Form.ColourNameBox->count(), Full ? 11 : 9);
    for (QWidget* Control : {static_cast<QWidget*>(Form.VSTPathEdit), static_cast<QWidget*>(Form.DefToolCombo),
                             static_cast<QWidget*>(Form.InputCombo)})
        EXPECT_EQ(Control->isHidden(), !Full) << Control->metaObject()->className();
    Form.VSTPathEdit->setText("/opt/vst");
    Form.OKButtonClick();
    // In the cut edition the hidden edit's text is not applied, so VSTPath stays empty.
    EXPECT_EQ(MainForm->VSTPath, Full ? "/opt/vst" : "");
}

INSTANTIATE_TEST_SUITE_P(Editions, PreferencesEdition, ::testing::Values(&OstrelEdition, &CorvaneEdition));

}  // namespace
