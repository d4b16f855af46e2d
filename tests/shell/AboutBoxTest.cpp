// The about box: the edition's caption, the build's version line, a fixed-size tool window kept on top
// and centred on the screen; and the version split of a file version.

#include "tests/shell/ShellFixture.h"

#include "shell/HostDialogRunner.h"
#include "shell/OstrelAboutBox.h"

#include <QCoreApplication>
#include <QImage>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

namespace {

// IsTrace counts a pixel as trace only when red is above 0xC0, green lies strictly between 0x40
// and 0xC0 and blue is below 0x60. The background colour checked below, 0x004080, fails on red, so
// it never counts.
bool IsTrace(QRgb Pixel)
{
    return qRed(Pixel) > 0xC0 && qGreen(Pixel) > 0x40 && qGreen(Pixel) < 0xC0 && qBlue(Pixel) < 0x60;
}

// The box shows its picture whole at the picture's place: a decaying tone, drawn in orange over the
// dark blue of the wave view, whose swing is wider at its start than at its end.
void ExpectWavePictureShown(TOstrelAboutForm& About)
{
    // Both the picture and the grabbed box are converted to RGB32, so the crop comparison below
    // compares pixels in one format.
    const QImage Picture = About.ProgramIcon->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(Picture.isNull());
    const QImage Box = About.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The label's top-left corner is mapped into the box's coordinates and sized as the picture.
    // The crop therefore matches only if the pixmap is drawn unscaled from that corner.
    const QRect Place(About.ProgramIcon->mapTo(&About, QPoint(0, 0)), Picture.size());
    ASSERT_TRUE(Box.rect().contains(Place));
    EXPECT_EQ(Box.copy(Place), Picture) << "the picture is not shown whole where it belongs";

    EXPECT_EQ(Picture.pixel(1, 1), qRgb(0x00, 0x40, 0x80));
    // The rows the trace reaches in the first and in the last quarter of the width.
    const auto Swing = [&](int From, int To) {
        // Top starts past the last row and Bottom before the first. A column range with no trace
        // pixel thus yields a negative swing, which fails every check below.
        int Top = Picture.height(), Bottom = -1;
        for (int X = From; X < To; ++X)
            for (int Y = 0; Y < Picture.height(); ++Y)
                if (IsTrace(Picture.pixel(X, Y))) {
                    Top = std::min(Top, Y);
                    Bottom = std::max(Bottom, Y);
                }
        return Bottom - Top;
    };
    // For a 64-pixel-wide picture, Quarter is 16, so columns 0–15 and 48–63 are measured.
    const int Quarter = Picture.width() / 4;
    const int First = Swing(0, Quarter);
    const int Last = Swing(Picture.width() - Quarter, Picture.width());
    EXPECT_GT(First, Picture.height() / 2) << "the tone starts loud";
    EXPECT_GT(Last, 0) << "the tone is still drawn at its end";
    // The end's swing must be under half the start's: with First at 40, Last may be at most 19.
    EXPECT_LT(Last, First / 2) << "the tone decays";
}

}  // namespace

class AboutBoxTest : public ShellTest, public ::testing::WithParamInterface<const TEdition*> {
public:
    void TearDown() override
    {
        // Resetting the runner before the base teardown drops the test's lambda, whose captures
        // refer to locals of the finished test.
        SetHostDialogRunner({});
        ShellTest::TearDown();
    }
};

TEST_P(AboutBoxTest, HelpAboutShowsTheCaptionAndVersionInAFixedCentredToolWindow)
{
    const TEdition& Edition = *GetParam();
    ASSERT_TRUE(Start(Edition));
    int Shown = 0;
    // The runner replaces the box's modal run: it inspects the box, clicks OK and reports
    // acceptance. Shown proves the box was routed here exactly once.
    SetHostDialogRunner([&](QDialog& Box) {
        ++Shown;
        auto& About = dynamic_cast<TOstrelAboutForm&>(Box);
        // GetParam yields pointers to the edition objects, so the edition is identified by
        // address.
        EXPECT_EQ(About.windowTitle(), &Edition == &OstrelEdition ? "About Ostrel" : "About Corvane (Advanced)");
        // "Version 1.2.3 / Build 4" matches; a fourth version field or a missing build number does
        // not.
        EXPECT_TRUE(QRegularExpression(R"(^Version \d+\.\d+\.\d+ / Build \d+$)").match(About.VersionLabel->text()).hasMatch())
            << About.VersionLabel->text().toStdString();
        EXPECT_TRUE(About.windowFlags().testFlag(Qt::Tool));
        EXPECT_TRUE(About.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Equal minimum and maximum sizes keep the box from being resized.
        EXPECT_EQ(About.minimumSize(), About.maximumSize());
        const QPoint Offset = About.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        // Up to 2 pixels of offset are allowed, so an offset of (1, 1) passes and (2, 1) fails.
        EXPECT_LE(Offset.manhattanLength(), 2);
        EXPECT_EQ(About.OKButton->text(), "OK");
        ExpectWavePictureShown(About);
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
    // The label set at construction must read exactly what GetVersionStrings reports for the
    // running program's own file.
    EXPECT_EQ(About.VersionLabel->text(), "Version " + Version + " / Build " + Build);
    EXPECT_FALSE(Version.isEmpty());
    EXPECT_FALSE(Build.isEmpty());

    const QString Other = TestDir() + "/other";
    ASSERT_TRUE(WriteFileBytes(Other, "x"));
    for (const QString& Name : {Other, TestDir() + "/missing"}) {
        // Both outputs are preset to non-empty text, so the check proves they are cleared for a
        // file without version data and for a missing file.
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
    // "7" pads the missing fields with zeros. 65535 is accepted as a field, but 65536, five
    // fields, a non-digit or an empty string each leave both outputs empty.
    for (const auto& Case : Cases) {
        QString Version = "left over", Build = "left over";
        SplitFileVersion(Case.FileVersion, Version, Build);
        EXPECT_EQ(Version, Case.Version) << Case.FileVersion;
        EXPECT_EQ(Build, Case.Build) << Case.FileVersion;
    }
}
