// libMarnex.so at program start, in both editions: without it the program says so once and runs on
// without DirectX columns; with it the effect host is bound, its column stands in the menu bar and its
// preset files go to the user's data folder.

#include "tests/shell/ShellFixture.h"

#include "effects/DirectXLibrary.h"
#include "effects/ui/PlugInMenus.h"
#include "engine/DocumentState.h"

#include <QAction>
#include <QFileInfo>
#include <QMenuBar>

namespace {

const QString LibraryMissing =
    QStringLiteral("The DirectX support dll (Marnex.dll) could not be found.\r\n\r\nDirectX plugins will be unavailable.");

class EffectLibraryStartTest : public ShellTest, public ::testing::WithParamInterface<const TEdition*> {
public:
    void TearDown() override
    {
        ShellTest::TearDown();
        TDLib::SetLibraryPath(QString());
    }

    static int DirectXColumns()
    {
        int Count = 0;
        for (QAction* Item : MainForm->CoolWindowMain1->actions())
            Count += Item->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("DirectX")) ? 1 : 0;
        return Count;
    }
};

TEST_P(EffectLibraryStartTest, WithoutTheLibraryTheProgramSaysSoOnceAndRunsOn)
{
    TDLib::SetLibraryPath(TestDir() + QStringLiteral("/libMarnex.so"));
    ScriptedMessages Boxes;
    Boxes.Expect(LibraryMissing, plat::mtError, plat::mbOK, plat::mrOk);
    StartAndShow(*GetParam());
    Boxes.VerifyAllShown();
    ASSERT_NE(MainForm->DXLib, nullptr);
    EXPECT_TRUE(MainForm->DXLib->Disabled);
    EXPECT_EQ(DirectXColumns(), 0);
    EXPECT_FALSE(MainForm->IsBusy());
    ASSERT_TRUE(CloseMainForm());
}

TEST_P(EffectLibraryStartTest, WithTheLibraryItsEffectsAreAtHand)
{
    // The library beside the test program, as beside the programs.
    StartAndShow(*GetParam());
    ASSERT_NE(MainForm->DXLib, nullptr);
    EXPECT_FALSE(MainForm->DXLib->Disabled);
    EXPECT_NE(MainForm->DXLib->ModuleHandle, nullptr);
    EXPECT_NE(MainForm->DXLib->SetInternalPreset, nullptr) << "the last name bound";
    // The effects are listed while the window goes on.
    ASSERT_TRUE(WaitUntil([] { return !MainForm->PlugInMenus->DXListPending(); }, 60000));
    EXPECT_EQ(DirectXColumns(), 1);
    // Large presets go to the user's own data folder: the program's folder is not the user's to write.
    EXPECT_TRUE(QFileInfo(TestDir() + QStringLiteral("/data/quorvel/Presets")).isDir());
    ASSERT_TRUE(CloseMainForm());
}

INSTANTIATE_TEST_SUITE_P(Editions, EffectLibraryStartTest, ::testing::Values(&OstrelEdition, &CorvaneEdition),
                         [](const auto& Info) { return Info.param->Product().toStdString(); });

}  // namespace
