// The application's help handler and the Help menu's commands: the edition's help file opened at its
// default topic and at context numbers (menu items, dialogs' Help buttons, F1), and the home page.

#include "tests/shell/ShellFixture.h"

#include "shell/ApplicationHelp.h"
#include "shell/OutsidePrograms.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>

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
        SetDesktopOpener({});
        ShellTest::TearDown();
    }

    static void PressF1(QWidget* Control)
    {
        QKeyEvent F1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(Control, &F1);
    }

    QStringList Opened;
    bool OpenerAccepts = true;
};

class HelpFileTest : public HelpTest, public ::testing::WithParamInterface<const TEdition*> {};

TEST_P(HelpFileTest, TopicsAndContextsOpenTheEditionsHelpFileBesideTheProgram)
{
    const TEdition& Edition = *GetParam();
    ASSERT_TRUE(Start(Edition));
    const QString File = "file://" + QCoreApplication::applicationDirPath() + "/" + Edition.HelpFile.toString();

    MainForm->HelpFileItemClick();
    MainForm->TipItemClick();
    EXPECT_TRUE(ApplicationHelpContext(52));  // a dialog's Help button
    // F1 asks for the context of the control that gets it, or of its nearest parent that carries one.
    PressF1(MainForm->WaveView);
    QDialog Dialog;
    Dialog.setProperty(HelpContextProperty, 36);
    auto* Field = new QLineEdit(&Dialog);
    PressF1(Field);
    QDialog Bare;
    PressF1(&Bare);

    EXPECT_EQ(Opened, (QStringList{File, File + "#context-41", File + "#context-52", File + "#context-34",
                                   File + "#context-36", File}));
}

INSTANTIATE_TEST_SUITE_P(Editions, HelpFileTest, ::testing::Values(&OstrelEdition, &CorvaneEdition),
                         [](const auto& Info) { return Info.param->Product().toStdString(); });

TEST_F(HelpTest, HandlerTakesTheRequestAndDoesNothingWhileTheProgramEnds)
{
    ASSERT_TRUE(Start());
    bool CallHelp = true;
    EXPECT_TRUE(MainForm->DoHelp(HELP_CONTEXT, 22, CallHelp));
    EXPECT_FALSE(CallHelp);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].endsWith("Ostrel.chm#context-22"));

    MainFormClosing = true;
    CallHelp = true;
    EXPECT_FALSE(MainForm->DoHelp(HELP_CONTENTS, 0, CallHelp));
    EXPECT_TRUE(CallHelp);
    EXPECT_EQ(Opened.size(), 1);
}

TEST_F(HelpTest, HomePageOpensWithTheDesktopsOpenerOrNamesItsAddress)
{
    ASSERT_TRUE(Start());
    MainForm->h1Click();
    ASSERT_EQ(Opened.size(), 1);
    const QString Address = Opened[0];
    EXPECT_TRUE(Address.startsWith("https://"));

    OpenerAccepts = false;
    ScriptedMessages Boxes;
    Boxes.Expect("Error opening homepage\r\nCheck browser is installed, and go to\r\n" + Address, plat::mtError,
                 plat::mbOK, plat::mrOk);
    MainForm->h1Click();
}
