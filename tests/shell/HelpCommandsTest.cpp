// The application's help handler and the Help menu's commands: the edition's help file opened at its
// default topic and at context numbers (menu items, dialogs' Help buttons, F1), and the home page.

#include "tests/shell/ShellFixture.h"

#include "shell/ApplicationHelp.h"
#include "shell/OutsidePrograms.h"
#include "shell/EditMenu.h"
#include "shell/FileMenu.h"
#include "shell/HelpMenu.h"
#include "shell/LoopDivisionMenu.h"
#include "shell/ProcessMenu.h"
#include "shell/WavePopupMenu.h"
#include "engine/ui/ConvertDialog.h"
#include "engine/ui/NormaliseDialog.h"
#include "engine/ui/QuantiseDialog.h"
#include "engine/ui/StripSilenceDialog.h"
#include "sampler/ui/KeymapSettingsDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QUrl>

// SetUp swaps the desktop opener for one that records each address and returns OpenerAccepts, so
// the tests can see what would be opened.
class HelpTest : public ShellTest {
public:
    void SetUp() override
    {
        ShellTest::SetUp();
        SetDesktopOpener([this](const QUrl& Address) {
            Opened << Address.toString();
            return OpenerAccepts;
        });
    }

    void TearDown() override
    {
        // The opener's lambda captures this fixture and must not outlive it.
        SetDesktopOpener({});
        ShellTest::TearDown();
    }

    static void PressF1(QWidget* Control)
    {
        QKeyEvent F1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so any help request has been made by the
        // next line.
        QCoreApplication::sendEvent(Control, &F1);
    }

    // A help file in the test's folder.
    static QString MakeHelpFile(const QString& Name)
    {
        const QString File = TestDir() + "/" + Name;
        // The file must exist for help to open at all; AMissingHelpFileIsReported covers the other
        // case.
        WriteFileBytes(File, "help");
        return File;
    }

    QStringList Opened;
    bool OpenerAccepts = true;
};

class HelpFileTest : public HelpTest, public ::testing::WithParamInterface<const TEdition*> {};

TEST_P(HelpFileTest, TopicsAndContextsOpenTheEditionsHelpFileBesideTheProgram)
{
    const TEdition& Edition = *GetParam();
    ASSERT_TRUE(Start(Edition));
    // By default the edition's help file is expected in the program's folder. The test then points
    // HelpFile at a real file in its own folder.
    EXPECT_EQ(MainForm->HelpFile, QCoreApplication::applicationDirPath() + "/" + Edition.HelpFile.toString());
    MainForm->HelpFile = MakeHelpFile(Edition.HelpFile.toString());
    const QString File = "file://" + MainForm->HelpFile;

    MainForm->HelpFileItemClick();
    MainForm->TipItemClick();
    // The call reports the request as handled.
    EXPECT_TRUE(ApplicationHelpContext(52));  // a dialog's Help button
    // F1 asks for the context of the control that gets it, or of its nearest parent that carries one.
    PressF1(MainForm->WaveView);
    QDialog Dialog;
    Dialog.setProperty(HelpContextProperty, 36);
    // The field carries no context of its own, so F1 on it finds the dialog's 36.
    auto* Field = new QLineEdit(&Dialog);
    PressF1(Field);
    // No context anywhere up the chain opens the default topic.
    QDialog Bare;
    PressF1(&Bare);

    // In order: the help item opens the default topic, the tip item opens 41, the Help button
    // opens 52, F1 on the wave view opens 34, F1 on the field opens its dialog's 36, and F1 on the
    // bare dialog opens the plain file.
    EXPECT_EQ(Opened, (QStringList{File, File + "#context-41", File + "#context-52", File + "#context-34",
                                   File + "#context-36", File}));
}

// Each instance is named after the edition's product.
INSTANTIATE_TEST_SUITE_P(Editions, HelpFileTest, ::testing::Values(&OstrelEdition, &CorvaneEdition),
                         [](const auto& Info) { return Info.param->Product().toStdString(); });

TEST_F(HelpTest, HandlerTakesTheRequestAndDoesNothingWhileTheProgramEnds)
{
    ASSERT_TRUE(Start());
    MainForm->HelpFile = MakeHelpFile("Ostrel.chm");
    bool CallHelp = true;
    // Handling the request itself, DoHelp returns true and clears CallHelp.
    EXPECT_TRUE(MainForm->DoHelp(HELP_CONTEXT, 22, CallHelp));
    EXPECT_FALSE(CallHelp);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].endsWith("Ostrel.chm#context-22"));

    // While the main form closes, requests are declined: false is returned, CallHelp is left set
    // and nothing opens.
    MainFormClosing = true;
    CallHelp = true;
    EXPECT_FALSE(MainForm->DoHelp(HELP_CONTENTS, 0, CallHelp));
    EXPECT_TRUE(CallHelp);
    EXPECT_EQ(Opened.size(), 1);
}

TEST_F(HelpTest, HomePageOpensWithTheDesktopsOpenerOrNamesItsAddress)
{
    ASSERT_TRUE(Start());
    // The home page goes through the same opener, which records its address.
    MainForm->h1Click();
    ASSERT_EQ(Opened.size(), 1);
    const QString Address = Opened[0];
    EXPECT_TRUE(Address.startsWith("https://"));

    // When the opener refuses, an error box names that same address.
    OpenerAccepts = false;
    ScriptedMessages Boxes;
    Boxes.Expect("Error opening homepage\r\nCheck browser is installed, and go to\r\n" + Address, plat::mtError,
                 plat::mbOK, plat::mrOk);
    MainForm->h1Click();
}

// F1 over the menus, the wave view's popup items and the dialogs asks for the context they carry.
TEST_F(HelpTest, EachMenuPopupItemAndDialogCarriesItsContext)
{
    ASSERT_TRUE(Start());
    MainForm->HelpFile = MakeHelpFile("Ostrel.chm");
    const QString File = "file://" + MainForm->HelpFile;
    TWavePopupMenu& Popup = *MainForm->PopupMenu1;
    Popup.EnableSegmentItems(true);
    for (QAction* Zoom : {MainForm->PopUpZts, MainForm->PopupZin, MainForm->PopUpZout, MainForm->PopUp11})
        Zoom->setEnabled(true);
    TBitForm Quantise(MainForm);
    TConvertForm Convert(MainForm);
    TNormForm Normalise(MainForm);
    TStripForm Strip(MainForm);
    TKeymapSettingsDialog Keymap(MainForm);

    const struct {
        const char* Name;
        QWidget* Control;
        QAction* Active;  // the item the mouse rests on in a menu
        int Context;
    } Cases[] = {
        {"File menu", CoolFilePopup, nullptr, 32},
        {"Edit menu", CoolEditOstrelPopup, nullptr, 33},
        {"Process menu", CoolProcessPopup, nullptr, 35},
        {"Cut Loop To menu", CoolCutPopup, nullptr, 35},
        {"Help menu", CoolHelpPopup, nullptr, 18},
        {"Save Segment", &Popup, Popup.PopUpSave, 21},
        {"Zoom In", &Popup, MainForm->PopupZin, 22},
        {"Zoom Out", &Popup, MainForm->PopUpZout, 23},
        {"Zoom (1:1)", &Popup, MainForm->PopUp11, 24},
        {"Zoom To Segment", &Popup, MainForm->PopUpZts, 25},
        {"Tools", &Popup, Popup.ToolItems->menuAction(), 26},
        {"a tool", Popup.ToolItems, Popup.ToolItems->actions().value(0), 26},
        {"Edit", &Popup, Popup.EditItems->menuAction(), 28},
        {"Copy Segment", Popup.EditItems, Popup.CopySegment1, 28},
        {"Play Sample", &Popup, Popup.PopUpPlay, 29},
        {"L locator", MainForm->LeftLocatorButton, nullptr, 34},
        {"Quantise", &Quantise, nullptr, 35},
        {"Convert", &Convert, nullptr, 35},
        {"Normalise", &Normalise, nullptr, 35},
        {"Remove silence", &Strip, nullptr, 52},
        {"keymap", &Keymap, nullptr, 3},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Opened.clear();
        // Only menus take an active item. A null item leaves the whole menu's context to answer.
        if (auto* Menu = qobject_cast<QMenu*>(Case.Control))
            Menu->setActiveAction(Case.Active);
        PressF1(Case.Control);
        EXPECT_EQ(Opened, QStringList{File + "#context-" + QString::number(Case.Context)});
    }
}

TEST_F(HelpTest, AMissingHelpFileIsReported)
{
    ASSERT_TRUE(Start());
    // This path is never written, so the help file is missing.
    MainForm->HelpFile = TestDir() + "/Ostrel.chm";
    ScriptedMessages Boxes;
    // One box for each request, the Help item and F1, and nothing ever reaches the opener.
    for (int Request = 0; Request < 2; ++Request)
        Boxes.Expect("Unable to open help;\r\n\r\nThe help file " + MainForm->HelpFile + " was not found.",
                     plat::mtError, plat::mbOK, plat::mrOk);
    MainForm->HelpFileItemClick();
    PressF1(MainForm->WaveView);
    EXPECT_TRUE(Opened.isEmpty());
}
