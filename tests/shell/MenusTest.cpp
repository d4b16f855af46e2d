// The drop-down menus: each menu's items in order with their enabling without and with a document
// and their busy guard, the cut edition's Edit menu, shortcuts of hidden items, the item mechanism
// itself, the channel test, the Units menu, the toolbar popup, the Reopen items and the Sampler
// dialogs.

#include "tests/shell/ShellFixture.h"
#include "tests/shell/WaveViewFixture.h"

#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/BatchTransferDialog.h"
#include "shell/LoopDivisionMenu.h"
#include "shell/FileMenu.h"
#include "shell/SamplerMenu.h"
#include "shell/HelpMenu.h"
#include "shell/EditMenu.h"
#include "shell/HostDialogRunner.h"
#include "shell/ProcessMenu.h"
#include "shell/ReopenMenu.h"
#include "shell/ViewMenu.h"
#include "shell/UnitsMenu.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

namespace {

// One item as the menus must offer it: enabled without a document (at start), enabled once a new
// document is ready, whether it acts while a long command runs, and whether a command is behind it.
// The items of the files the programs do not write (README) have none and stay disabled.
struct ItemRow {
    // Entry name, looked up with Popup->Item and compared in order with the names the popup lists.
    const char* Name;
    // Expected isEnabled() at start and again after EnableDocumentCommands(false); it is checked
    // only while the item is visible.
    bool NoDocument;
    // Expected isEnabled() after EnableDocumentCommands() with its default argument.
    bool WithDocument;
    // True when the entry lacks ciBusyGuard, so its command still runs after SetBusy(true); rows
    // of submenu entries are not checked against this.
    bool WhileBusy;
    // Compared with TEntry::Wired; most rows keep the default, and items with no command behind
    // them give false explicitly.
    bool Wired = true;
};

// One menu's expected content: a label for failure messages, a getter for the popup and its
// entries in listing order.
struct MenuRows {
    const char* Menu;
    // A plain function pointer, so the global popup is read only when the test calls it, after
    // Start() in SetUp has built the forms.
    TCoolWindowPopup* (*Popup)();
    QList<ItemRow> Items;
};

// The order of each Items list must match TCoolWindowPopup::Items() exactly, hidden entries
// included. ReverseItem and SilenceItem appear under both Edit and Process because each popup is
// searched by name on its own.
QList<MenuRows> ExpectedMenus()
{
    return {
        {"File",
         []() -> TCoolWindowPopup* { return CoolFilePopup; },
         {{"NewCoolItem", false, false, false, false},    {"FileOpenItem", true, true, false},
          {"ReOpen1", true, true, true},                  {"RevertItem", false, false, false},
          {"FileCloseItem", false, false, false},         {"OpenPoint", false, false, false},
          {"SavePoint", false, false, false},             {"Saveitem", false, false, false},
          {"SaveAsitem", false, true, false},             {"SaveSelectItem", false, false, false},
          {"SaveRegionItem", false, true, false},         {"SplitMenuItem", false, true, false},
          {"SaveMidMenuItem", false, false, false, false}, {"SaveSFItem", false, false, false, false},
          {"SaveTrackItem", false, false, false, false},  {"SaveSFM", false, false, false, false},
          {"Options1", true, true, false},                {"FileExitItem", true, true, true}}},
        {"Reopen",
         []() -> TCoolWindowPopup* { return CoolReopenPopup; },
         {{"SubOpenItem1", true, true, false},
          {"SubOpenItem2", true, true, false},
          {"SubOpenItem3", true, true, false},
          {"SubOpenItem4", true, true, false}}},
        {"Edit",
         []() -> TCoolWindowPopup* { return CoolEditOstrelPopup; },
         {{"mnuUndo", false, false, false},         {"Editexternally1", false, true, false},
          {"Cut1", false, false, false},            {"mnuCopyAll", false, true, false},
          {"mnuPasteAllKeep", false, false, false}, {"mnuPasteNew", false, false, false},
          {"PasteToNewItem", false, false, false},  {"CropRegion1", false, false, false},
          {"ClearItem", false, false, false},       {"SelectAllItem", false, true, false},
          {"SelectLoopItem", false, true, false},  {"popupaddcur", true, true, false},
          {"SnapItem", true, true, true},           {"mnuLockAll", false, true, true},
          {"mnuUnlockAll", false, true, true},      {"SilenceItem", true, true, false},
          {"ReverseItem", true, true, false},       {"SensItem", true, true, false},
          {"TempoItem", true, true, false}}},
        {"View",
         []() -> TCoolWindowPopup* { return CoolViewPopup; },
         {{"ViewFTItem", true, true, false},
          {"ViewETItem", true, true, false},
          {"ViewVTItem", true, true, false},
          {"SelectionBar1", true, true, false},
          {"Regionbar1", true, true, false},
          {"LeftChannel", false, false, false},
          {"RightChannel", false, false, false},
          {"ControlPanel1", true, true, false},
          {"UnitsItem", true, true, true}}},
        {"Units",
         []() -> TCoolWindowPopup* { return CoolUnitsPopup; },
         {{"BytesItem", true, true, false},
          {"SamplesItem", true, true, false},
          {"SecondsItem", true, true, false},
          {"TimeItem", true, true, false}}},
        {"Process",
         []() -> TCoolWindowPopup* { return CoolProcessPopup; },
         {{"Adjustsamplerate1", false, true, false},
          {"Convert1", false, true, false},
          {"Cuttosixteenths1", false, true, true},
          {"Invert1", false, true, false},
          {"Normalise1", false, true, false},
          {"Bitreduction1", false, true, false},
          {"ReverseItem", false, true, false},
          {"SilenceItem", false, true, false},
          {"StripSilence1", false, true, false},
          {"Randomise1", false, true, false},
          {"Randomise2", false, true, false},
          {"Recut1", false, true, false},
          {"Smooth1", true, true, false}}},
        {"Cut Loop To",
         []() -> TCoolWindowPopup* { return CoolCutPopup; },
         {{"N8ths1", true, true, false}, {"N16ths1", true, true, false}, {"N32nds1", true, true, false}}},
        {"Help",
         []() -> TCoolWindowPopup* { return CoolHelpPopup; },
         {{"HelpFileItem", true, true, false},
          {"h1", true, true, false},
          {"ConfigWizardItem", true, true, false},
          {"TipItem", true, true, false},
          {"HelpAboutItem", true, true, false}}},
        {"Sampler",
         []() -> TCoolWindowPopup* { return CoolGeneralSamplerPopup; },
         {{"SMIDITransfer1", true, true, false}, {"Transmit1", true, true, false}, {"Batch1", true, true, false}}},
    };
}

// Names every entry the popup registered, hidden ones too, unlike Layout, which sees only the
// actions placed in the menu.
QStringList Names(const TCoolWindowPopup& Menu)
{
    QStringList Result;
    for (const TCoolWindowPopup::TEntry& Entry : Menu.Items())
        Result << Entry.Name;
    return Result;
}

// The objects between items: an item's name, or "-" for a separator.
QStringList Layout(const QMenu& Menu)
{
    // Separators become "-", so a test can count them or compare the exact arrangement of the
    // items.
    QStringList Result;
    for (const QAction* Action : Menu.actions())
        Result << (Action->isSeparator() ? QStringLiteral("-") : Action->objectName());
    return Result;
}

}  // namespace

// Every test starts the default edition; a failed start ends the test in SetUp.
class MenusTest : public ShellTest {
public:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
    }
};

// Checks the entries' order and command flags, then their enabling in three document states, and
// finally the busy guard.
TEST_F(MenusTest, EveryItemIsEnabledAsTheDocumentAllowsAndRefusesWhileBusy)
{
    const QList<MenuRows> Menus = ExpectedMenus();
    // Runs Check on every row of every menu. An ASSERT inside it returns only from this lambda, so
    // a missing popup or item cuts short the current stage but not the later ones.
    auto Walk = [&](const char* Stage, auto&& Check) {
        SCOPED_TRACE(Stage);
        for (const MenuRows& Menu : Menus) {
            TCoolWindowPopup* Popup = Menu.Popup();
            ASSERT_NE(Popup, nullptr) << Menu.Menu;
            for (const ItemRow& Row : Menu.Items) {
                QAction* Item = Popup->Item(QString::fromLatin1(Row.Name));
                ASSERT_NE(Item, nullptr) << Menu.Menu << " " << Row.Name;
                // The entry carries the Flags and Wired values that the stage checks read.
                Check(*Popup, Row, Item, *Popup->Entry(Item));
            }
        }
    };

    // The order is checked first, before any stage relies on finding the items by name.
    for (const MenuRows& Menu : Menus) {
        QStringList Expected;
        for (const ItemRow& Row : Menu.Items)
            Expected << QString::fromLatin1(Row.Name);
        EXPECT_EQ(Names(*Menu.Popup()), Expected) << Menu.Menu;
    }
    // An item's Wired value says whether a command stands behind it, independent of any document
    // state.
    Walk("commands", [](TCoolWindowPopup&, const ItemRow& Row, QAction*, const TCoolWindowPopup::TEntry& E) {
        EXPECT_EQ(E.Wired, Row.Wired) << Row.Name;
    });

    // An invisible item's enabling does not show (Qt disables invisible actions); the Reopen items are
    // visible with a recent file each.
    MainForm->ReopenCaptions = {QStringLiteral("/a.wav"), QStringLiteral("/b.wav"), QStringLiteral("/c.wav"),
                                QStringLiteral("/d.wav")};
    // With a caption each, all four Reopen items become visible, so the visibility filter of the
    // stages below does not skip them.
    MainForm->ReopenListChanged();
    // Invisible items are skipped because Qt reports them as disabled whatever enabling the code
    // gave them.
    Walk("no document", [](TCoolWindowPopup&, const ItemRow& Row, QAction* Item, const TCoolWindowPopup::TEntry& E) {
        if (Item->isVisible()) {
            EXPECT_EQ(Item->isEnabled(), Row.NoDocument) << Row.Name;
        }
    });
    // The document state: each visible item must now match WithDocument.
    MainForm->EnableDocumentCommands();
    Walk("document", [](TCoolWindowPopup&, const ItemRow& Row, QAction* Item, const TCoolWindowPopup::TEntry& E) {
        if (Item->isVisible()) {
            EXPECT_EQ(Item->isEnabled(), Row.WithDocument) << Row.Name;
        }
    });

    // Closing the document must give back the start-up enabling, so this stage checks against the
    // NoDocument column again.
    MainForm->EnableDocumentCommands(false);
    Walk("closed", [](TCoolWindowPopup&, const ItemRow& Row, QAction* Item, const TCoolWindowPopup::TEntry& E) {
        if (Item->isVisible()) {
            EXPECT_EQ(Item->isEnabled(), Row.NoDocument) << Row.Name;
        }
    });
    // Re-enables the document so that the busy stage runs with a document present.
    MainForm->EnableDocumentCommands();

    // This stage reads flags, not enabling. For example, FileOpenItem has WhileBusy false, so it
    // must carry ciBusyGuard, and Click must refuse it.
    MainForm->SetBusy(true);
    Walk("busy", [](TCoolWindowPopup& Popup, const ItemRow& Row, QAction* Item, const TCoolWindowPopup::TEntry& E) {
        if (E.Flags & ciSubmenu)
            return;
        EXPECT_EQ(!(E.Flags & ciBusyGuard), Row.WhileBusy) << Row.Name;
        if (E.Flags & ciBusyGuard) {
            EXPECT_FALSE(Popup.Click(Item)) << Row.Name << " ran while busy";
        }
    });
    // Busy is cleared again so that the fixture's tear-down sees an idle window.
    MainForm->SetBusy(false);
}

TEST_F(MenusTest, MenuBarCarriesSixMenusAndThreeOpenFromItems)
{
    // The first six pairs are menu bar items. The last three are items inside menus that open
    // submenus: Reopen from File, Units from View and Cut Loop To from Process.
    const QList<QPair<QAction*, QMenu*>> Attached = {
        {MainForm->CoolMainFile, CoolFilePopup},
        {MainForm->CoolMainEdit, CoolEditOstrelPopup},
        {MainForm->CoolMainView, CoolViewPopup},
        {MainForm->CoolMainProcess, CoolProcessPopup},
        {MainForm->CoolMainSampler, CoolGeneralSamplerPopup},
        {MainForm->CoolMainHelp, CoolHelpPopup},
        {CoolFilePopup->ReOpen1, CoolReopenPopup},
        {CoolViewPopup->UnitsItem, CoolUnitsPopup},
        {CoolProcessPopup->Cuttosixteenths1, CoolCutPopup},
    };
    for (const auto& [Item, Menu] : Attached) {
        ASSERT_NE(Item, nullptr);
        // The submenu must be the very popup object that the globals name, not a copy.
        EXPECT_EQ(Item->menu<QMenu*>(), Menu) << Item->objectName().toStdString();
    }
    // In this setup the bar holds exactly the six menus and no plug-in columns.
    QStringList Bar;
    for (const QAction* Item : MainForm->CoolWindowMain1->actions())
        Bar << Item->text();
    EXPECT_EQ(Bar, QStringList({"&File", "&Edit", "&View", "&Process", "&Sampler", "&Help"}));
    // The About caption follows the edition; the default Start() gives Ostrel.
    EXPECT_EQ(CoolHelpPopup->HelpAboutItem->text(), "&About Ostrel...");
    // The File menu is split by exactly five separators.
    EXPECT_EQ(Layout(*CoolFilePopup).filter("-").size(), 5);
}

TEST_F(MenusTest, CutEditionsEditMenuLacksFiveItems)
{
    // SetUp already started the default edition, so its forms are destroyed before the window is
    // started again as Corvane.
    DestroyApplicationForms();
    ASSERT_TRUE(Start(CorvaneEdition));
    // Against the Ostrel rows, Cut1, ClearItem, SelectAllItem, SelectLoopItem and SnapItem are
    // gone, which makes five. SilenceItem, ReverseItem and SensItem are absent in both editions
    // because they are hidden.
    EXPECT_EQ(Layout(*CoolEditOstrelPopup),
              QStringList({"mnuUndo", "-", "Editexternally1", "-", "mnuCopyAll", "mnuPasteAllKeep", "mnuPasteNew",
                           "PasteToNewItem", "CropRegion1", "-", "popupaddcur", "mnuLockAll", "mnuUnlockAll",
                           "TempoItem"}));
    // The missing items are not created at all, so their fields stay null rather than holding
    // hidden actions.
    EXPECT_EQ(CoolEditOstrelPopup->Cut1, nullptr);
    EXPECT_EQ(CoolEditOstrelPopup->SnapItem, nullptr);
    EXPECT_EQ(CoolHelpPopup->HelpAboutItem->text(), "&About Corvane...");
}

TEST_F(MenusTest, HiddenItemsKeepTheirShortcuts)
{
    // Each case pairs a hidden Edit entry with the shortcut it must keep.
    const struct {
        QAction* Item;
        QKeySequence Key;
    } Hidden[] = {
        {CoolEditOstrelPopup->SilenceItem, QKeySequence(Qt::Key_Delete)},
        {CoolEditOstrelPopup->ReverseItem, QKeySequence(Qt::Key_Insert)},
        {CoolEditOstrelPopup->SensItem, QKeySequence(Qt::CTRL | Qt::Key_Y)},
    };
    // A hidden entry is left out of the menu's actions, but it keeps its shortcut, and at start it
    // is enabled exactly when it has a command.
    for (const auto& Case : Hidden) {
        const TCoolWindowPopup::TEntry* Entry = CoolEditOstrelPopup->Entry(Case.Item);
        EXPECT_FALSE(CoolEditOstrelPopup->actions().contains(Case.Item)) << "not shown in the menu";
        EXPECT_EQ(Case.Item->shortcut(), Case.Key);
        EXPECT_EQ(Case.Item->isEnabled(), Entry->Wired) << "enabled at start once its command exists";
    }
    // Every shortcut works with its menu closed.
    for (TCoolWindowPopup* Menu : MainForm->findChildren<TCoolWindowPopup*>())
        for (const TCoolWindowPopup::TEntry& Entry : Menu->Items())
            if (!Entry.Action->shortcut().isEmpty()) {
                // Qt fires an action's shortcut only from a widget that holds the action, so every
                // action with a shortcut must also be added to the main window.
                EXPECT_TRUE(MainForm->actions().contains(Entry.Action)) << Entry.Name.toStdString();
                // An invisible action does not respond to its shortcut, so a hidden entry must
                // stay visible as an action.
                EXPECT_TRUE(Entry.Action->isVisible()) << Entry.Name.toStdString();
            }
}

// ---- the item mechanism, on a menu of its own --------------------------------------------------------

namespace {

// A popup whose six rows cover the flag cases: guarded, free, checkable, hidden and guarded, no
// command with a shortcut, and hidden with no command.
class TProbePopup : public TCoolWindowPopup {
public:
    TProbePopup()
        : TCoolWindowPopup(MainForm, QStringLiteral("ProbePopup"))
    {
        // Each row gives the member that receives the action, its name, caption, shortcut, flags
        // and command. A null command makes the item unwired.
        static const TCoolItem<TProbePopup> Rows[] = {
            {&TProbePopup::Guarded, "Guarded", "Guarded", NoShortcut, ciBusyGuard, &TProbePopup::Count},
            {&TProbePopup::Free, "Free", "Free", NoShortcut, 0, &TProbePopup::Count},
            {&TProbePopup::Checked, "Checked", "Checked", NoShortcut, ciChecked, &TProbePopup::Count},
            {&TProbePopup::Hidden, "Hidden", "Hidden", Qt::CTRL | Qt::Key_F12, ciHidden | ciBusyGuard,
             &TProbePopup::Count},
            {&TProbePopup::Missing, "Missing", "Missing", Qt::CTRL | Qt::Key_F11, 0, nullptr},
            {&TProbePopup::Dormant, "Dormant", "Dormant", NoShortcut, ciHidden, nullptr},
        };
        // Builds one action per row and stores it in the member the row names.
        AddItems<TProbePopup>(*this, Rows);
    }

    // Shared command of every wired row; it records which item ran and its check mark at that
    // moment.
    static void Count(TProbePopup& Menu, QAction* Item)
    {
        Menu.Runs << Item->objectName();
        Menu.MarksSeen << Item->isChecked();
    }

    QAction* Guarded = nullptr;
    QAction* Free = nullptr;
    QAction* Checked = nullptr;
    QAction* Hidden = nullptr;
    QAction* Missing = nullptr;
    QAction* Dormant = nullptr;
    // Names in the order the commands ran.
    QStringList Runs;
    // One entry per run, holding the item's isChecked() value as the command saw it.
    QList<bool> MarksSeen;
};

}  // namespace

// Traced: Guarded and Free run while idle. While busy only Free runs, and both Guarded and Hidden
// are refused. Once idle again, Hidden runs, because it is triggered directly even though it is
// not in the menu.
TEST_F(MenusTest, ItemsRunTheirCommandUnlessGuardedWhileBusy)
{
    TProbePopup Menu;
    Menu.Guarded->trigger();
    Menu.Free->trigger();
    MainForm->SetBusy(true);
    Menu.Guarded->trigger();
    Menu.Free->trigger();
    Menu.Hidden->trigger();
    MainForm->SetBusy(false);
    Menu.Hidden->trigger();
    EXPECT_EQ(Menu.Runs, QStringList({"Guarded", "Free", "Free", "Hidden"}));

    // A check mark changes only in the command: the command sees the mark the user clicked.
    Menu.Runs.clear();
    // Triggering a checkable action flips its mark before the command runs, so the command sees
    // true.
    Menu.Checked->trigger();
    // Runs was cleared but MarksSeen was not, so last() is the entry of this run.
    EXPECT_EQ(Menu.MarksSeen.last(), true);
    EXPECT_TRUE(Menu.Checked->isChecked());
}

// Enabling set by hand is overridden for items without a command, while a hidden item with a
// command obeys it.
TEST_F(MenusTest, AnItemWithoutItsCommandStaysDisabledAndAHiddenOneKeepsItsEnabling)
{
    TProbePopup Menu;
    // Missing has no command, so the request to enable it has no effect.
    Menu.Missing->setEnabled(true);
    EXPECT_FALSE(Menu.Missing->isEnabled());
    // Click reports false for an item that cannot run.
    EXPECT_FALSE(Menu.Click(Menu.Missing));
    // Missing still keeps its shortcut.
    EXPECT_EQ(Menu.Missing->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F11));
    // Dormant stays disabled even after it is made visible, because it still has no command.
    Menu.Dormant->setEnabled(true);
    Menu.Dormant->setVisible(true);
    EXPECT_FALSE(Menu.Dormant->isEnabled()) << "shown later, still without its command";

    // Hidden is wired: although it is not in the menu, it is enabled at start.
    EXPECT_FALSE(Menu.actions().contains(Menu.Hidden));
    EXPECT_TRUE(Menu.Hidden->isEnabled());
    // Hidden follows setEnabled like any wired item, and once disabled its Click fails.
    Menu.Hidden->setEnabled(false);
    EXPECT_FALSE(Menu.Hidden->isEnabled());
    EXPECT_FALSE(Menu.Click(Menu.Hidden));
    // No command ran anywhere in this test, not even Hidden's.
    EXPECT_TRUE(Menu.Runs.isEmpty());
}

// ---- Edit, Units, toolbar popup, Reopen, Sampler -------------------------------------------------------

TEST_F(MenusTest, ChannelTestRefusesOneChannelOfAStereoSound)
{
    // Only a mono sound, or mode 3 (the mode that the Select commands set for both channels),
    // passes. Stereo in mode 1 or 2 is refused.
    const struct {
        quint16 Channels;
        quint8 Mode;
        bool Passes;
    } Cases[] = {{1, 1, true}, {2, 3, true}, {2, 1, false}, {2, 2, false}};
    for (const auto& Case : Cases) {
        // Only the failing cases script the warning box, answered with OK; a passing case shows no
        // box.
        ScriptedMessages Boxes;
        if (!Case.Passes)
            Boxes.Expect("You cannot cut data from a single channel in a stereo file!\r\n\r\n"
                         "Use the copy function to place data on the Clipboard.",
                         plat::mtWarning, plat::mbOK, plat::mrOk);
        ChannelCount = Case.Channels;
        MainForm->ChannelMode = Case.Mode;
        // ChannelTestPasses reads the global ChannelCount and the window's ChannelMode that the
        // case has just set.
        EXPECT_EQ(TCoolEditOstrelPopup::ChannelTestPasses(), Case.Passes);
    }
}

// A stereo sound of 4000 in mode 1: each of the three commands must warn and stop before it starts
// any work.
TEST_F(MenusTest, CutClearAndCropRefuseOneChannelAndChangeNothing)
{
    ChannelCount = 2;
    SampleDataLength = 4000;
    FileLoaded = true;
    MainForm->ChannelMode = 1;
    const TCoolEditOstrelPopup& Edit = *CoolEditOstrelPopup;
    for (QAction* Item : {Edit.Cut1, Edit.ClearItem, Edit.CropRegion1}) {
        ScriptedMessages Boxes;
        Boxes.ExpectContaining("You cannot cut data from a single channel", plat::mrOk);
        // The item is enabled by hand because enabling is not what this test covers.
        Item->setEnabled(true);
        CoolEditOstrelPopup->Click(Item);
        Boxes.VerifyAllShown();
        // After the refusal the window is not busy, no worker thread exists and the length is
        // still 4000, so nothing was cut.
        EXPECT_FALSE(MainForm->IsBusy()) << Item->objectName().toStdString();
        EXPECT_EQ(MainForm->CurrentThread, nullptr);
        EXPECT_EQ(SampleDataLength, 4000);
    }
}

// Both commands replace a one-channel mode 1 with mode 3 and set the selection. The loop command
// selects 400 to 800 and Select All selects 0 to 2000.
TEST_F(MenusTest, SelectAllAndSelectLoopSelectBothChannels)
{
    SampleDataLength = 2000;
    LoopStart = 400;
    LoopEnd = 800;
    const struct {
        QAction* Item;
        qint32 Start, End;
    } Cases[] = {{CoolEditOstrelPopup->SelectLoopItem, 400, 800}, {CoolEditOstrelPopup->SelectAllItem, 0, 2000}};
    for (const auto& Case : Cases) {
        // Each case starts from mode 1, so the check of mode 3 proves that this command set it.
        MainForm->ChannelMode = 1;
        Case.Item->setEnabled(true);
        EXPECT_TRUE(CoolEditOstrelPopup->Click(Case.Item));
        EXPECT_EQ(MainForm->SelStart, Case.Start);
        EXPECT_EQ(MainForm->SelEnd, Case.End);
        EXPECT_EQ(MainForm->ChannelMode, 3);
        // SetEditRange copies the selection into EditStart and EditEnd, the range that the editing
        // commands work on.
        MainForm->SetEditRange();
        EXPECT_EQ(MainForm->EditStart, Case.Start) << "the commands see it as a selection";
        EXPECT_EQ(MainForm->EditEnd, Case.End);
    }
}

TEST_F(MenusTest, UnitsMenuShowsAndStoresTheDisplayUnits)
{
    // The value in RecentDirList[8] picks the checked item: "4" Bytes, "2" Samples, "1" Seconds
    // and "8" Time. "5" and an empty string mark none.
    const struct {
        const char* Setting;
        QAction* Checked;
    } Shown[] = {{"4", CoolUnitsPopup->BytesItem},
                 {"2", CoolUnitsPopup->SamplesItem},
                 {"1", CoolUnitsPopup->SecondsItem},
                 {"8", CoolUnitsPopup->TimeItem},
                 {"5", nullptr},
                 {"", nullptr}};
    for (const auto& Case : Shown) {
        MainForm->RecentDirList[8] = QString::fromLatin1(Case.Setting);
        // The marks are refreshed when the menu is about to show, so the signal is emitted by
        // hand.
        emit CoolUnitsPopup->aboutToShow();
        for (const TCoolWindowPopup::TEntry& Entry : CoolUnitsPopup->Items())
            EXPECT_EQ(Entry.Action->isChecked(), Entry.Action == Case.Checked) << Case.Setting;
    }

    // Choosing Time stores "8".
    CoolUnitsPopup->TimeItem->trigger();
    EXPECT_EQ(MainForm->RecentDirList[8], "8");
    // Units items are busy-guarded, so choosing Samples while busy leaves "8" in place.
    MainForm->SetBusy(true);
    CoolUnitsPopup->SamplesItem->trigger();
    MainForm->SetBusy(false);
    EXPECT_EQ(MainForm->RecentDirList[8], "8");
    // Showing the menu again marks the stored unit.
    emit CoolUnitsPopup->aboutToShow();
    EXPECT_TRUE(CoolUnitsPopup->TimeItem->isChecked());
}

// SnapItem has no busy guard, so its mark flips even while busy.
TEST_F(MenusTest, SnapToTogglesEvenWhileBusy)
{
    QAction* Snap = CoolEditOstrelPopup->SnapItem;
    EXPECT_FALSE(Snap->isChecked());
    MainForm->SetBusy(true);
    Snap->trigger();
    MainForm->SetBusy(false);
    EXPECT_TRUE(Snap->isChecked());
    Snap->trigger();
    EXPECT_FALSE(Snap->isChecked());
}

TEST_F(MenusTest, ToolbarPopupAndViewMenuStayInStep)
{
    // Each toolbar has a popup action and a View item that must always show the same state.
    const struct {
        QAction* Pop;
        QAction* ViewItem;
        QToolBar* Bar;
    } Toolbars[] = {
        {MainForm->FilePop, CoolViewPopup->ViewFTItem, MainForm->FileToolbar},
        {MainForm->EditPop, CoolViewPopup->ViewETItem, MainForm->EditToolbar},
        {MainForm->ViewPop, CoolViewPopup->ViewVTItem, MainForm->ViewToolbar},
    };
    for (const auto& Case : Toolbars) {
        // The first trigger hides a bar that was shown at start and clears both marks. The second
        // trigger shows the bar again and sets both marks.
        Case.Pop->trigger();
        EXPECT_TRUE(Case.Bar->isHidden()) << Case.Pop->text().toStdString();
        EXPECT_FALSE(Case.Pop->isChecked());
        EXPECT_FALSE(Case.ViewItem->isChecked());
        Case.Pop->trigger();
        EXPECT_FALSE(Case.Bar->isHidden());
        EXPECT_TRUE(Case.Pop->isChecked());
        EXPECT_TRUE(Case.ViewItem->isChecked());
    }

    // The link works from the View side too: the View item hides the bar and clears the popup's
    // mark.
    CoolViewPopup->ViewVTItem->trigger();
    EXPECT_TRUE(MainForm->ViewToolbar->isHidden());
    EXPECT_FALSE(MainForm->ViewPop->isChecked());
    EXPECT_FALSE(CoolViewPopup->ViewVTItem->isChecked());
}

TEST_F(MenusTest, ReopenItemsShowTheRecentFiles)
{
    MainForm->ReopenCaptions = {QStringLiteral("/a/one.wav"), QString(), QStringLiteral("/b/R&B.wav"), QString()};
    // The hook must be set before it is called.
    ASSERT_TRUE(MainForm->ReopenListChanged);
    MainForm->ReopenListChanged();
    // An empty caption hides its item, so only items one and three stay visible.
    const QList<QAction*> Items = {CoolReopenPopup->SubOpenItem1, CoolReopenPopup->SubOpenItem2,
                                   CoolReopenPopup->SubOpenItem3, CoolReopenPopup->SubOpenItem4};
    const QList<bool> Visible = {true, false, true, false};
    for (int N = 0; N < Items.size(); ++N)
        EXPECT_EQ(Items[N]->isVisible(), Visible[N]) << N;
    EXPECT_EQ(Items[0]->text(), "/a/one.wav");
    // The "&" is doubled so that Qt shows it as a literal character rather than taking it as a
    // mnemonic.
    EXPECT_EQ(Items[2]->text(), "/b/R&&B.wav");
}

// Each Sampler item must show its own dialog as the active modal widget.
TEST_F(MenusTest, SamplerItemsShowTheirDialogsModally)
{
    const struct {
        QAction* Item;
        QDialog* Dialog;
    } Cases[] = {
        {CoolGeneralSamplerPopup->SMIDITransfer1, SMDIForm},
        {CoolGeneralSamplerPopup->Transmit1, GeneralProfileManagerForm},
        {CoolGeneralSamplerPopup->Batch1, BatchTrans},
    };
    for (const auto& Case : Cases) {
        QWidget* Shown = nullptr;
        // The zero timer fires inside the dialog's modal loop. It records the active modal widget
        // and rejects it, and that ends the loop so Click can return.
        QTimer::singleShot(0, [&Shown] {
            Shown = QApplication::activeModalWidget();
            if (auto* Dialog = qobject_cast<QDialog*>(Shown))
                Dialog->reject();
        });
        EXPECT_TRUE(CoolGeneralSamplerPopup->Click(Case.Item));
        EXPECT_EQ(Shown, Case.Dialog) << Case.Item->objectName().toStdString();
    }
}


// ---- choosing each item through its menu -------------------------------------------------------------

namespace {

// What a command showed: the dialogs run through the dialog hosts and the modal dialogs by title, the
// message boxes by their first line.
class TShownLog {
public:
    // Dialogs are recorded in three ways: by the host runner, by the message handler and by a
    // timer that catches any other modal dialog.
    TShownLog()
    {
        // Dialogs run through the host runner are recorded by title, and returning false means
        // they are not shown.
        SetHostDialogRunner([this](QDialog& Dialog) {
            Shown << Dialog.windowTitle();
            return false;
        });
        // A message box is recorded by its text up to the first '\r' and answered with the default
        // for its buttons. The previous handler is kept so it can be put back.
        FBoxes = plat::SetMessageHandler([this](const plat::TMessageRequest& Request) {
            Shown << Request.Text.section(QLatin1Char('\r'), 0, 0);
            return plat::DefaultAnswer(Request.Buttons);
        });
        // Every 20 ms the timer looks for a modal dialog, records its title and rejects it, which
        // ends that dialog's loop.
        FModal.setInterval(20);
        QObject::connect(&FModal, &QTimer::timeout, [this] {
            if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                Shown << Dialog->windowTitle();
                Dialog->reject();
            }
        });
        FModal.start();
    }
    // Clears the host runner and puts back the previous message handler; the timer stops with the
    // member.
    ~TShownLog()
    {
        SetHostDialogRunner({});
        plat::SetMessageHandler(FBoxes);
    }

    QStringList Shown;

private:
    QTimer FModal;
    plat::TMessageHandler FBoxes;
};

// One item to choose: the item and its popup, the titles or first lines it must show, and any
// other check. Prepare runs after the document is set up and before the trigger.
struct ChoiceRow {
    const char* Item;
    TCoolWindowPopup* (*Popup)();
    QStringList Shows;            // what the command shows, in order
    std::function<bool()> Did;    // what else it did; null when showing is all
    std::function<void()> Prepare = {};
};

// These getters fit the Popup pointer type and read the global popup at the time of the call.
TCoolWindowPopup* FileMenu()
{
    return CoolFilePopup;
}
TCoolWindowPopup* EditMenu()
{
    return CoolEditOstrelPopup;
}
TCoolWindowPopup* ViewMenu()
{
    return CoolViewPopup;
}
TCoolWindowPopup* ProcessMenu()
{
    return CoolProcessPopup;
}
TCoolWindowPopup* HelpMenu()
{
    return CoolHelpPopup;
}

// 4000 samples from -1000 to 999. For example, i = 0 gives -1000, i = 1 gives -963, and i = 60
// gives 2220 % 2000 - 1000 = -780.
std::vector<qint16> MenuSound()
{
    std::vector<qint16> Samples(4000);
    for (size_t i = 0; i < Samples.size(); ++i)
        Samples[i] = qint16(i * 37 % 2000 - 1000);
    return Samples;
}

std::vector<qint16> DocumentSamples()
{
    // SampleDataLength counts bytes, so half as many 16-bit samples fill the buffer, and the read
    // takes the whole store from its start.
    std::vector<qint16> Samples(size_t(SampleDataLength / 2));
    SampleStore->Seek(0, plat::soFromBeginning);
    SampleStore->Read(Samples.data(), SampleDataLength);
    return Samples;
}

// True when the item's mark now differs from Before.
bool Toggled(TCoolWindowPopup* (*Popup)(), const char* Item, bool Before)
{
    return Popup()->Item(QString::fromLatin1(Item))->isChecked() != Before;
}

// The marks are captured once, before the first row runs. Each toggled item appears in only one
// row, so Toggled compares against its state before that row.
std::vector<ChoiceRow> ChoiceRows()
{
    const std::vector<qint16> Sound = MenuSound();
    std::vector<qint16> Reversed(Sound.rbegin(), Sound.rend());
    // ~Sample equals -Sample - 1, so for example -1000 becomes 999.
    std::vector<qint16> Inverted;
    for (qint16 Sample : Sound)
        Inverted.push_back(qint16(~Sample));
    // The closure keeps its own copy of the expected samples and compares the whole document with
    // it.
    const auto SoundIs = [](std::vector<qint16> Expected) { return [=] { return DocumentSamples() == Expected; }; };
    // The loop sets UndoKind to 0 before each row, so the expected kind proves that the command
    // ran. The three commands checked this way show nothing.
    const auto Undone = [](quint8 Kind) { return [=] { return UndoKind == Kind; }; };
    const bool Smooth = CoolProcessPopup->Smooth1->isChecked();
    const bool AddAtCurrent = CoolEditOstrelPopup->popupaddcur->isChecked();
    const bool Snap = CoolEditOstrelPopup->SnapItem->isChecked();
    const bool FileBar = CoolViewPopup->ViewFTItem->isChecked();
    const bool Selection = CoolViewPopup->SelectionBar1->isChecked();
    // Saveitem first writes the three bytes "old", so a file of 44 bytes plus the data can only
    // come from the save. SelectLoopItem sets its loop after the loop has set its own.
    return {
        {"FileOpenItem", FileMenu, {"Open Waveform"}, {}},
        {"RevertItem", FileMenu, {"Are you sure you wish to revert to the original sample?"}, {}},
        {"FileCloseItem", FileMenu, {}, [] { return !FileLoaded; }},
        {"OpenPoint", FileMenu, {"Load point file"}, {}},
        {"SavePoint", FileMenu, {"Save point file"}, {}},
        {"Saveitem", FileMenu, {}, [] { return QFileInfo(MainForm->DocumentName).size() == 44 + SampleDataLength; },
         [] { ASSERT_TRUE(WriteFileBytes(MainForm->DocumentName, "old")); }},
        {"SaveAsitem", FileMenu, {"Save Waveform As"}, {}},
        {"SaveSelectItem", FileMenu, {"There is no selected segment to save."}, {}},
        {"SaveRegionItem", FileMenu, {"Save Waveform As"}, {}},
        {"SplitMenuItem", FileMenu, {"Keymap settings"}, {}},
        {"Options1", FileMenu, {"Preferences"}, {}},
        {"Editexternally1", EditMenu, {"No wave editor specified!"}, {}},
        {"SelectAllItem", EditMenu, {}, [] { return MainForm->SelStart == 0 && MainForm->SelEnd == SampleDataLength; }},
        {"SelectLoopItem", EditMenu, {}, [] { return MainForm->SelStart == 1000 && MainForm->SelEnd == 3000; },
         [] { LoopStart = 1000, LoopEnd = 3000; }},
        {"popupaddcur", EditMenu, {}, [=] { return Toggled(EditMenu, "popupaddcur", AddAtCurrent); }},
        {"SnapItem", EditMenu, {}, [=] { return Toggled(EditMenu, "SnapItem", Snap); }},
        {"SilenceItem", EditMenu, {}, SoundIs(std::vector<qint16>(Sound.size(), 0))},
        {"ReverseItem", EditMenu, {}, SoundIs(Reversed)},
        {"SensItem", EditMenu, {"Sensitivity"}, {}},
        {"ViewFTItem", ViewMenu, {}, [=] { return Toggled(ViewMenu, "ViewFTItem", FileBar); }},
        {"SelectionBar1", ViewMenu, {}, [=] { return Toggled(ViewMenu, "SelectionBar1", Selection); }},
        {"ControlPanel1", ViewMenu, {"No control panel specified!"}, {}},
        {"Adjustsamplerate1", ProcessMenu, {"Sample rate"}, {}},
        {"Convert1", ProcessMenu, {"Convert"}, {}},
        {"Invert1", ProcessMenu, {}, SoundIs(Inverted)},
        {"Normalise1", ProcessMenu, {"Normalise"}, {}},
        {"Bitreduction1", ProcessMenu, {"Quantise"}, {}},
        {"ReverseItem", ProcessMenu, {}, SoundIs(Reversed)},
        {"SilenceItem", ProcessMenu, {}, SoundIs(std::vector<qint16>(Sound.size(), 0))},
        {"StripSilence1", ProcessMenu, {"Remove silence"}, {}},
        {"Randomise1", ProcessMenu, {}, Undone(16)},
        {"Randomise2", ProcessMenu, {}, Undone(17)},
        {"Recut1", ProcessMenu, {}, Undone(14)},
        {"Smooth1", ProcessMenu, {}, [=] { return Toggled(ProcessMenu, "Smooth1", Smooth); }},
        {"ConfigWizardItem", HelpMenu, {"Configuration Wizard - "}, {}},
        {"HelpAboutItem", HelpMenu, {"About Ostrel"}, {}},
    };
}

}  // namespace

// WaveViewTest supplies LoadSound and the started window.
class MenuChoiceTest : public WaveViewTest {};

// Each item, triggered as a click in its menu triggers it, runs its own command on a loaded document:
// the dialog or message that command shows, or the change it makes.
TEST_F(MenuChoiceTest, ChoosingAnItemRunsItsCommand)
{
    // The items are chosen in the active main window, as a user chooses them. In an application
    // without an active window, the first window a command shows (the progress window of Save) would
    // bring the application back as if from another one, and the change watch would take the file
    // Save had just written for a change made elsewhere, once the save was over when the activation
    // came (as on a busy machine).
    MainForm->show();
    // The window must be active before any item is chosen.
    ASSERT_TRUE(WaitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    // ChoiceRows() is built once, after the window is shown.
    for (const ChoiceRow& Row : ChoiceRows()) {
        SCOPED_TRACE(Row.Item);
        // Each row gets the same fresh sound, so a change made by an earlier row does not carry
        // into later ones.
        LoadSound(MenuSound(), 1);
        LoopStart = 0;
        // By default the loop covers the whole document.
        LoopEnd = quint32(SampleDataLength);
        UndoKind = 0;
        // The document counts as a file in the test directory, which is the file Save writes.
        MainForm->DocumentName = TestDir() + QStringLiteral("/loop.wav");
        MainForm->DocumentHasOwnFile = true;  // as loaded from that file
        // The document commands are enabled as they would be after a load.
        MainForm->EnableDocumentCommands();
        // Prepare overrides these defaults where a row needs a different state.
        if (Row.Prepare)
            Row.Prepare();
        // The name is searched in the row's own popup, so ReverseItem runs once from Edit and once
        // from Process.
        QAction* Item = Row.Popup()->Item(QString::fromLatin1(Row.Item));
        ASSERT_NE(Item, nullptr);
        // Items that wait for a selection, a change or points are enabled by hand: the enabling has
        // its own test.
        Item->setEnabled(true);
        // Enabling by hand has no effect on an item without a command, so this assertion catches
        // an unwired item.
        ASSERT_TRUE(Item->isEnabled()) << "no command behind the item";

        // The log is made after the preparation, so it records only what the trigger causes. It is
        // destroyed at the end of each row.
        TShownLog Log;
        // trigger() runs the same path that a click in the menu takes.
        Item->trigger();
        // The wait lasts until the command is over, its busy state and both worker threads
        // included, before the results are read.
        ASSERT_TRUE(WaitUntil([] {
            return !MainForm->IsBusy() && MainForm->CurrentThread == nullptr && MainForm->FinderThread == nullptr;
        }));
        // Everything the command showed must appear, in this order; rows that show nothing expect
        // an empty list.
        EXPECT_EQ(Log.Shown, Row.Shows);
        // Rows with a null Did are judged only by what they showed.
        if (Row.Did) {
            EXPECT_TRUE(Row.Did());
        }
    }
}
