// The two programs as built, under a private X server: each starts, shows its main window titled with
// its product name, keeps its two stores in the temporary folder while it runs, and after a window
// manager's close request ends with status 0, its settings written and no store file left; the Sampler
// menu's dialogs open from their keys. Skipped when Xvfb is not installed.

#include "sampler/SamplerProfile.h"
#include "tests/peers/midi/JackMidiClient.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/JackServer.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/XClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Polls Pred every 100 ms for up to TimeoutMs.
bool PollUntil(const std::function<bool()>& Pred, int TimeoutMs)
{
    QElapsedTimer Timer;
    Timer.start();
    while (!Pred()) {
        if (Timer.elapsed() > TimeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

}  // namespace

struct ProgramCase {
    const TEdition* Edition;
    const char* Program;
};

void PrintTo(const ProgramCase& Case, std::ostream* Out)
{
    *Out << Case.Program;
}

class RealProgramTest : public ShellTest, public ::testing::WithParamInterface<ProgramCase> {
protected:
    // Skips the test when Xvfb is missing; then starts a private X server.
    void SetUpProgram()
    {
        SetEdition(*GetParam().Edition);
        if (!TPrivateXServer::Available())
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        Program = QCoreApplication::applicationDirPath() + QLatin1Char('/') + GetParam().Program;
        ASSERT_TRUE(QFileInfo(Program).isExecutable()) << Program.toStdString() << " is not built";
        ASSERT_TRUE(Server.Start()) << "Xvfb did not start";
        Client = std::make_unique<TXClient>(Server.Display);
        ASSERT_TRUE(Client->Connected());
    }

    // ForwardedErrorChannel shows the program's errors in the test's output; SeparateChannels keeps them
    // for the test to read.
    void StartProgram(const QStringList& Arguments, const QList<QPair<QString, QString>>& Environment = {},
                      QProcess::ProcessChannelMode Channels = QProcess::ForwardedErrorChannel)
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("DISPLAY"), Server.Display);
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Env.insert(QStringLiteral("QUORVEL_WAVEDEV"), QStringLiteral("null"));
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), TestDir());
        for (const auto& [Name, Value] : Environment)
            Env.insert(Name, Value);
        Run.setProcessEnvironment(Env);
        Run.setProcessChannelMode(Channels);
        Run.start(Program, Arguments);
        ASSERT_TRUE(Run.waitForStarted(5000));
    }

    // The viewable top-level window titled Title; 0 when none came up.
    quint32 WaitForWindow(const QString& Title)
    {
        quint32 Window = 0;
        PollUntil([&] { return (Window = Client->FindWindow(Title)) != 0 || Run.state() == QProcess::NotRunning; },
                  30000);
        if (Window != 0 && !PollUntil([&] { return Client->IsViewable(Window); }, 10000))
            return 0;
        return Window;
    }

    // Whether Window went out of view within the time a loaded machine needs.
    bool WaitUntilHidden(quint32 Window)
    {
        return PollUntil([&] { return !Client->IsViewable(Window); }, 10000);
    }

    // Sends the main window the close request and expects the program to end cleanly.
    void CloseAndExpectCleanEnd(quint32 Window)
    {
        ASSERT_TRUE(Client->RequestClose(Window));
        ASSERT_TRUE(Run.waitForFinished(30000)) << "the program did not end after the close request";
        EXPECT_EQ(Run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Run.exitCode(), 0);
        EXPECT_TRUE(StoreFiles().isEmpty()) << StoreFiles().join(' ').toStdString();
    }

    // A 0.1 s tone at 22050 Hz, 16 bits, made by sox.
    static void MakeSound(const QString& File)
    {
        QProcess Sox;
        Sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                          QStringLiteral("-b"), QStringLiteral("16"), File,
                                          QStringLiteral("synth"), QStringLiteral("0.1"), QStringLiteral("sine"),
                                          QStringLiteral("440")});
        ASSERT_TRUE(Sox.waitForFinished(30000) && Sox.exitCode() == 0) << "sox could not make the sound";
    }

    QString Program;
    TPrivateXServer Server;
    std::unique_ptr<TXClient> Client;
    QProcess Run;
};

TEST_P(RealProgramTest, StartsUnderXShowsItsWindowAndClosesCleanly)
{
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    StartProgram({});
    if (CurrentEdition().WizardAtStart) {
        // A first start shows the configuration wizard before the main window; closing it cancels it.
        const quint32 Wizard = WaitForWindow(QStringLiteral("Configuration Wizard - Welcome"));
        ASSERT_NE(Wizard, 0u) << "no configuration wizard on the first start";
        ASSERT_TRUE(Client->RequestClose(Wizard));
    }
    const quint32 Window = WaitForWindow(CurrentEdition().Product());
    ASSERT_NE(Window, 0u) << "no window titled " << CurrentEdition().Product().toStdString();
    EXPECT_EQ(StoreFiles().size(), 2);

    CloseAndExpectCleanEnd(Window);
    EXPECT_EQ(Value("ShowWizardOnStartup"), "false") << "the settings were written back";
    EXPECT_TRUE(HasValue("AutoPlay"));
}

TEST_P(RealProgramTest, OpensTheFileNamedOnTheCommandLine)
{
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    const QString File = TestDir() + QStringLiteral("/FILE.wav");
    ASSERT_NO_FATAL_FAILURE(MakeSound(File));
    SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}});

    StartProgram({File});
    const quint32 Window = WaitForWindow(QStringLiteral("FILE.wav - ") + CurrentEdition().Product());
    ASSERT_NE(Window, 0u) << "the file's name is not in the caption";
    CloseAndExpectCleanEnd(Window);
    EXPECT_EQ(Value("File1"), File) << "the file was loaded and went into the Reopen list";
}

TEST_P(RealProgramTest, AFirstStartShowsTheWizardAndTheNextStartOpensTheFileNamedOnTheCommandLine)
{
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    const QString File = TestDir() + QStringLiteral("/FIRST.wav");
    ASSERT_NO_FATAL_FAILURE(MakeSound(File));

    // Fresh settings: "ShowWizardOnStartup" starts on. Return walks the wizard of the full edition
    // forward: Next over Welcome, the audio devices and the two folder pages, Skip (which has the focus
    // on the sampler profile page), then Finish.
    const QString VSTFolder = TestDir() + QStringLiteral("/vst");
    ASSERT_TRUE(QDir().mkpath(VSTFolder));
    StartProgram({File}, {{QStringLiteral("VST_PATH"), VSTFolder}});
    if (CurrentEdition().WizardAtStart) {
        const quint32 Wizard = WaitForWindow(QStringLiteral("Configuration Wizard - Welcome"));
        ASSERT_NE(Wizard, 0u) << "no configuration wizard on the first start";
        ASSERT_TRUE(Client->Focus(Wizard));
        // Each press waits for the page it leads to (its title names it); Finish takes the wizard away.
        const QString Prefix = QStringLiteral("Configuration Wizard - ");
        QString Page = Prefix + QStringLiteral("Welcome");
        for (int Press = 0; Press < 6; ++Press) {
            ASSERT_TRUE(Client->PressKeys({XKeyReturn})) << "the X server has no XTest";
            ASSERT_TRUE(PollUntil([&] { return !Client->ViewableTitles().contains(Page); }, 30000))
                << "Return on the page " << Page.toStdString() << " led nowhere";
            const QStringList Next = Client->ViewableTitles().filter(Prefix);
            Page = Next.isEmpty() ? QString() : Next.first();
            ASSERT_EQ(Page.isEmpty(), Press == 5) << "the wizard ends with the sixth press";
        }
    }
    // Without the wizard at start the first start opens the file at once.
    const QString FirstTitle = CurrentEdition().WizardAtStart
                                   ? CurrentEdition().Product()
                                   : QStringLiteral("FIRST.wav - ") + CurrentEdition().Product();
    const quint32 First = WaitForWindow(FirstTitle);
    ASSERT_NE(First, 0u) << "no main window after the wizard";
    CloseAndExpectCleanEnd(First);
    EXPECT_EQ(Value("ShowWizardOnStartup"), "false");
    if (CurrentEdition().WizardAtStart) {
        EXPECT_EQ(Value("VSTPath"), VSTFolder) << "Finish applied the folder the wizard found";
    }

    StartProgram({File});
    const quint32 Second = WaitForWindow(QStringLiteral("FIRST.wav - ") + CurrentEdition().Product());
    ASSERT_NE(Second, 0u) << "the second start did not open the file";
    CloseAndExpectCleanEnd(Second);
    EXPECT_EQ(Value("File1"), File);
}

TEST_P(RealProgramTest, ReportsAMissingFileOnTheCommandLine)
{
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}});
    StartProgram({TestDir() + QStringLiteral("/missing.wav")});
    // The warning "Error opening file - check path!" comes up; closing it lets the program go on.
    const quint32 Warning = WaitForWindow(QStringLiteral("Warning"));
    ASSERT_NE(Warning, 0u) << "no warning box";
    ASSERT_TRUE(Client->RequestClose(Warning));
    const quint32 Window = WaitForWindow(CurrentEdition().Product());
    ASSERT_NE(Window, 0u) << "the window did not open empty";
    CloseAndExpectCleanEnd(Window);
    EXPECT_EQ(Value("File1"), "");
}

// Ctrl+D and Ctrl+I typed on the main window open the profile manager and the transfer dialog, each
// with the stored MIDI profile loaded. Its ports are a JACK client's: a dialog whose port lists stayed
// empty, or that could not read the profile, raises an error box while it fills, so the dialog must be
// the only window besides the main one.
TEST_P(RealProgramTest, SamplerMenuKeysOpenTheSamplerDialogsFilled)
{
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    if (!TJackServer::Installed())
        GTEST_SKIP() << "no JACK server here (scripts/setup installs jackd2)";
    TJackServer Jack(TJackServer::PrivateName(QStringLiteral("samplerdialogs")));
    QString Why;
    if (!Jack.WaitReady(Why))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();
    TScopedEnvironment ServerName("JACK_DEFAULT_SERVER", Jack.Name());
    TJackMidiClient Sampler(QStringLiteral("Sampler"));
    ASSERT_TRUE(Sampler.Ok());

    SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}});
    {
        TSamplerProfile Profile;  // the first MIDI input and output
        Profile.MidiOutUsed = 1;
        plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Registry.OpenKey(QString::fromUtf16(GetParam().Edition == &OstrelEdition ? OstrelSamplerProfilesKey
                                                                                            : CorvaneSamplerProfilesKey),
                                     true));
        Registry.WriteBinaryData("Studio", Profile.ToBytes());
    }
    StartProgram({}, {{QStringLiteral("QUORVEL_SCSI"), QStringLiteral("sim")},
                      {QStringLiteral("QUORVEL_MIDI"), QStringLiteral("jack")}});
    const QString Product = CurrentEdition().Product();
    const quint32 Window = WaitForWindow(Product);
    ASSERT_NE(Window, 0u) << "no window titled " << Product.toStdString();

    const struct {
        quint32 Key;
        QString Caption;
    } Dialogs[] = {
        {XKeyD, QStringLiteral("Sampler profile manager")},
        {XKeyI, QStringLiteral("Sampler Transfer")},
    };
    for (const auto& [Key, Caption] : Dialogs) {
        SCOPED_TRACE(Caption.toStdString());
        ASSERT_TRUE(Client->Focus(Window));
        ASSERT_TRUE(Client->PressKeys({XKeyControl, Key})) << "the X server has no XTest";
        const quint32 Dialog = WaitForWindow(Caption);
        ASSERT_NE(Dialog, 0u) << "no window titled " << Caption.toStdString() << "; windows: "
                              << Client->ViewableTitles().join(QStringLiteral(", ")).toStdString();
        // The dialog fills itself before it maps: a box it raised meanwhile would have come up first.
        QStringList Shown = Client->ViewableTitles(), Expected{Product, Caption};
        Shown.sort();
        Expected.sort();
        EXPECT_EQ(Shown, Expected);
        ASSERT_TRUE(Client->RequestClose(Dialog));
        ASSERT_TRUE(WaitUntilHidden(Dialog)) << "the dialog stayed open after the close request";
    }
    CloseAndExpectCleanEnd(Window);
}

TEST_P(RealProgramTest, EndsOnATerminationSignalLeavingNoStoreAndTheNextStartRemovesAKilledRunsStores)
{
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}});
    struct SignalCase {
        int Signal;
        bool WithBox;  // the signal comes while the start-up's warning box waits for an answer
    };
    for (const SignalCase Case : {SignalCase{SIGTERM, false}, SignalCase{SIGINT, false}, SignalCase{SIGHUP, false},
                                  SignalCase{SIGTERM, true}}) {
        SCOPED_TRACE(strsignal(Case.Signal) + std::string(Case.WithBox ? " with a box" : ""));
        StartProgram(Case.WithBox ? QStringList{TestDir() + QStringLiteral("/missing.wav")} : QStringList{});
        ASSERT_NE(WaitForWindow(Case.WithBox ? QStringLiteral("Warning") : CurrentEdition().Product()), 0u);
        EXPECT_EQ(StoreFiles().size(), 2);
        ASSERT_EQ(::kill(Run.processId(), Case.Signal), 0);
        ASSERT_TRUE(Run.waitForFinished(30000)) << "the program did not end";
        EXPECT_EQ(Run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Run.exitCode(), 128 + Case.Signal);
        EXPECT_TRUE(StoreFiles().isEmpty()) << StoreFiles().join(' ').toStdString();
    }

    // A run that cannot clean up leaves its stores; once they have settled, the next start removes them.
    StartProgram({});
    ASSERT_NE(WaitForWindow(CurrentEdition().Product()), 0u);
    ASSERT_EQ(::kill(Run.processId(), SIGKILL), 0);
    ASSERT_TRUE(Run.waitForFinished(30000));
    const QStringList Left = StoreFiles();
    ASSERT_EQ(Left.size(), 2);
    for (const QString& Name : Left) {
        const timespec Times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(TempDir() + "/" + Name).constData(), Times, 0), 0);
    }
    StartProgram({});
    const quint32 Window = WaitForWindow(CurrentEdition().Product());
    ASSERT_NE(Window, 0u);
    const QStringList Running = StoreFiles();
    EXPECT_EQ(Running.size(), 2);
    for (const QString& Name : Left)
        EXPECT_FALSE(Running.contains(Name)) << Name.toStdString();
    CloseAndExpectCleanEnd(Window);
}

// The display goes away (the X server dies, a remote session is cut off) while an effect's dialog is
// open: the toolkit ends the program, and it ends without a crash or a sanitizer's report, nothing of
// its windows or of the effect being destroyed after the application. A VST effect in the full
// edition, a DirectX one in the cut edition.
TEST_P(RealProgramTest, ALostDisplayDuringAnEffectCommandEndsTheProgramWithoutACrash)
{
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    const bool VST = CurrentEdition().VSTPlugins;
    const QString File = TestDir() + QStringLiteral("/EFFECT.wav");
    ASSERT_NO_FATAL_FAILURE(MakeSound(File));
    // Only the effect the test names is listed.
    const QString VSTFolder = TestDir() + QStringLiteral("/vst");
    const QString LadspaFolder = TestDir() + QStringLiteral("/ladspa");
    ASSERT_TRUE(QDir().mkpath(VSTFolder) && QDir().mkpath(LadspaFolder));
    if (VST)
        ASSERT_TRUE(QFile::link(QStringLiteral(TEST_VST_FOLDER "/testvst_main.so"), VSTFolder + QStringLiteral("/testvst_main.so")));
    else
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/lib/ladspa/amp_1181.so"), LadspaFolder + QStringLiteral("/amp_1181.so")));
    SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}, {"VSTPath", VSTFolder}});
    StartProgram({File}, {{QStringLiteral("LADSPA_PATH"), LadspaFolder}}, QProcess::SeparateChannels);
    const quint32 Window = WaitForWindow(QStringLiteral("EFFECT.wav - ") + CurrentEdition().Product());
    ASSERT_NE(Window, 0u) << "the sound did not open";
    // Alt+I opens the first DirectX column, Right the next column (the VST one), Return chooses its
    // first item. The columns come once the effects are listed: until the dialog comes up, the menus
    // are closed again and the keys pressed anew.
    const QString Caption = VST ? QStringLiteral("Plugin: testvst_main") : QStringLiteral("Plugin: Simple amplifier");
    quint32 Dialog = 0;
    QElapsedTimer Trying;
    Trying.start();
    while (Dialog == 0 && Trying.elapsed() < 60000 && Run.state() == QProcess::Running) {
        ASSERT_TRUE(Client->Focus(Window));
        ASSERT_TRUE(Client->PressKeys({XKeyAlt, XKeyI})) << "the X server has no XTest";
        if (VST)
            ASSERT_TRUE(Client->PressKeys({XKeyRight}));
        ASSERT_TRUE(Client->PressKeys({XKeyReturn}));
        if (PollUntil([&] { return (Dialog = Client->FindWindow(Caption)) != 0; }, 3000))
            break;
        ASSERT_TRUE(Client->PressKeys({XKeyEscape}));
        ASSERT_TRUE(Client->PressKeys({XKeyEscape}));
    }
    ASSERT_NE(Dialog, 0u) << "no window titled " << Caption.toStdString() << "; windows: "
                          << Client->ViewableTitles().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(PollUntil([&] { return Client->IsViewable(Dialog); }, 10000));

    Server.Kill();
    ASSERT_TRUE(Run.waitForFinished(60000)) << "the program did not end when its display went";
    const QString Errors = QString::fromLocal8Bit(Run.readAllStandardError());
    EXPECT_EQ(Run.exitStatus(), QProcess::NormalExit) << Errors.toStdString();
    for (const char* Report : {"Sanitizer", "runtime error", "Segmentation", "Aborted"})
        EXPECT_FALSE(Errors.contains(QLatin1String(Report))) << Errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, RealProgramTest,
                         ::testing::Values(ProgramCase{&OstrelEdition, "ostrel"}, ProgramCase{&CorvaneEdition, "cvedit"}),
                         [](const auto& Info) { return std::string(Info.param.Program); });
