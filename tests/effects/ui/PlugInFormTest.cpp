// The plug-in dialog with a VST effect: parameter rows with the effect's own names, values and units
// (a real plug-in and the test effect), texts the effect writes too long, presets stored as records
// of the parameter count and the values and recalled only when they fit the effect, deleting, and
// Process or Cancel pressed during a preview taking effect when the preview has ended.

#include "effects/DirectXLibrary.h"
#include "effects/PlugInRun.h"
#include "effects/VSTLibrary.h"
#include "effects/VSTPresetRecord.h"
#include "effects/ui/PlugInForm.h"
#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/HeadlessDocumentWindow.h"
#include "platform/registry/Registry.h"
#include "platform/ui/ModalDialogRunner.h"
#include "platform/ui/NamePrompt.h"

#include "tests/support/ClippedTexts.h"
#include "tests/support/LadspaPlugIns.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TallFont.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const QString TestEffect = QStringLiteral(TEST_VST_FOLDER "/testvst_main.so");
const QString ZynEcho = QStringLiteral("/usr/lib/vst/ZynEcho.so");

class PlugInFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        qputenv("QUORVEL_WAVEDEV", "null");
        SampleRate = 44100;
        BitsPerSample = 16;
        ChannelCount = 2;
        // The library path comes from a build-time macro and must be set before anything loads the
        // library; TearDown clears it again so later tests start without it.
        TVSTLib::SetLibraryPath(QStringLiteral(QUILLET_LIBRARY));
        // Every form in these tests reaches the plug-in through PlugInRun, so it points at the
        // fixture's library for the whole test. TearDown nulls it before the fixture, and the
        // library with it, are destroyed.
        PlugInRun.VSTLibrary = &Library;
        // The preview test checks that this value is still 1 after Process has been pressed during
        // a preview.
        PlugInRun.PlugInRangeMode = 1;
    }

    void TearDown() override
    {
        // The form goes first, while the plug-in it shows is still loaded. The plug-in is then
        // removed and the library unloaded only if the test has not already done so, as the loop
        // tests and the sanitizer branch do.
        Form.reset();
        if (Library.Loaded()) {
            Library.RemovePlugin();
            Library.Unload();
        }
        ReleaseHeldEditorPanel();
        PlugInRun.VSTLibrary = nullptr;
        TVSTLib::SetLibraryPath(QString());
        SetModalDialogRunner(nullptr);
        qunsetenv("TEST_VST");
        // Only the preview test creates the sample store, with new. Deleting it and setting it to
        // null here covers every test, and deleting a null pointer does nothing.
        delete SampleStore;
        SampleStore = nullptr;
        ResetDocumentState();
    }

    // The dialog as the VST command makes it, shown.
    void Open(const QString& Path, const QByteArray& Config = QByteArray())
    {
        // The test effect's configuration reaches it through TEST_VST, so this is set before the
        // effect is opened. An empty Config sets the variable to an empty value.
        qputenv("TEST_VST", Config);
        Form = std::make_unique<TPlugInForm>(nullptr);
        // Mode 1 is the VST path; the DirectX tests use 0. Mode and PlugInPath are set before
        // CreateParamPanel, and the panel exists before OpenVSTEffect gets the editor parent
        // window and rectangle. The form is shown last.
        Form->Mode = 1;
        Form->PlugInPath = Path;
        Form->CreateParamPanel();
        OpenVSTEffect(Library, Path, Form->EditorParentWindow(), Form->EditorRect);
        Form->show();
    }

    // Reading and writing differ only in the selector given to GetSetInfo. The values are on the 0
    // to 255 scale the sliders use: SetParam(0, 256) reads back as 255.
    int Param(int Index) { return Library.GetSetInfo(128, Index, 0, 0, nullptr); }
    void SetParam(int Index, int Value) { Library.GetSetInfo(64, Index, Value, 0, nullptr); }

    // Store with Name typed into the name prompt.
    void Store(const QString& Name)
    {
        // SaveAsClick runs its name prompt through the modal dialog runner. This runner fills in
        // Name and accepts, so no user is needed. It stays installed until the next Store or until
        // TearDown clears it.
        SetModalDialogRunner([Name](QDialog& Dialog) {
            auto* Prompt = qobject_cast<TPreNameF*>(&Dialog);
            EXPECT_TRUE(Prompt);
            Prompt->NameEdit->setText(Name);
            return int(QDialog::Accepted);
        });
        Form->SaveAsClick();
    }

    void Choose(int Index)
    {
        // The handler is called explicitly after the index is set, so choosing the entry that is
        // already current still applies its preset.
        Form->presetbox->setCurrentIndex(Index);
        Form->presetboxChange();
    }

    static QByteArray StoredRecord(const QString& Name)
    {
        plat::TRegistry Key(plat::HKEY_CURRENT_USER);
        // Opening with false does not create the key; a missing key or value gives an empty array,
        // which the size checks then reject.
        return Key.OpenKey(VSTPresetKey(TestEffect), false) ? Key.ReadBinaryData(Name) : QByteArray();
    }

    static QStringList Entries(const QComboBox& Box)
    {
        QStringList Texts;
        for (int I = 0; I < Box.count(); ++I)
            Texts << Box.itemText(I);
        return Texts;
    }

    TVSTLib Library;
    std::unique_ptr<TPlugInForm> Form;
};

TEST_F(PlugInFormTest, ZynEchoShowsItsOwnParameterRows)
{
    if (!QFileInfo::exists(ZynEcho))
        GTEST_FAIL() << ZynEcho.toStdString() << " is missing: scripts/setup installs the Debian package zynaddsubfx-vst";
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();  // what the plug-in keeps is its own
#endif
    // ZynEcho has no editor, so the form builds one parameter row per parameter. Each row is 37
    // pixels tall and placed directly under the previous one.
    Open(ZynEcho);
    ASSERT_FALSE(Form->HasEditor);
    ASSERT_EQ(Form->ParamCount, 5);
    TVSTParamPanel& Panel = *Form->ParamPanel;
    ASSERT_EQ(Panel.RowCount, 5);
    QStringList Names;
    for (int I = 0; I < 5; ++I) {
        TVSTSubParamPanel* Row = Panel.Row(I);
        ASSERT_TRUE(Row);
        Names << Row->ParamLabel->text();
        EXPECT_EQ(Row->y(), I * 37);
        // Before any change, each slider shows the value the effect reports.
        EXPECT_EQ(Row->Slider->value(), Param(I));
        bool Number = false;
        // The level label holds the effect's own value text; for this effect it is a whole number,
        // and the unit text is empty.
        Row->LevelLabel->text().toInt(&Number);
        EXPECT_TRUE(Number) << Row->LevelLabel->text().toStdString();
        EXPECT_EQ(Row->UnitLabel->text(), "");
    }
    EXPECT_EQ(Names, QStringList({"Delay", "L/R Delay", "L/R Cross", "Feedback", "High Damp"}));
    EXPECT_EQ(Panel.height(), 5 * 37);
    // The tab is the 308 by 185 panel with 5 pixels of margin on each side and 25 above: 318 by
    // 215.
    EXPECT_EQ(Form->PlugTab->size(), QSize(5 + 308 + 5, 25 + 185 + 5));
    // Right of the tab area the process group, as wide as its widest control needs, and its margins.
    EXPECT_EQ(Form->size(), QSize(318 + Form->ProcessGroup->width() + 23, 215 + 86));

    // Moving a slider sets the parameter and shows the effect's new value text.
    TVSTSubParamPanel& Feedback = *Panel.Row(3);
    // The text is kept so the test can show that the label is refreshed from the effect after the
    // slider moves, rather than only the slider changing.
    const QString Before = Feedback.LevelLabel->text();
    // 255 is the top of the slider's range.
    Feedback.Slider->setValue(255);
    EXPECT_GE(Param(3), 255);  // the effect may round to its own steps
    EXPECT_NE(Feedback.LevelLabel->text(), Before);
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizer, everything the plug-in allocated is released before leak detection is
    // switched back on. Because the library is unloaded here, TearDown's Loaded() check skips that
    // work.
    Form.reset();
    Library.RemovePlugin();
    Library.Unload();
    __lsan_enable();
#endif
}

TEST_F(PlugInFormTest, ParameterTextsAreCutToThirtyTwoCharacters)
{
    // text=40 makes the effect write 40 characters for the name, the value and the unit. The row
    // for the last of the 12 parameters shows each cut to 32.
    Open(TestEffect, "params=12;text=40");
    ASSERT_EQ(Form->ParamPanel->RowCount, 12);
    TVSTSubParamPanel& Row = *Form->ParamPanel->Row(11);
    for (const QLabel* Label : {Row.ParamLabel, Row.LevelLabel, Row.UnitLabel})
        EXPECT_EQ(Label->text().size(), 32);
    // The panel stays 325 wide even with maximal texts, and the height is 12 rows of 37, which is
    // 444.
    EXPECT_EQ(Form->ParamPanel->width(), 325);
    EXPECT_EQ(Form->ParamPanel->height(), 12 * 37);
}

// Many machines answer "Arial" with a font whose lines are taller than the design's: each row makes
// room for its name, and for the value above its unit, in whatever font it gets.
TEST_F(PlugInFormTest, TheParameterRowsMakeRoomForATallFont)
{
    // Half again as tall as DejaVu Sans: at the small size the rows' font has on this screen, a font a
    // quarter taller still fits the design's 12 pixels.
    const TTallFont Tall({QStringLiteral("Arial")}, 1.5);
    // Without the tall font the test would pass in the normal font and prove nothing, so it stops
    // here.
    ASSERT_TRUE(Tall.Installed());
    // Names, values and units as long as the plug-in interface allows.
    Open(TestEffect, "params=6;text=8");
    // Each clipped text found in the shown dialog is reported as its own failure.
    for (const QString& Line : ClippedTexts(*Form))
        ADD_FAILURE() << Line.toStdString();
    TVSTParamPanel& Panel = *Form->ParamPanel;
    // The row height is measured from the first row instead of assuming 37, because the tall font
    // may make rows grow.
    const int RowHeight = Panel.Row(0)->height();
    EXPECT_EQ(Panel.Row(1)->y(), RowHeight) << "the rows follow each other";
    EXPECT_EQ(Panel.height(), 6 * RowHeight) << "the panel shows every row whole";
    // The dialog is destroyed while the tall font object still exists; the font object itself goes
    // at the end of the scope.
    Form.reset();
}

TEST_F(PlugInFormTest, HugeParameterCountsScrollInADialogThatFitsTheScreen)
{
    // 2^31 - 1 declared parameters, cut to the 16-bit count; 40 fill more than the screen.
    for (const QByteArray& Params : {QByteArray("2147483647"), QByteArray("40")}) {
        // The first value overflows a signed 16-bit count and is cut to 65535 rows. The second
        // gives 40 rows of 37 pixels, 1480 in all, which is taller than the screen.
        SCOPED_TRACE(Params.toStdString());
        Open(TestEffect, "params=" + Params);
        TVSTParamPanel& Panel = *Form->ParamPanel;
        // The count is chosen by string length: "2147483647" has 10 characters, so it expects
        // 65535; "40" has 2, so it expects 40.
        const int Count = Params.size() > 2 ? 65535 : 40;
        ASSERT_EQ(Panel.RowCount, Count);
        const QRect Room = Form->screen()->availableGeometry();
        // The whole frame, title bar included, must lie inside the screen's available area.
        EXPECT_TRUE(Room.contains(Form->frameGeometry())) << "dialog " << Form->width() << "x" << Form->height();
        EXPECT_LT(Panel.height(), Count * 37);
        // Each row has one slider.
        const int RowsMade = int(Panel.findChildren<QSlider*>().size());
        EXPECT_LE(RowsMade, Panel.height() / 37 + 1) << "rows only for what is in view";

        // The last parameter is reached by scrolling and answers its slider.
        Panel.ScrollToRow(Count - 1);
        TVSTSubParamPanel* Last = Panel.Row(Count - 1);
        ASSERT_TRUE(Last);
        // Slider values are capped at 255, so the slider shows the smaller of the effect's value
        // and 255.
        EXPECT_EQ(Last->Slider->value(), std::min(Param(Count - 1), 255));
        Last->Slider->setValue(64);
        EXPECT_EQ(Param(Count - 1), 64);
        EXPECT_FALSE(Panel.Row(0)) << "scrolled out of view";
        // Scrolling keeps the number of live rows the same instead of adding rows.
        EXPECT_EQ(int(Panel.findChildren<QSlider*>().size()), RowsMade);

        // Escape closes the dialog.
        QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(Form.get(), &Escape);
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Form->result(), QDialog::Rejected);
        // Each pass ends the dialog and unloads the effect, so the next Open starts fresh and
        // TearDown finds nothing loaded.
        Form.reset();
        Library.RemovePlugin();
        Library.Unload();
    }
}

TEST_F(PlugInFormTest, APresetIsTheCountAndTheValuesAndComesBackAsStored)
{
    // 254 is the largest parameter count a preset can hold, according to the warning tested below.
    for (int Count : {3, 254}) {
        SCOPED_TRACE(Count);
        Open(TestEffect, "params=" + QByteArray::number(Count));
        SetParam(0, 256);  // 1.0 is stored as 255
        SetParam(1, 7);
        Store(QStringLiteral("First"));
        const QByteArray Record = StoredRecord(QStringLiteral("First"));
        // A record is one count byte followed by one byte per parameter: 4 bytes for 3 parameters,
        // 255 bytes for 254.
        ASSERT_EQ(Record.size(), Count + 1);
        EXPECT_EQ(quint8(Record[0]), Count);
        EXPECT_EQ(quint8(Record[1]), 255);
        EXPECT_EQ(quint8(Record[2]), 7);
        // Parameter 2 was never set, so its stored byte is the effect's starting value.
        EXPECT_EQ(quint8(Record[3]), 128);  // parameter 2 starts at 0.5
        EXPECT_EQ(Entries(*Form->presetbox), QStringList({"No profile selected", "First"}));
        EXPECT_EQ(Form->presetbox->currentIndex(), 1);
        EXPECT_TRUE(Form->Remove->isEnabled());

        // Every parameter in the record is cleared first, so the checks below can only pass if
        // choosing the preset wrote the values back, slider included.
        SetParam(0, 0);
        SetParam(1, 0);
        SetParam(2, 0);
        Choose(1);
        EXPECT_EQ(Param(0), 255);
        EXPECT_EQ(Param(1), 7);
        EXPECT_EQ(Param(2), 128);
        EXPECT_EQ(Form->ParamPanel->Row(1)->Slider->value(), 7);

        // Storing under an existing name replaces it and selects it; a new name is the new last entry.
        Store(QStringLiteral("Second"));
        EXPECT_EQ(Form->presetbox->currentIndex(), 2);
        // The 9 is overwritten when First is chosen again, so the replacing store writes 7 back
        // into byte 2, as checked below.
        SetParam(1, 9);
        Choose(1);
        Store(QStringLiteral("First"));
        EXPECT_EQ(Entries(*Form->presetbox), QStringList({"No profile selected", "First", "Second"}));
        EXPECT_EQ(Form->presetbox->currentIndex(), 1);
        EXPECT_EQ(quint8(StoredRecord(QStringLiteral("First"))[2]), 7);

        // Delete removes the chosen preset and applies the entry before it; the placeholder stays.
        Choose(2);
        // Second is removed from the list and from storage. Removing with the placeholder chosen
        // changes nothing, so the count stays at 2.
        Form->RemoveClick();
        EXPECT_EQ(Entries(*Form->presetbox), QStringList({"No profile selected", "First"}));
        Choose(0);
        Form->RemoveClick();
        EXPECT_EQ(Form->presetbox->count(), 2);

        Form.reset();
        Library.RemovePlugin();
        Library.Unload();
        // First is still stored, so it is deleted here to leave no preset for the next pass or
        // test.
        plat::TRegistry Key(plat::HKEY_CURRENT_USER);
        ASSERT_TRUE(Key.OpenKey(VSTPresetKey(TestEffect), false));
        Key.DeleteValue(QStringLiteral("First"));
    }
}

TEST_F(PlugInFormTest, APresetThatDoesNotFitTheEffectIsRefusedWithTheWarning)
{
    struct {
        int Params;
        QByteArray Record;
    } const Cases[] = {
        {255, QByteArray(1, '\xFF') + QByteArray(255, '\x01')},  // a count that wrapped, one byte too long
        {256, QByteArray(1, '\x00') + QByteArray(256, '\x01')},
        {3, QByteArray("\x03\x01\x02", 3)},         // shorter than its count says
        {3, QByteArray("\x03\x01\x02\x03\x04", 5)},  // longer
        {3, QByteArray("\x02\x01\x02", 3)},         // another effect's count
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Params);
        Open(TestEffect, "params=" + QByteArray::number(Case.Params));
        {
            plat::TRegistry Key(plat::HKEY_CURRENT_USER);
            ASSERT_TRUE(Key.OpenKey(VSTPresetKey(TestEffect), true));
            Key.WriteBinaryData(QStringLiteral("Stored"), Case.Record);
            // The list is reread after the record is written, so "Stored" appears at index 1. The
            // registry key is closed before the preset is chosen.
            Form->GetPlugPresets();
        }
        // Parameter 1 is given a value that no record supplies, so the check after the warning
        // shows that a refused preset changes no parameter.
        SetParam(1, 3);
        {
            // Choosing must show exactly this warning, answered with OK, before the scope ends.
            ScriptedMessages Boxes;
            Boxes.Expect(QStringLiteral("An error occured loading the preset."), plat::mtWarning, plat::mbOK,
                         plat::mrOk);
            Choose(1);
        }
        EXPECT_EQ(Param(1), 3);
        Form.reset();
        Library.RemovePlugin();
        Library.Unload();
        plat::TRegistry Key(plat::HKEY_CURRENT_USER);
        ASSERT_TRUE(Key.OpenKey(VSTPresetKey(TestEffect), false));
        Key.DeleteValue(QStringLiteral("Stored"));
    }
}

TEST_F(PlugInFormTest, StoringRefusesAnEffectWithMoreParametersThanAPresetHolds)
{
    // Both counts are over the 254 a preset holds; the second is far over.
    for (int Params : {255, 4097}) {
        SCOPED_TRACE(Params);
        Open(TestEffect, "params=" + QByteArray::number(Params));
        {
            ScriptedMessages Boxes;
            Boxes.Expect(QStringLiteral("This plugin has %1 parameters: a preset can hold at most 254, so none can be stored.").arg(Params),
                         plat::mtWarning, plat::mbOK, plat::mrOk);
            // Reaching the name prompt would be a failure, because the refusal comes before any
            // name is asked for.
            SetModalDialogRunner([](QDialog&) {
                ADD_FAILURE() << "no name is asked for";
                return int(QDialog::Rejected);
            });
            Form->SaveAsClick();
            Boxes.VerifyAllShown();
        }
        EXPECT_EQ(Entries(*Form->presetbox), QStringList({"No profile selected"}));
        plat::TRegistry Key(plat::HKEY_CURRENT_USER);
        // Either the key was never created, or it holds no values.
        EXPECT_TRUE(!Key.OpenKey(VSTPresetKey(TestEffect), false) || Key.GetValueNames().isEmpty()) << "nothing stored";
        // A refused store must leave no preset change marked as in progress.
        EXPECT_FALSE(PlugInRun.PresetChanging);
        Form.reset();
        Library.RemovePlugin();
        Library.Unload();
    }
}

TEST_F(PlugInFormTest, ProcessDuringAPreviewActsWhenThePreviewHasEnded)
{
    THeadlessDocumentWindow Window;
    // The store holds 32768 bytes. With 16-bit stereo samples, each frame is 4 bytes, so this is
    // 8192 frames.
    SampleStore = new TFileAndMemoryStream(true, 0, QString());
    const QByteArray Sound(4 * 8192, '\x10');
    SampleStore->WriteBuffer(Sound.constData(), Sound.size());
    SampleDataLength = Sound.size();
    LoopStart = 0;
    // A loop end of 2 bytes is half of one 4-byte frame.
    LoopEnd = 2;  // shorter than a frame: no preview
    Open(TestEffect);
    ASSERT_TRUE(Form->PreviewButton->isEnabled());
    Form->PreviewButtonClick();
    // Pressing Preview with nothing to play returns without starting a preview.
    EXPECT_FALSE(Form->Previewing());

    LoopEnd = quint32(Sound.size());
    Form->PreviewButtonClick();
    ASSERT_TRUE(Form->Previewing());
    EXPECT_EQ(Form->PreviewButton->text(), "Stop");
    // Process is pressed only once the preview is actually running, so the click lands during
    // playback.
    ASSERT_TRUE(WaitUntil([] { return PlugInRun.PreviewRunning.load(); }));
    Form->ProcessButtonClick();
    // During the preview, Process is recorded as a pending result of 1 instead of closing the
    // dialog at once. It takes effect once the preview has ended, as the checks below show.
    EXPECT_EQ(Form->PendingResult, 1);
    ASSERT_TRUE(WaitUntil([this] { return !Form->Previewing(); }));
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->PreviewButton->text(), "Preview");
    // The range mode set in SetUp is unchanged by the deferred Process.
    EXPECT_EQ(PlugInRun.PlugInRangeMode, 1);
}

}  // namespace

// ---- DirectX effects: the library's pages and presets through stand-in entry points ------------------

namespace {

QStringList LibraryCalls;

class DirectXPlugInFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        qputenv("QUORVEL_WAVEDEV", "null");
        // The library path is set before the library object is constructed.
        TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
        Library = std::make_unique<TDLib>(nullptr);
        Library->GetNumPages = [] { return int32_t(1); };
        Library->GetTabName = [](uint16_t) -> const MarnexChar* { return u"Settings"; };
        Library->GetSheetSizeX = [](uint16_t) { return int32_t(200); };
        Library->GetSheetSizeY = [](uint16_t) { return int32_t(100); };
        Library->SetOrig = [](int32_t X, int32_t Y) { return Record(QStringLiteral("SetOrig %1 %2").arg(X).arg(Y)); };
        Library->ShowPage = [](uint16_t Page) { return Record(QStringLiteral("ShowPage %1").arg(Page)); };
        Library->KillPage = [] { return Record(QStringLiteral("KillPage")); };
        Library->StopGraph = [] { return Record(QStringLiteral("StopGraph")); };
        Library->Repaint = [] { return int32_t(0); };
        Library->GetNumInternalPresets = [] { return int32_t(2); };
        Library->GetInternalPresetName = [](uint16_t Preset) -> const MarnexChar* {
            return Preset == 0 ? u"Internal 0" : u"Internal 1";
        };
        Library->SetInternalPreset = [](uint16_t Preset) { return Record(QStringLiteral("Internal %1").arg(Preset)); };
        // The preset key that the test writes is built from this same identifier.
        Library->GetCLSID = [] { return "{0C0FFEE0-0000-0000-0000-000000000001}"; };
        Library->LoadPersistData = [](const char* Name) { return Record(QStringLiteral("Load ") + Name); };
        PlugInRun.Library = Library.get();
        // The Cancel test checks that this value becomes 2 once the process box shows index 2.
        PlugInRun.PlugInRangeMode = 0;
        LibraryCalls.clear();
    }

    void TearDown() override
    {
        PlugInRun.Library = nullptr;
        TDLib::SetLibraryPath(QString());
    }

    static int32_t Record(const QString& Call)
    {
        LibraryCalls << Call;
        return 0;
    }

    std::unique_ptr<TDLib> Library;
};

TEST_F(DirectXPlugInFormTest, InternalPresetsComeFirstAndCannotBeDeletedAndPreviewNeedsItsOutput)
{
    // Preset B is a registry string that names this file. A and C are binary values.
    const QString PresetFile = TestDir() + QStringLiteral("/B.DXP");
    ASSERT_TRUE(WriteFileBytes(PresetFile, "preset"));
    {
        plat::TRegistry Key(plat::HKEY_CURRENT_USER);
        ASSERT_TRUE(Key.OpenKey(QStringLiteral("Software\\DirectShow\\Presets\\{0C0FFEE0-0000-0000-0000-000000000001}"),
                                true));
        Key.WriteBinaryData(QStringLiteral("A"), QByteArray("a"));
        Key.WriteString(QStringLiteral("B"), PresetFile);
        Key.WriteBinaryData(QStringLiteral("C"), QByteArray("c"));
    }
    TPlugInForm Form(nullptr);
    Form.Mode = 0;
    // Only preview depends on the output device, so preview is disabled while the pages and
    // presets still work.
    Form.OutputDeviceID = 99;  // no such device: no preview, the rest works
    Form.show();
    EXPECT_FALSE(Form.PreviewButton->isEnabled());
    EXPECT_EQ(Form.PlugTabs->count(), 1);
    // 222 by 160 is the 200 by 100 sheet plus 22 pixels in width and 60 in height. The sheet is
    // placed at 11, 27, as the logged SetOrig shows.
    EXPECT_EQ(Form.PlugTab->size(), QSize(222, 160));
    // A small page: the dialog is as tall as the process group's controls need.
    EXPECT_EQ(Form.size(), QSize(222 + Form.ProcessGroup->width() + 23, 175 + 82));
    EXPECT_EQ(Form.ProcessBox->currentIndex(), 0);
    const QStringList Listed
        = {"No profile selected", "Internal 0", "Internal 1", "A", "B", "C"};
    QStringList Texts;
    for (int I = 0; I < Form.presetbox->count(); ++I)
        Texts << Form.presetbox->itemText(I);
    // The list is the placeholder, then the library's internal presets in their own order, then
    // the registry values A, B and C.
    EXPECT_EQ(Texts, Listed);
    EXPECT_EQ(LibraryCalls, QStringList({"SetOrig 11 27", "ShowPage 0"}));

    LibraryCalls.clear();
    // Index 3 is A and loads its stored data. Index 2 is the internal preset Internal 1 and goes
    // through SetInternalPreset.
    Form.presetbox->setCurrentIndex(3);
    Form.presetboxChange();
    Form.presetbox->setCurrentIndex(2);
    Form.presetboxChange();
    Form.RemoveClick();  // an internal preset: nothing
    EXPECT_EQ(Form.presetbox->count(), 6);
    // B is made current without applying it. Removing it deletes the file its value names, then
    // applies the entry before it, A, which is loaded a second time.
    Form.presetbox->setCurrentIndex(4);
    Form.RemoveClick();
    EXPECT_FALSE(QFile::exists(PresetFile));
    EXPECT_EQ(Form.presetbox->count(), 5);
    EXPECT_EQ(Form.presetbox->currentText(), "A");
    EXPECT_EQ(LibraryCalls, QStringList({"Load A", "Internal 1", "Load A"}));

    LibraryCalls.clear();
    // Index 2 is the last of the three entries of the full edition. Cancel stops the graph and
    // then closes the page, and the range mode takes the process box index even though the dialog
    // is rejected.
    Form.ProcessBox->setCurrentIndex(2);
    Form.CancelButtonClick();
    EXPECT_EQ(Form.result(), QDialog::Rejected);
    EXPECT_EQ(LibraryCalls, QStringList({"StopGraph", "KillPage"}));
    EXPECT_EQ(PlugInRun.PlugInRangeMode, 2);
}

TEST(PlugInFormEditions, TheCutEditionOffersOnlyLoopAndAll)
{
    for (const bool Full : {true, false}) {
        // The second constructor argument chooses the edition; without Selection the box holds
        // only two entries.
        TPlugInForm Form(nullptr, Full);
        QStringList Texts;
        for (int I = 0; I < Form.ProcessBox->count(); ++I)
            Texts << Form.ProcessBox->itemText(I);
        EXPECT_EQ(Texts, Full ? QStringList({"Selection", "Loop", "All"}) : QStringList({"Loop", "All"}));
    }
}

}  // namespace

// ---- a real editor under X11 -----------------------------------------------------------------------

namespace {

TEST(PlugInFormEditor, DragonflyEditorOpensInTheDialogAndClosesAfterTheDialogIsGone)
{
    const QString Dragonfly = QStringLiteral("/usr/lib/lxvst/DragonflyHallReverb-vst.so");
    // A missing plug-in fails the test, because the setup script installs it. A missing X server
    // only skips it.
    if (!QFileInfo::exists(Dragonfly))
        GTEST_FAIL() << Dragonfly.toStdString() << " is missing: scripts/setup installs the Debian package dragonfly-reverb-vst";
    if (!TPrivateXServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    TPrivateXServer Server;
    ASSERT_TRUE(Server.Start());
    QProcess Program;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("DISPLAY"), Server.Display);
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Environment.insert(QStringLiteral("QUORVEL_WAVEDEV"), QStringLiteral("null"));
    Environment.insert(QStringLiteral("LP_NUM_THREADS"), QStringLiteral("1"));
    // What the plug-in keeps at exit is its own.
    Environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    Program.setProcessEnvironment(Environment);
    // The dialog runs in a child process on the private X display, with the library and the
    // plug-in as arguments. Its standard output must start with the editor line and end once the
    // editor has closed.
    Program.start(QStringLiteral(PLUGIN_DIALOG_EDITOR), {QStringLiteral(QUILLET_LIBRARY), Dragonfly});
    ASSERT_TRUE(Program.waitForFinished(60000));
    const QString Output = QString::fromLocal8Bit(Program.readAllStandardOutput());
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0) << Program.readAllStandardError().toStdString();
    EXPECT_TRUE(Output.startsWith(QStringLiteral("editor "))) << Output.toStdString();
    EXPECT_TRUE(Output.endsWith(QStringLiteral("closed\n"))) << Output.toStdString();
}

// The test effect's editor under X11 (the tool program), asking for more than any screen and for a
// rectangle that makes no sense: the dialog fits the screen, scrolls the editor and keeps its preset
// list.
TEST(PlugInFormEditor, AnEditorOfAnySizeIsScrolledInADialogThatFitsAndKeepsItsPresetList)
{
    if (!TPrivateXServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    TPrivateXServer Server;
    ASSERT_TRUE(Server.Start());
    struct {
        // Sizes are bottom minus top and right minus left.
        const char* Rect;  // top,left,bottom,right
        bool Scrolls;
    } const Cases[] = {
        {"0,0,3000,5000", true},
        {"0,500,-20,0", false},
        {"-32768,32767,-32768,-32768", false},
        {"0,-32768,32767,32767", true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Rect);
        QProcess Program;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(QStringLiteral("DISPLAY"), Server.Display);
        Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Environment.insert(QStringLiteral("QUORVEL_WAVEDEV"), QStringLiteral("null"));
        Environment.insert(QStringLiteral("TEST_VST"), QStringLiteral("flags=17;rect=") + QString::fromLatin1(Case.Rect));
        Environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        Program.setProcessEnvironment(Environment);
        Program.start(QStringLiteral(PLUGIN_DIALOG_EDITOR), {QStringLiteral(QUILLET_LIBRARY), TestEffect});
        ASSERT_TRUE(Program.waitForFinished(60000));
        const QString Output = QString::fromLocal8Bit(Program.readAllStandardOutput());
        ASSERT_EQ(Program.exitCode(), 0) << Output.toStdString() << Program.readAllStandardError().toStdString();
        // The child prints one line starting with "layout ". It is split on spaces into 8 fields,
        // and only the odd ones are read: dialog size, whole-frame flag, scroll values and preset
        // list.
        const QStringList Layout = Output.section(QStringLiteral("layout "), 1, 1).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
        ASSERT_EQ(Layout.size(), 8) << Output.toStdString();
        const QStringList Dialog = Layout[1].split(QLatin1Char('x'));
        const QStringList Scroll = Layout[5].split(QLatin1Char(','));
        EXPECT_EQ(Layout[3], QStringLiteral("1")) << "the whole frame on the screen";
        // The minimums are 428 by 268.
        EXPECT_GE(Dialog.value(0).toInt(), 308 + 120) << "no narrower than a dialog without an editor";
        EXPECT_GE(Dialog.value(1).toInt(), 182 + 86);
        EXPECT_GE(Layout[7].toInt(), 150) << "the preset list stays usable";
        // The editor counts as scrolled only when both scroll values are positive.
        EXPECT_EQ(Scroll.value(0).toInt() > 0 && Scroll.value(1).toInt() > 0, Case.Scrolls) << Layout[5].toStdString();
    }
}

TEST(PlugInFormPages, APageTallerThanTheScreenScrollsInADialogThatFits)
{
    qputenv("QUORVEL_WAVEDEV", "null");
    ASSERT_TRUE(UseLadspaPlugIns(TestDir() + QStringLiteral("/ladspa"), {QStringLiteral(LADSPA_HOSTILE_PLUGINS)}));
    TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
    {
        TDLib Library(nullptr);
        ASSERT_EQ(Library.InitPlugins(), 0);
        int Index = -1;
        for (int I = 0; I < Library.GetNumPlugs(); ++I)
            if (QString::fromUtf16(Library.GetNextPlugInName(quint16(I))) == QStringLiteral("Peer Sixty Controls"))
                Index = I;
        ASSERT_GE(Index, 0);
        PlugInRun.Library = &Library;
        PlugInRun.PlugInRangeMode = 0;
        {
            TPlugInForm Form(nullptr);
            Form.Mode = 0;
            Library.SetSampleParams(16, 44100, 1);
            // Only the low 16 bits of the result are checked for success; the page is built into
            // the form's page host.
            ASSERT_EQ(Library.SetupFilter(quint16(Index), Form.PageHost) & 0xFFFF, 0);
            Form.show();
            const QRect Room = Form.screen()->availableGeometry();
            EXPECT_GT(Library.GetSheetSizeY(0), Room.height()) << "the page asks for more than the screen has";
            EXPECT_TRUE(Room.contains(Form.frameGeometry())) << "dialog " << Form.width() << "x" << Form.height();
            EXPECT_GT(Form.PageScroller->verticalScrollBar()->maximum(), 0);
            // Both buttons must lie wholly inside the dialog, so the oversized page cannot push
            // them out of reach.
            for (QWidget* Button : {static_cast<QWidget*>(Form.ProcessButton), static_cast<QWidget*>(Form.CancelButton)})
                EXPECT_TRUE(Form.rect().contains(QRect(Button->mapTo(&Form, QPoint(0, 0)), Button->size())));
            Form.close();
            // The page is closed while the form still exists. The filter is closed after the form
            // is gone, and PlugInRun is cleared before the library object is destroyed.
            Library.KillPage();
        }
        Library.KillFilter();
        PlugInRun.Library = nullptr;
    }
    TDLib::SetLibraryPath(QString());
}

}  // namespace
