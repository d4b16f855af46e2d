// The plug-in columns in the main window: built on the first showing after the Process menu, hidden
// without a document, shown with one, and a new VST folder in Preferences that rebuilds only the VST
// column.

#include "tests/shell/ShellFixture.h"

#include "effects/ui/PlugInMenus.h"
#include "shell/HostDialogRunner.h"
#include "shell/PreferencesDialog.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {

class PlugInMenusShellTest : public ShellTest {};

QStringList BarCaptions()
{
    QStringList Captions;
    for (const QAction* Item : MainForm->CoolWindowMain1->actions())
        Captions << Item->text();
    return Captions;
}

TEST_F(PlugInMenusShellTest, PreferencesVSTFolderRebuildsOnlyTheVSTColumn)
{
    const QString Folder = TestDir() + QStringLiteral("/vst");
    QDir().mkpath(Folder + QStringLiteral("/Delay"));
    ASSERT_TRUE(WriteFileBytes(Folder + QStringLiteral("/Delay/Echo.so"), "x"));
    SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}});
    StartAndShow();

    TPlugInMenus& Menus = *MainForm->PlugInMenus;
    // The effects are listed while the window goes on.
    ASSERT_TRUE(WaitUntil([&] { return !Menus.DXListPending(); }, 60000));
    ASSERT_EQ(Menus.PlugInColumnCount, 1);
    EXPECT_EQ(Menus.FirstVSTColumn, 2);
    QAction* DirectX = Menus.MenuBarItems[0];
    EXPECT_EQ(BarCaptions(), QStringList({"&File", "&Edit", "&View", "&Process", "D&irectX", "&Sampler", "&Help"}));
    EXPECT_FALSE(DirectX->isVisible());

    const auto Previous = SetHostDialogRunner([&](QDialog& Host) {
        auto* Form = qobject_cast<TPreferencesDialog*>(&Host);
        if (Form == nullptr)
            return false;
        Form->VSTPathEdit->setText(Folder);
        Form->OKButtonClick();
        return Form->Accepted();
    });
    MainForm->Options1Click();
    SetHostDialogRunner(Previous);

    ASSERT_EQ(Menus.PlugInColumnCount, 2);
    EXPECT_EQ(Menus.MenuBarItems[0], DirectX);
    EXPECT_EQ(BarCaptions(),
              QStringList({"&File", "&Edit", "&View", "&Process", "D&irectX", "VST", "&Sampler", "&Help"}));
    QAction* Delay = Menus.MenuBarItems[1]->menu()->actions().value(0);
    ASSERT_TRUE(Delay && Delay->menu());
    EXPECT_EQ(VSTItemPath(Delay->menu()->actions().value(0)), "Delay/Echo.so");

    MainForm->EnableDocumentCommands(true);
    EXPECT_TRUE(DirectX->isVisible());
    EXPECT_TRUE(Menus.MenuBarItems[1]->isVisible());
    MainForm->EnableDocumentCommands(false);
    EXPECT_FALSE(Menus.MenuBarItems[1]->isVisible());
}

}  // namespace
