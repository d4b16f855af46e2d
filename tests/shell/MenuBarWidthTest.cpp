// The main window with more effects than its menu bar can show beside each other (8,192 listed, 26
// DirectX columns and a VST column), on a 1,440 x 900 screen, for both programs: the window and its
// menu bar keep to the screen, at the size the settings give and maximised, and every menu of the bar
// is reachable with the mouse, in the bar or through its extension button, and opens. The check runs
// in a child process that has a screen of that size.

#include "tests/shell/FileCommandsFixture.h"

#include "effects/DirectXLibrary.h"
#include "effects/VSTLibrary.h"
#include "effects/ui/PlugInMenus.h"
#include "tests/support/ChildTest.h"
#include "tests/support/LadspaPlugIns.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

const QSize LaptopScreen(1440, 900);

class MenuBarWidthTest : public FileCommandsTest {
public:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
        TVSTLib::SetLibraryPath(QStringLiteral(QUILLET_LIBRARY));
    }

    void TearDown() override
    {
        FileCommandsTest::TearDown();
        TDLib::SetLibraryPath(QString());
        TVSTLib::SetLibraryPath(QString());
    }

    // The main window of Edition with a document open and every plug-in column built.
    void StartEdition(const TEdition& Edition)
    {
        ASSERT_TRUE(UseLadspaPlugIns(Path(QStringLiteral("ladspa")),
                                     {QStringLiteral(LADSPA_MANY_PLUGINS), QStringLiteral(LADSPA_MORE_PLUGINS)}));
        const QString VSTFolder = Path(QStringLiteral("vst"));
        QDir().mkpath(VSTFolder);
        ASSERT_TRUE(WriteFileBytes(VSTFolder + QStringLiteral("/Echo.so"), "x"));
        SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}, {"ScanWaveOnLoad", "false"},
                   {"OpenDir", TestDir()}, {"SaveDir", TestDir()}, {"VSTPath", VSTFolder}},
                  Edition);
        StartAndShow(Edition);
        TPlugInMenus& Menus = *MainForm->PlugInMenus;
        ASSERT_TRUE(WaitUntil([&] { return !Menus.DXListPending(); }, 120000));
        ASSERT_EQ(MainForm->DXLib->GetNumPlugs(), 8192);
        ASSERT_EQ(Menus.PlugInColumnCount, Edition.VSTPlugins ? 27 : 26);
        Load(MakeSound(QStringLiteral("document.wav")));
        ASSERT_TRUE(FileLoaded);
    }
};

// The bar's extension button, which holds the menus that do not fit beside the others.
QToolButton* ExtensionButton(QMenuBar& Bar)
{
    return Bar.findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// A press and a release of the left button at At in Widget.
void Click(QWidget* Widget, const QPoint& At)
{
    const QPoint Global = Widget->mapToGlobal(At);
    QMouseEvent Press(QEvent::MouseButtonPress, At, Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &Press);
    QMouseEvent Release(QEvent::MouseButtonRelease, At, Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &Release);
}

void CloseMenus()
{
    while (QWidget* Popup = QApplication::activePopupWidget())
        Popup->close();
}

// Clicks Item's place in the extension's menu and waits for Item's menu; true when it opened.
bool OpenThroughExtension(QMenuBar& Bar, QAction* Item)
{
    QToolButton* Button = ExtensionButton(Bar);
    bool Opened = false;
    // The button's menu runs a loop of its own; the click on the item happens inside it.
    QTimer::singleShot(0, &Bar, [&] {
        QMenu* Extension = Button->menu();
        if (Extension != nullptr && WaitUntil([&] { return Extension->isVisible(); })) {
            Click(Extension, Extension->actionGeometry(Item).center());
            Opened = WaitUntil([&] { return Item->menu()->isVisible(); });
        }
        CloseMenus();
    });
    Click(Button, Button->rect().center());
    WaitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    return Opened;
}

// Every menu of the window's bar is either whole in the bar, clear of the extension button, or in the
// extension's menu, and a click there opens it.
void ExpectEveryMenuOpens(const char* State)
{
    SCOPED_TRACE(State);
    QMenuBar& Bar = *MainForm->CoolWindowMain1;
    QCoreApplication::processEvents();
    EXPECT_LE(Bar.mapTo(MainForm, QPoint(Bar.width(), 0)).x(), MainForm->width()) << "the bar ends inside the window";
    const QToolButton* Button = ExtensionButton(Bar);
    ASSERT_TRUE(Button && Button->isVisible()) << "no button holds the menus that do not fit";
    EXPECT_TRUE(Bar.rect().contains(Button->geometry()));
    const QList<QAction*> Extended = Button->menu()->actions();
    QStringList Shown;
    for (QAction* Item : Bar.actions()) {
        if (!Item->isVisible())
            continue;
        ASSERT_TRUE(Item->menu()) << Item->text().toStdString();
        Shown << Item->text();
        SCOPED_TRACE(Item->text().toStdString());
        if (Extended.contains(Item)) {
            EXPECT_TRUE(OpenThroughExtension(Bar, Item));
        } else {
            const QRect Place = Bar.actionGeometry(Item);
            EXPECT_TRUE(Bar.rect().contains(Place));
            EXPECT_FALSE(Place.intersects(Button->geometry()));
            Click(&Bar, Place.center());
            EXPECT_TRUE(WaitUntil([&] { return Item->menu()->isVisible(); }));
            CloseMenus();
        }
    }
    const TPlugInMenus& Menus = *MainForm->PlugInMenus;
    QStringList Expected = {"&File", "&Edit", "&View", "&Process"};
    for (const QAction* Column : Menus.MenuBarItems)
        Expected << Column->text();
    Expected << "&Sampler" << "&Help";
    EXPECT_EQ(Shown, Expected);
}

void ExpectInsideScreen(const char* State)
{
    SCOPED_TRACE(State);
    const QRect Screen = MainForm->screen()->availableGeometry();
    EXPECT_TRUE(Screen.contains(MainForm->frameGeometry())) << "the window's frame fits the screen";
    EXPECT_LT(MainForm->minimumSizeHint().expandedTo(MainForm->minimumSize()).width(), Screen.width());
}

// Runs the check in a child process whose screen is LaptopScreen.
TEST(MenuBarWidthScreen, ManyEffectsKeepTheWindowOnTheScreenAndEveryMenuReachable)
{
    TChildTest(QStringLiteral("MenuBarWidthTest.DISABLED_ManyEffects")).RunOnScreen(LaptopScreen);
}

TEST_F(MenuBarWidthTest, DISABLED_ManyEffects)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), LaptopScreen);
    for (const TEdition* Edition : {&OstrelEdition, &CorvaneEdition}) {
        SCOPED_TRACE(Edition->Product().toStdString());
        ASSERT_NO_FATAL_FAILURE(StartEdition(*Edition));
        ExpectInsideScreen("at the size of the settings");
        ExpectEveryMenuOpens("at the size of the settings");
        MainForm->showMaximized();
        ASSERT_TRUE(WaitUntil([] { return MainForm->isMaximized(); }));
        QCoreApplication::processEvents();
        ExpectInsideScreen("maximised");
        ExpectEveryMenuOpens("maximised");

        ASSERT_TRUE(CloseMainForm());
        DestroyApplicationForms();
        ResetShellState();
    }
}

}  // namespace
