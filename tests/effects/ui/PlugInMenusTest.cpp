// The plug-in columns of a menu bar: DirectX columns of 30 items with their captions, accelerators,
// tags and hints; the VST column built from a folder tree (the ".so" rule, sorting, sub-menus, link
// loops, real relative paths); a rebuild that replaces only the VST column; the failures.

#include "effects/DirectXLibrary.h"
#include "effects/ui/PlugInMenus.h"
#include "platform/ui/TallMenuSplit.h"

#include "tests/support/LadspaPlugIns.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>

#include <dlfcn.h>

namespace {

// The exact error text a scripted message box is told to expect when the library path passed to
// AddVSTPlugsToMenus names no file; the CRLF pairs are part of the text.
const QString NoQuilletText
    = QStringLiteral("The VST support dll (Quillet.dll) could not be found.\r\n\r\nVST plugins will be unavailable.");

// The effect list the stand-in enumeration hands out.
int EffectCount = 0;
// The value FakeInitPlugins returns; SetUp resets it to 0, and
// FailedInitialisationDisablesDirectXAndBuildsNoColumn sets 5, which reappears as "code 5" in the
// expected message.
int InitResult = 0;
// Holds the folder last passed to FakeSetPath, as the 8-bit bytes DirectXItemsCarryTagHintAndClick
// compares with QFile::encodeName of the presets folder.
QByteArray PresetPath;
// Each index has its own slot, so the pointer returned for one name stays valid while names for
// later indices are built.
std::u16string Names[800];

int32_t FakeInitPlugins()
{
    return InitResult;
}

int32_t FakeGetNumPlugs()
{
    return EffectCount;
}

// Builds "Effect N" from Index and returns a pointer into Names; index 30 gives "Effect 30", the
// first item of the second DirectX column when 31 effects are listed.
const MarnexChar* FakeGetNextPlugInName(uint16_t Index)
{
    Names[Index] = u"Effect " + QString::number(Index).toStdU16String();
    return Names[Index].c_str();
}

int32_t FakeSetPath(const char* Folder)
{
    PresetPath = Folder;
    return 0;
}

// The DirectX columns of Library, once its effects have been listed.
void ListDX(TPlugInMenus& Menus, TDLib& Library, const QString& DataFolder)
{
    // AddDXPlugsToMenus can return before the listing ends, so this waits up to 60 s for
    // DXListPending to clear; an ASSERT failing inside this void helper returns only from the
    // helper, and the test continues.
    Menus.AddDXPlugsToMenus(Library, DataFolder);
    ASSERT_TRUE(WaitUntil([&] { return !Menus.DXListPending(); }, 60000));
}

// Texts come back as the menu holds them, so '&' mnemonics and doubled "&&" appear as written.
QStringList Captions(const QList<QAction*>& Items)
{
    QStringList Texts;
    for (const QAction* Item : Items)
        Texts << Item->text();
    return Texts;
}

// A menu's items, those a menu taller than the screen moved into its "More" sub-menus included.
QList<QAction*> ItemsThroughMore(QMenu* Menu)
{
    // Repeatedly replaces a last item that opens a sub-menu captioned MoreItemsCaption with that
    // sub-menu's items, flattening nested "More" menus and dropping the "More" items themselves;
    // sub-menus with any other caption stay as single items.
    QList<QAction*> Items = Menu->actions();
    while (!Items.isEmpty() && Items.last()->menu() && Items.last()->text() == MoreItemsCaption)
        Items += Items.takeLast()->menu()->actions();
    return Items;
}

// Every test works on a bar of six captions; the plug-in columns are expected from index 4, after
// "&Process" and before "&Sampler".
class PlugInMenusTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* Caption : {"&File", "&Edit", "&View", "&Process", "&Sampler", "&Help"})
            Bar.addAction(QString::fromLatin1(Caption));
        // The library path is set before the TDLib is built, and its enumeration pointers are then
        // replaced so the effect count, names and init result come from the namespace variables
        // above.
        TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
        Library = std::make_unique<TDLib>(nullptr);
        Library->InitPlugins = FakeInitPlugins;
        Library->GetNumPlugs = FakeGetNumPlugs;
        Library->GetNextPlugInName = FakeGetNextPlugInName;
        Library->SetPath = FakeSetPath;
        // These variables outlive each test, so they are reset here rather than relying on their
        // initial values.
        InitResult = 0;
        EffectCount = 0;
        PresetPath.clear();
    }
    // Clearing the library path keeps a later test from inheriting it.
    void TearDown() override { TDLib::SetLibraryPath(QString()); }

    QString Folder(const QString& Name) const { return TestDir() + QLatin1Char('/') + Name; }

    // Reverb.so, delay.SO, x.so.bak, ActiveMovie.so, a.so.so, "Bass & Treble.so", an empty folder,
    // Delay/Echo.so and Delay/loop pointing back at the top.
    QString MakeVSTTree() const
    {
        // The tree holds three names IsVSTPlugInFileName rejects, one with '&', an empty folder
        // and a nested file; the expected VST menu shows only "Bass && Treble", "Delay", "delay"
        // and "Reverb".
        const QString Top = Folder(QStringLiteral("vst"));
        QDir().mkpath(Top + QStringLiteral("/Empty"));
        QDir().mkpath(Top + QStringLiteral("/Delay"));
        for (const char* Name : {"Reverb.so", "delay.SO", "x.so.bak", "ActiveMovie.so", "a.so.so", "Bass & Treble.so",
                                 "Delay/Echo.so"})
            EXPECT_TRUE(WriteFileBytes(Top + QLatin1Char('/') + QString::fromLatin1(Name), "x"));
        // Delay/loop is a link back to Top, so a walk that followed it would reach Delay again;
        // the tests expect Delay's sub-menu to hold only Echo.
        EXPECT_TRUE(QFile::link(Top, Top + QStringLiteral("/Delay/loop")));
        return Top;
    }

    // Bar is declared before Menus, so Menus is built after it and destroyed before it; the two
    // lists, also declared earlier, record what the DirectX and VST callbacks receive.
    QMenuBar Bar;
    std::unique_ptr<TDLib> Library;
    QList<QAction*> DXClicks;
    QList<QAction*> VSTClicks;
    TPlugInMenus Menus{&Bar, [this](QAction* Item) { DXClicks << Item; }, [this](QAction* Item) { VSTClicks << Item; }};
};

// Worked cases: 61 effects fill 30 + 30 + 1 over three columns; exactly 30 still opens a second,
// empty column; 780 fill all 26 columns, and 781 puts 31 items in the last one, the extra being
// the counted overflow item; 0 gives one column with a single item.
TEST_F(PlugInMenusTest, DirectXEffectsFillColumnsOfThirtyUpToTheLastLetter)
{
    struct {
        int Effects;
        int Columns;
        int LastItems;
        const char* LastCaption;
    } const Cases[] = {
        {31, 2, 1, "Di&rectX - B"},
        {30, 2, 0, "Di&rectX - B"},
        {61, 3, 1, "Dir&ectX - C"},
        // The column of the last letter takes no column after it; what does not fit is counted.
        {780, 26, 30, "DirectX - Z&"},
        {781, 26, 31, "DirectX - Z&"},
        {0, 1, 1, "D&irectX"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Effects);
        // Each case checks its columns from bar index 4, so the previous case's columns must be
        // gone from Bar once its TPlugInMenus is destroyed at the end of the iteration.
        TPlugInMenus Columns(&Bar, [](QAction*) {}, [](QAction*) {});
        EffectCount = Case.Effects;
        ListDX(Columns, *Library, Folder(QStringLiteral("program")));
        ASSERT_EQ(Columns.PlugInColumnCount, Case.Columns);
        EXPECT_EQ(Columns.MenuBarItems.first()->text(), "D&irectX");
        EXPECT_EQ(Columns.MenuBarItems.last()->text(), Case.LastCaption);
        for (int N = 0; N < Case.Columns; ++N) {
            EXPECT_EQ(Bar.actions().indexOf(Columns.MenuBarItems[N]), N + 4);
            // Columns stay hidden until SetVisible(true) is called.
            EXPECT_FALSE(Columns.MenuBarItems[N]->isVisible());
            EXPECT_EQ(Columns.MenuBarItems[N]->menu()->actions().size(), N + 1 < Case.Columns ? 30 : Case.LastItems);
        }
        EXPECT_EQ(Bar.actions().last()->text(), "&Help");
    }
}

// 4096 effects: 25 full columns take 750, the last shows effects 750 to 779 (tag 779 on item 29),
// and 4096 - 780 = 3316 are reported by a disabled 31st item.
TEST_F(PlugInMenusTest, ThousandsOfEffectsFillAtMostTheColumnsLettersNameAndTheRestIsCounted)
{
    ASSERT_TRUE(UseLadspaPlugIns(Folder(QStringLiteral("ladspa")), {QStringLiteral(LADSPA_MANY_PLUGINS)}));
    TDLib Real(nullptr);
    ListDX(Menus, Real, Folder(QStringLiteral("program")));
    ASSERT_EQ(Real.GetNumPlugs(), 4096);
    ASSERT_EQ(Menus.PlugInColumnCount, 26);
    EXPECT_EQ(Menus.MenuBarItems.first()->text(), "D&irectX");
    EXPECT_EQ(Menus.MenuBarItems.last()->text(), "DirectX - Z&");
    for (int N = 0; N < 25; ++N)
        EXPECT_EQ(Menus.MenuBarItems[N]->menu()->actions().size(), 30) << N;
    const QList<QAction*> Last = Menus.MenuBarItems.last()->menu()->actions();
    ASSERT_EQ(Last.size(), 31);
    EXPECT_EQ(Last[29]->text(), "Peer Many 0779");
    EXPECT_EQ(Last[29]->data().toInt(), 779);
    EXPECT_EQ(Last[30]->text(), "3316 more effects not shown");
    EXPECT_FALSE(Last[30]->isEnabled());
    // The bar ends with its six own captions plus the 26 columns.
    EXPECT_EQ(Bar.actions().size(), 6 + 26);
}

TEST_F(PlugInMenusTest, EffectsAreListedWhileTheWindowGoesOnAndTheirColumnsComeBeforeTheVSTColumn)
{
    // The plug-in library is opened directly only to reach its two hooks; one holds the listing
    // inside the library, and the other reports how many listings are waiting.
    void* Many = dlopen(LADSPA_MANY_PLUGINS, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(Many) << dlerror();
    const auto Hold = reinterpret_cast<void (*)(int)>(dlsym(Many, "peer_hold_listing"));
    const auto Waits = reinterpret_cast<int (*)()>(dlsym(Many, "peer_listing_waits"));
    ASSERT_TRUE(Hold && Waits);
    ASSERT_TRUE(UseLadspaPlugIns(Folder(QStringLiteral("ladspa")), {QStringLiteral(LADSPA_MANY_PLUGINS)}));
    TDLib Real(nullptr);
    // With the hold on, AddDXPlugsToMenus returns while the listing is still blocked, leaving no
    // DirectX column and DXListPending true.
    Hold(1);
    Menus.AddDXPlugsToMenus(Real, Folder(QStringLiteral("program")));
    // Back here while the listing waits inside the library.
    EXPECT_TRUE(WaitUntil([&] { return Waits() > 0; }, 30000));
    EXPECT_TRUE(Menus.DXListPending());
    EXPECT_EQ(Menus.PlugInColumnCount, 0);
    // Meanwhile the VST column is built, as the window does next, and a document is opened.
    Menus.FirstVSTColumn = quint8(Menus.PlugInColumnCount + 1);
    // The VST column is built and the menus are shown before any DirectX column exists, so the
    // DirectX columns must later go in front of it and come out visible.
    Menus.AddVSTPlugsToMenus(MakeVSTTree(), QStringLiteral(QUILLET_LIBRARY), false);
    Menus.SetVisible(true);
    // Releasing the hold lets the listing finish; 26 DirectX columns plus the VST column give 27,
    // and FirstVSTColumn moves from 1 to 27.
    Hold(0);
    ASSERT_TRUE(WaitUntil([&] { return !Menus.DXListPending(); }, 60000));
    ASSERT_EQ(Menus.PlugInColumnCount, 27);
    EXPECT_EQ(Menus.FirstVSTColumn, 27);
    const QStringList Bar4 = Captions(Bar.actions());
    EXPECT_EQ(Bar4.mid(0, 5), QStringList({"&File", "&Edit", "&View", "&Process", "D&irectX"}));
    // The DirectX columns occupy bar indices 4 to 29, so from index 29 on come the last DirectX
    // column, VST, then the bar's own "&Sampler" and "&Help".
    EXPECT_EQ(Bar4.mid(29), QStringList({"DirectX - Z&", "VST", "&Sampler", "&Help"}));
    for (int N = 0; N < Menus.PlugInColumnCount; ++N) {
        EXPECT_EQ(Bar.actions().indexOf(Menus.MenuBarItems[N]), N + 4);
        EXPECT_TRUE(Menus.MenuBarItems[N]->isVisible()) << N;
    }
    EXPECT_EQ(Menus.MenuBarItems[26]->text(), "VST");
    // Balances the dlopen above.
    dlclose(Many);
}

TEST_F(PlugInMenusTest, AVSTFolderOfThousandsShowsWhatTheColumnsHoldAndCountsTheRest)
{
    const QString Top = Folder(QStringLiteral("vst"));
    QDir().mkpath(Top + QStringLiteral("/Sub"));
    for (int I = 0; I < 1000; ++I)
        ASSERT_TRUE(WriteFileBytes(Top + (I < 500 ? QStringLiteral("/Sub/S%1.so") : QStringLiteral("/P%1.so")).arg(I, 4, 10, QLatin1Char('0')), "x"));
    Menus.AddVSTPlugsToMenus(Top, QStringLiteral(QUILLET_LIBRARY), true);
    const QList<QAction*> Items = ItemsThroughMore(Menus.MenuBarItems[0]->menu());
    // The 500 files first (sorted before "Sub"), 280 of the sub-folder's (which keeps the file system's
    // order), and the 220 left out counted.
    ASSERT_EQ(Items.size(), 500 + 1 + 1);
    EXPECT_EQ(Items[499]->text(), "P0999");
    ASSERT_TRUE(Items[500]->menu());
    EXPECT_EQ(ItemsThroughMore(Items[500]->menu()).size(), 280);
    EXPECT_EQ(Items.last()->text(), "220 more effects not shown");
    EXPECT_FALSE(Items.last()->isEnabled());
}

TEST_F(PlugInMenusTest, DirectXItemsCarryTagHintAndClick)
{
    EffectCount = 31;
    ListDX(Menus, *Library, Folder(QStringLiteral("program")));
    QAction* Last = Menus.MenuBarItems[1]->menu()->actions().at(0);
    EXPECT_EQ(Last->text(), "Effect 30");
    EXPECT_EQ(Last->data().toInt(), 30);
    EXPECT_EQ(Last->statusTip(), "Show Effect 30");
    EXPECT_EQ(PlugInItemCaption(Last), "Effect 30");
    // Triggering passes the item to the DirectX callback, and also sets the presets path to
    // "program/Presets/" with its trailing slash and creates that folder.
    Last->trigger();
    EXPECT_EQ(DXClicks, QList<QAction*>{Last});
    EXPECT_EQ(PresetPath, QFile::encodeName(Folder(QStringLiteral("program/Presets/"))));
    EXPECT_TRUE(QDir(Folder(QStringLiteral("program/Presets"))).exists());
}

// With no effects the single item is disabled, and its status tip repeats its text instead of
// "Show ...".
TEST_F(PlugInMenusTest, NoEffectsGiveOneDisabledItem)
{
    ListDX(Menus, *Library, Folder(QStringLiteral("program")));
    const QList<QAction*> Items = Menus.MenuBarItems[0]->menu()->actions();
    ASSERT_EQ(Items.size(), 1);
    EXPECT_EQ(Items[0]->text(), "No plugins available");
    EXPECT_EQ(Items[0]->statusTip(), "No plugins available");
    EXPECT_FALSE(Items[0]->isEnabled());
}

TEST_F(PlugInMenusTest, FailedInitialisationDisablesDirectXAndBuildsNoColumn)
{
    InitResult = 5;
    {
        // Boxes lives only for this listing, so the message expectation covers just the first
        // ListDX.
        ScriptedMessages Boxes;
        Boxes.Expect(QStringLiteral("An error occured (code 5) while initializing the Marnex.dll library.\r\n\r\n"
                                    "DirectX plugins will be unavailable."),
                     plat::mtError, plat::mbOK, plat::mrOk);
        ListDX(Menus, *Library, Folder(QStringLiteral("program")));
    }
    EXPECT_TRUE(Library->Disabled);
    EXPECT_EQ(Menus.PlugInColumnCount, 0);
    EXPECT_EQ(Bar.actions().size(), 6);
    // A second listing from the now disabled library builds no column and, with no Boxes in scope,
    // is expected to raise no message.
    ListDX(Menus, *Library, Folder(QStringLiteral("program")));
    EXPECT_EQ(Menus.PlugInColumnCount, 0);
}

TEST_F(PlugInMenusTest, VSTFolderTreeBecomesSortedItemsWithRealPaths)
{
    const QString Top = MakeVSTTree();
    // True for the last argument leaves the column visible at once; the tests passing false show
    // it only after SetVisible(true).
    Menus.AddVSTPlugsToMenus(Top, QStringLiteral(QUILLET_LIBRARY), true);
    ASSERT_EQ(Menus.PlugInColumnCount, 1);
    QAction* Column = Menus.MenuBarItems[0];
    EXPECT_EQ(Column->text(), "VST");
    EXPECT_TRUE(Column->isVisible());
    EXPECT_EQ(Bar.actions().indexOf(Column), 4);
    const QList<QAction*> Items = Column->menu()->actions();
    // The extension is dropped from captions and '&' is doubled so it shows as a literal;
    // PlugInItemCaption returns the undoubled name.
    EXPECT_EQ(Captions(Items), QStringList({"Bass && Treble", "Delay", "delay", "Reverb"}));
    ASSERT_EQ(Items.size(), 4);
    ASSERT_TRUE(Items[1]->menu());
    const QList<QAction*> Sub = Items[1]->menu()->actions();
    EXPECT_EQ(Captions(Sub), QStringList{"Echo"});
    const struct {
        QAction* Item;
        const char* Caption;
        const char* Path;
    } Expected[] = {
        {Items[0], "Bass & Treble", "Bass & Treble.so"},
        {Items[2], "delay", "delay.SO"},
        {Items[3], "Reverb", "Reverb.so"},
        {Sub.value(0), "Echo", "Delay/Echo.so"},
    };
    for (const auto& Row : Expected) {
        ASSERT_TRUE(Row.Item);
        EXPECT_EQ(PlugInItemCaption(Row.Item), Row.Caption);
        // VSTItemPath is relative to the folder tree's top and keeps the file's own extension
        // case, as in "delay.SO".
        EXPECT_EQ(VSTItemPath(Row.Item), Row.Path);
        EXPECT_EQ(Row.Item->statusTip(), QStringLiteral("Show ") + Row.Caption);
        EXPECT_TRUE(QFile::exists(Top + QLatin1Char('/') + VSTItemPath(Row.Item)));
    }
    Sub[0]->trigger();
    EXPECT_EQ(VSTClicks, QList<QAction*>{Sub[0]});
}

TEST_F(PlugInMenusTest, ControlCharactersInNamesShowAsSpaces)
{
    // A DirectX effect whose plug-in names itself with a tab and a control character.
    ASSERT_TRUE(UseLadspaPlugIns(Folder(QStringLiteral("ladspa")), {QStringLiteral(LADSPA_HOSTILE_PLUGINS)}));
    TDLib Real(nullptr);
    ListDX(Menus, Real, Folder(QStringLiteral("program")));
    // A VST plug-in file named with a tab, in a sub-folder named with one.
    const QString Top = Folder(QStringLiteral("vst"));
    ASSERT_TRUE(QDir().mkpath(Top + QStringLiteral("/Sub\tFolder")));
    ASSERT_TRUE(WriteFileBytes(Top + QStringLiteral("/Tab\tName.so"), "x"));
    ASSERT_TRUE(WriteFileBytes(Top + QStringLiteral("/Sub\tFolder/Echo.so"), "x"));
    Menus.AddVSTPlugsToMenus(Top, QStringLiteral(QUILLET_LIBRARY), true);

    // The DirectX item is found by its start and end because its raw name holds a tab and a
    // control character.
    QAction* DX = nullptr;
    for (QAction* Item : Menus.MenuBarItems[0]->menu()->actions())
        if (Item->text().startsWith(QStringLiteral("Peer")) && Item->text().endsWith(QStringLiteral("Name")))
            DX = Item;
    // FirstVSTColumn counts columns from 1, so the VST column is MenuBarItems[FirstVSTColumn - 1].
    const QList<QAction*> VST = Menus.MenuBarItems[Menus.FirstVSTColumn - 1]->menu()->actions();
    ASSERT_TRUE(DX);
    ASSERT_EQ(VST.size(), 2);
    struct {
        QAction* Item;
        QString Shown;
    } const Cases[] = {
        {DX, QStringLiteral("Peer Tabbed Name")},
        {VST[0], QStringLiteral("Sub Folder")},
        {VST[1], QStringLiteral("Tab Name")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Shown.toStdString());
        EXPECT_EQ(Case.Item->text(), Case.Shown);
        EXPECT_EQ(PlugInItemCaption(Case.Item), Case.Shown);
        // Only items that open no sub-menu carry a "Show ..." status tip, so the "Sub Folder"
        // entry skips that check.
        if (!Case.Item->menu()) {
            EXPECT_EQ(Case.Item->statusTip(), QStringLiteral("Show ") + Case.Shown);
        }
    }
    // The file is still found under its own name.
    EXPECT_EQ(VSTItemPath(VST[1]), QStringLiteral("Tab\tName.so"));
}

// Accepted names end in ".so" in any letter case; "a.so.so", "x.so.bak", a bare "so", a ".dll" and
// the two named exclusions in any case are rejected.
TEST_F(PlugInMenusTest, PlugInFileNameRule)
{
    const struct {
        const char* Name;
        bool Listed;
    } Cases[] = {
        {"Reverb.so", true},       {"delay.SO", true},        {"x.so.bak", false},
        {"a.so.so", false},        {"ActiveMovie.so", false}, {"activemovie.SO", false},
        {"VSTDynamics.so", false}, {"so", false},             {"Reverb.dll", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(IsVSTPlugInFileName(QString::fromLatin1(Case.Name)), Case.Listed) << Case.Name;
}

TEST_F(PlugInMenusTest, NewVSTFolderReplacesOnlyTheVSTColumn)
{
    EffectCount = 31;
    ListDX(Menus, *Library, Folder(QStringLiteral("program")));
    // With 31 effects there are two DirectX columns, so the VST column becomes column 3, at
    // MenuBarItems[2].
    Menus.FirstVSTColumn = Menus.PlugInColumnCount + 1;
    const QList<QAction*> DirectX = Menus.MenuBarItems;
    const QString Tree = MakeVSTTree();
    Menus.AddVSTPlugsToMenus(Tree, QStringLiteral(QUILLET_LIBRARY), false);
    ASSERT_EQ(Menus.PlugInColumnCount, 3);
    EXPECT_EQ(Menus.MenuBarItems[2]->menu()->actions().size(), 4);

    const QString Other = Folder(QStringLiteral("other"));
    QDir().mkpath(Other);
    Menus.AddVSTPlugsToMenus(Other, QStringLiteral(QUILLET_LIBRARY), false);
    ASSERT_EQ(Menus.PlugInColumnCount, 3);
    // The rebuild keeps the very same DirectX QAction objects, not copies with equal captions.
    EXPECT_EQ(Menus.MenuBarItems.mid(0, 2), DirectX);
    EXPECT_EQ(Menus.MenuBarItems[0]->menu()->actions().size(), 30);
    EXPECT_EQ(Captions(Menus.MenuBarItems[2]->menu()->actions()), QStringList{"No plugins available"});
    EXPECT_EQ(Captions(Bar.actions()), QStringList({"&File", "&Edit", "&View", "&Process", "D&irectX",
                                                    "Di&rectX - B", "VST", "&Sampler", "&Help"}));

    // A folder that does not exist: no column and no message.
    Menus.AddVSTPlugsToMenus(Folder(QStringLiteral("missing")), QStringLiteral(QUILLET_LIBRARY), false);
    // The missing folder removes the VST column, leaving the six own captions plus two DirectX
    // columns, 8 in all.
    EXPECT_EQ(Menus.PlugInColumnCount, 2);
    EXPECT_EQ(Bar.actions().size(), 8);

    // No library beside the program: the message, and the columns stay as they are.
    Menus.AddVSTPlugsToMenus(Other, QStringLiteral(QUILLET_LIBRARY), false);
    {
        ScriptedMessages Boxes;
        Boxes.Expect(NoQuilletText, plat::mtError, plat::mbOK, plat::mrOk);
        // The library path names no file, so the message appears and the VST column built from
        // Other stays as it was.
        Menus.AddVSTPlugsToMenus(Tree, Folder(QStringLiteral("libQuillet.so")), false);
    }
    EXPECT_EQ(Menus.PlugInColumnCount, 3);
    EXPECT_EQ(Captions(Menus.MenuBarItems[2]->menu()->actions()), QStringList{"No plugins available"});

    Menus.SetVisible(true);
    for (QAction* Column : Menus.MenuBarItems)
        EXPECT_TRUE(Column->isVisible());
}

}  // namespace
