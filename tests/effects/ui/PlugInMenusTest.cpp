// The plug-in columns of a menu bar: DirectX columns of 30 items with their captions, accelerators,
// tags and hints; the VST column built from a folder tree (the ".so" rule, sorting, sub-menus, link
// loops, real relative paths); a rebuild that replaces only the VST column; the failures.

#include "effects/DirectXLibrary.h"
#include "effects/ui/PlugInMenus.h"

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

namespace {

const QString NoQuilletText
    = QStringLiteral("The VST support dll (Quillet.dll) could not be found.\r\n\r\nVST plugins will be unavailable.");

// The effect list the stand-in enumeration hands out.
int EffectCount = 0;
int InitResult = 0;
QByteArray PresetPath;
std::u16string Names[80];

int32_t FakeInitPlugins()
{
    return InitResult;
}

int32_t FakeGetNumPlugs()
{
    return EffectCount;
}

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

QStringList Captions(const QList<QAction*>& Items)
{
    QStringList Texts;
    for (const QAction* Item : Items)
        Texts << Item->text();
    return Texts;
}

class PlugInMenusTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* Caption : {"&File", "&Edit", "&View", "&Process", "&Sampler", "&Help"})
            Bar.addAction(QString::fromLatin1(Caption));
        TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
        Library = std::make_unique<TDLib>(nullptr);
        Library->InitPlugins = FakeInitPlugins;
        Library->GetNumPlugs = FakeGetNumPlugs;
        Library->GetNextPlugInName = FakeGetNextPlugInName;
        Library->SetPath = FakeSetPath;
        InitResult = 0;
        EffectCount = 0;
        PresetPath.clear();
    }
    void TearDown() override { TDLib::SetLibraryPath(QString()); }

    QString Folder(const QString& Name) const { return TestDir() + QLatin1Char('/') + Name; }

    // Reverb.so, delay.SO, x.so.bak, ActiveMovie.so, a.so.so, "Bass & Treble.so", an empty folder,
    // Delay/Echo.so and Delay/loop pointing back at the top.
    QString MakeVSTTree() const
    {
        const QString Top = Folder(QStringLiteral("vst"));
        QDir().mkpath(Top + QStringLiteral("/Empty"));
        QDir().mkpath(Top + QStringLiteral("/Delay"));
        for (const char* Name : {"Reverb.so", "delay.SO", "x.so.bak", "ActiveMovie.so", "a.so.so", "Bass & Treble.so",
                                 "Delay/Echo.so"})
            EXPECT_TRUE(WriteFileBytes(Top + QLatin1Char('/') + QString::fromLatin1(Name), "x"));
        EXPECT_TRUE(QFile::link(Top, Top + QStringLiteral("/Delay/loop")));
        return Top;
    }

    QMenuBar Bar;
    std::unique_ptr<TDLib> Library;
    QList<QAction*> DXClicks;
    QList<QAction*> VSTClicks;
    TPlugInMenus Menus{&Bar, [this](QAction* Item) { DXClicks << Item; }, [this](QAction* Item) { VSTClicks << Item; }};
};

TEST_F(PlugInMenusTest, DirectXEffectsFillColumnsOfThirty)
{
    struct {
        int Effects;
        QStringList Columns;
        QList<int> ItemCounts;
    } const Cases[] = {
        {31, {"D&irectX", "Di&rectX - B"}, {30, 1}},
        {30, {"D&irectX", "Di&rectX - B"}, {30, 0}},
        {61, {"D&irectX", "Di&rectX - B", "Dir&ectX - C"}, {30, 30, 1}},
        {0, {"D&irectX"}, {1}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Effects);
        TPlugInMenus Columns(&Bar, [](QAction*) {}, [](QAction*) {});
        EffectCount = Case.Effects;
        Columns.AddDXPlugsToMenus(*Library, Folder(QStringLiteral("program")));
        EXPECT_EQ(Columns.PlugInColumnCount, Case.Columns.size());
        EXPECT_EQ(Captions(Columns.MenuBarItems), Case.Columns);
        for (int N = 0; N < Case.Columns.size(); ++N) {
            EXPECT_EQ(Bar.actions().indexOf(Columns.MenuBarItems[N]), N + 4);
            EXPECT_FALSE(Columns.MenuBarItems[N]->isVisible());
            EXPECT_EQ(Columns.MenuBarItems[N]->menu()->actions().size(), Case.ItemCounts[N]);
        }
        EXPECT_EQ(Bar.actions().last()->text(), "&Help");
    }
}

TEST_F(PlugInMenusTest, DirectXItemsCarryTagHintAndClick)
{
    EffectCount = 31;
    Menus.AddDXPlugsToMenus(*Library, Folder(QStringLiteral("program")));
    QAction* Last = Menus.MenuBarItems[1]->menu()->actions().at(0);
    EXPECT_EQ(Last->text(), "Effect 30");
    EXPECT_EQ(Last->data().toInt(), 30);
    EXPECT_EQ(Last->statusTip(), "Show Effect 30");
    EXPECT_EQ(PlugInItemCaption(Last), "Effect 30");
    Last->trigger();
    EXPECT_EQ(DXClicks, QList<QAction*>{Last});
    EXPECT_EQ(PresetPath, QFile::encodeName(Folder(QStringLiteral("program/Presets/"))));
    EXPECT_TRUE(QDir(Folder(QStringLiteral("program/Presets"))).exists());
}

TEST_F(PlugInMenusTest, NoEffectsGiveOneDisabledItem)
{
    Menus.AddDXPlugsToMenus(*Library, Folder(QStringLiteral("program")));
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
        ScriptedMessages Boxes;
        Boxes.Expect(QStringLiteral("An error occured (code 5) while initializing the Marnex.dll library.\r\n\r\n"
                                    "DirectX plugins will be unavailable."),
                     plat::mtError, plat::mbOK, plat::mrOk);
        Menus.AddDXPlugsToMenus(*Library, Folder(QStringLiteral("program")));
    }
    EXPECT_TRUE(Library->Disabled);
    EXPECT_EQ(Menus.PlugInColumnCount, 0);
    EXPECT_EQ(Bar.actions().size(), 6);
    Menus.AddDXPlugsToMenus(*Library, Folder(QStringLiteral("program")));
    EXPECT_EQ(Menus.PlugInColumnCount, 0);
}

TEST_F(PlugInMenusTest, VSTFolderTreeBecomesSortedItemsWithRealPaths)
{
    const QString Top = MakeVSTTree();
    Menus.AddVSTPlugsToMenus(Top, QStringLiteral(QUILLET_LIBRARY), true);
    ASSERT_EQ(Menus.PlugInColumnCount, 1);
    QAction* Column = Menus.MenuBarItems[0];
    EXPECT_EQ(Column->text(), "VST");
    EXPECT_TRUE(Column->isVisible());
    EXPECT_EQ(Bar.actions().indexOf(Column), 4);
    const QList<QAction*> Items = Column->menu()->actions();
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
    Menus.AddDXPlugsToMenus(Real, Folder(QStringLiteral("program")));
    // A VST plug-in file named with a tab, in a sub-folder named with one.
    const QString Top = Folder(QStringLiteral("vst"));
    ASSERT_TRUE(QDir().mkpath(Top + QStringLiteral("/Sub\tFolder")));
    ASSERT_TRUE(WriteFileBytes(Top + QStringLiteral("/Tab\tName.so"), "x"));
    ASSERT_TRUE(WriteFileBytes(Top + QStringLiteral("/Sub\tFolder/Echo.so"), "x"));
    Menus.AddVSTPlugsToMenus(Top, QStringLiteral(QUILLET_LIBRARY), true);

    QAction* DX = nullptr;
    for (QAction* Item : Menus.MenuBarItems[0]->menu()->actions())
        if (Item->text().startsWith(QStringLiteral("Peer")) && Item->text().endsWith(QStringLiteral("Name")))
            DX = Item;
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
        if (!Case.Item->menu()) {
            EXPECT_EQ(Case.Item->statusTip(), QStringLiteral("Show ") + Case.Shown);
        }
    }
    // The file is still found under its own name.
    EXPECT_EQ(VSTItemPath(VST[1]), QStringLiteral("Tab\tName.so"));
}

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
    Menus.AddDXPlugsToMenus(*Library, Folder(QStringLiteral("program")));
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
    EXPECT_EQ(Menus.MenuBarItems.mid(0, 2), DirectX);
    EXPECT_EQ(Menus.MenuBarItems[0]->menu()->actions().size(), 30);
    EXPECT_EQ(Captions(Menus.MenuBarItems[2]->menu()->actions()), QStringList{"No plugins available"});
    EXPECT_EQ(Captions(Bar.actions()), QStringList({"&File", "&Edit", "&View", "&Process", "D&irectX",
                                                    "Di&rectX - B", "VST", "&Sampler", "&Help"}));

    // A folder that does not exist: no column and no message.
    Menus.AddVSTPlugsToMenus(Folder(QStringLiteral("missing")), QStringLiteral(QUILLET_LIBRARY), false);
    EXPECT_EQ(Menus.PlugInColumnCount, 2);
    EXPECT_EQ(Bar.actions().size(), 8);

    // No library beside the program: the message, and the columns stay as they are.
    Menus.AddVSTPlugsToMenus(Other, QStringLiteral(QUILLET_LIBRARY), false);
    {
        ScriptedMessages Boxes;
        Boxes.Expect(NoQuilletText, plat::mtError, plat::mbOK, plat::mrOk);
        Menus.AddVSTPlugsToMenus(Tree, Folder(QStringLiteral("libQuillet.so")), false);
    }
    EXPECT_EQ(Menus.PlugInColumnCount, 3);
    EXPECT_EQ(Captions(Menus.MenuBarItems[2]->menu()->actions()), QStringList{"No plugins available"});

    Menus.SetVisible(true);
    for (QAction* Column : Menus.MenuBarItems)
        EXPECT_TRUE(Column->isVisible());
}

}  // namespace
