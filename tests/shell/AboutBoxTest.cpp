// The about box: the edition's caption, the build's version line, a fixed-size tool window kept on top
// and centred on the screen; and the version split of a file version.

#include "tests/shell/ShellFixture.h"

#include "shell/HostDialogRunner.h"
#include "shell/OstrelAboutBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

class AboutBoxTest : public ShellTest, public ::testing::WithParamInterface<const TEdition*> {
public:
    void TearDown() override
    {
        SetHostDialogRunner({});
        ShellTest::TearDown();
    }
};

TEST_P(AboutBoxTest, HelpAboutShowsTheCaptionAndVersionInAFixedCentredToolWindow)
{
    const TEdition& Edition = *GetParam();
    ASSERT_TRUE(Start(Edition));
    int Shown = 0;
    SetHostDialogRunner([&](QDialog& Box) {
        ++Shown;
        auto& About = dynamic_cast<TOstrelAboutForm&>(Box);
        EXPECT_EQ(About.windowTitle(), &Edition == &OstrelEdition ? "About Ostrel" : "About Corvane (Advanced)");
        EXPECT_TRUE(QRegularExpression(R"(^Version \d+\.\d+\.\d+ / Build \d+$)").match(About.VersionLabel->text()).hasMatch())
            << About.VersionLabel->text().toStdString();
        EXPECT_TRUE(About.windowFlags().testFlag(Qt::Tool));
        EXPECT_TRUE(About.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(About.minimumSize(), About.maximumSize());
        const QPoint Offset = About.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        EXPECT_LE(Offset.manhattanLength(), 2);
        EXPECT_EQ(About.OKButton->text(), "OK");
        EXPECT_FALSE(About.ProgramIcon->pixmap().isNull());
        const QPixmap Picture = About.grab();
        EXPECT_EQ(Picture.size(), About.size());
        About.OKButton->click();
        EXPECT_EQ(About.result(), QDialog::Accepted);
        return true;
    });
    MainForm->HelpAboutItemClick();
    EXPECT_EQ(Shown, 1);
}

INSTANTIATE_TEST_SUITE_P(Editions, AboutBoxTest, ::testing::Values(&OstrelEdition, &CorvaneEdition),
                         [](const auto& Info) { return Info.param->Product().toStdString(); });

TEST(AboutBoxVersion, OnlyTheRunningProgramCarriesTheBuildsVersion)
{
    TOstrelAboutForm About;
    QString Version, Build;
    About.GetVersionStrings(QCoreApplication::applicationFilePath(), Version, Build);
    EXPECT_EQ(About.VersionLabel->text(), "Version " + Version + " / Build " + Build);
    EXPECT_FALSE(Version.isEmpty());
    EXPECT_FALSE(Build.isEmpty());

    const QString Other = TestDir() + "/other";
    ASSERT_TRUE(WriteFileBytes(Other, "x"));
    for (const QString& Name : {Other, TestDir() + "/missing"}) {
        Version = Build = "left over";
        About.GetVersionStrings(Name, Version, Build);
        EXPECT_TRUE(Version.isEmpty() && Build.isEmpty()) << Name.toStdString();
    }
}

TEST(AboutBoxVersion, FileVersionSplitsIntoVersionAndBuild)
{
    const struct {
        const char* FileVersion;
        const char* Version;
        const char* Build;
    } Cases[] = {
        {"1.2.1.4", "1.2.1", "4"}, {"1.0.0", "1.0.0", "0"},  {"7", "7.0.0", "0"},    {"10.20.30.65535", "10.20.30", "65535"},
        {"", "", ""},              {"1.2.3.4.5", "", ""},    {"1.x.3", "", ""},      {"1.65536", "", ""},
    };
    for (const auto& Case : Cases) {
        QString Version = "left over", Build = "left over";
        SplitFileVersion(Case.FileVersion, Version, Build);
        EXPECT_EQ(Version, Case.Version) << Case.FileVersion;
        EXPECT_EQ(Build, Case.Build) << Case.FileVersion;
    }
}
