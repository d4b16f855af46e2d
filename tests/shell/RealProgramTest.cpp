// The two programs as built, under a private X server: each starts, shows its main window titled with
// its product name, keeps its two stores in the temporary folder while it runs, and after a window
// manager's close request ends with status 0, its settings written and no store file left. Skipped when
// Xvfb or xwininfo is not installed.

#include "tests/shell/ShellFixture.h"
#include "tests/support/PrivateXServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#include <dlfcn.h>
#define OSTREL_HAVE_XCB 1
#endif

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

// The id of the top-level window titled exactly Title that carries a window class (the main window,
// not Qt's helper windows); 0 when there is none.
quint32 FindWindow(const QString& Display, const QString& Title)
{
    QProcess Info;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("DISPLAY"), Display);
    Info.setProcessEnvironment(Env);
    Info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!Info.waitForFinished(5000))
        return 0;
    const QRegularExpression Line(QStringLiteral("^\\s*(0x[0-9a-fA-F]+) \"%1\": \\(\"")
                                      .arg(QRegularExpression::escape(Title)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch Match = Line.match(QString::fromLocal8Bit(Info.readAllStandardOutput()));
    return Match.hasMatch() ? Match.captured(1).toUInt(nullptr, 16) : 0;
}

// Whether Window is mapped and viewable, as it is when a user can reach its close button.
bool IsViewable(const QString& Display, quint32 Window)
{
    QProcess Info;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("DISPLAY"), Display);
    Info.setProcessEnvironment(Env);
    Info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(Window)});
    return Info.waitForFinished(5000) && Info.readAllStandardOutput().contains("Map State: IsViewable");
}

#ifdef OSTREL_HAVE_XCB
// Sends Window the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW), as a title bar's
// close button does. libxcb is loaded at run time: the Qt platform plugin brings it with it.
bool SendWindowClose(const QString& Display, quint32 Window)
{
    void* Library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (Library == nullptr)
        return false;
    auto Bind = [Library](const char* Name) { return dlsym(Library, Name); };
    const auto Connect = reinterpret_cast<decltype(&xcb_connect)>(Bind("xcb_connect"));
    const auto HasError = reinterpret_cast<decltype(&xcb_connection_has_error)>(Bind("xcb_connection_has_error"));
    const auto InternAtom = reinterpret_cast<decltype(&xcb_intern_atom)>(Bind("xcb_intern_atom"));
    const auto InternAtomReply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(Bind("xcb_intern_atom_reply"));
    const auto SendEvent = reinterpret_cast<decltype(&xcb_send_event)>(Bind("xcb_send_event"));
    const auto Flush = reinterpret_cast<decltype(&xcb_flush)>(Bind("xcb_flush"));
    const auto Disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(Bind("xcb_disconnect"));
    bool Sent = false;
    if (Connect && HasError && InternAtom && InternAtomReply && SendEvent && Flush && Disconnect) {
        xcb_connection_t* Connection = Connect(Display.toLatin1().constData(), nullptr);
        if (HasError(Connection) == 0) {
            auto Atom = [&](const char* Name) -> xcb_atom_t {
                xcb_intern_atom_reply_t* Reply =
                    InternAtomReply(Connection, InternAtom(Connection, 0, strlen(Name), Name), nullptr);
                const xcb_atom_t Result = Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
                free(Reply);
                return Result;
            };
            xcb_client_message_event_t Event{};
            Event.response_type = XCB_CLIENT_MESSAGE;
            Event.format = 32;
            Event.window = Window;
            Event.type = Atom("WM_PROTOCOLS");
            Event.data.data32[0] = Atom("WM_DELETE_WINDOW");
            Event.data.data32[1] = XCB_CURRENT_TIME;
            SendEvent(Connection, 0, Window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&Event));
            // A round trip: the server has handled the event before the connection goes, which would
            // otherwise drop requests it had not read yet.
            Sent = Flush(Connection) > 0 && Atom("WM_PROTOCOLS") == Event.type;
        }
        Disconnect(Connection);
    }
    dlclose(Library);
    return Sent;
}
#endif

#if defined(OSTREL_HAVE_XCB) && __has_include(<xcb/xtest.h>)
#include <xcb/xtest.h>
// Presses and releases Return Count times through the XTEST extension, as a keyboard does, with Window
// holding the input focus; waits a little after each press so the program can follow. False when the
// extension's library cannot be loaded (libxcb-xtest comes with the X client libraries).
bool PressReturn(const QString& Display, quint32 Window, int Count)
{
    constexpr quint8 ReturnKeycode = 36;  // Return in the X server's default keymap
    void* Core = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    void* Test = dlopen("libxcb-xtest.so.0", RTLD_NOW | RTLD_LOCAL);
    bool Pressed = false;
    if (Core != nullptr && Test != nullptr) {
        const auto Connect = reinterpret_cast<decltype(&xcb_connect)>(dlsym(Core, "xcb_connect"));
        const auto HasError = reinterpret_cast<decltype(&xcb_connection_has_error)>(dlsym(Core, "xcb_connection_has_error"));
        const auto SetFocus = reinterpret_cast<decltype(&xcb_set_input_focus)>(dlsym(Core, "xcb_set_input_focus"));
        const auto Sync = reinterpret_cast<decltype(&xcb_get_input_focus_reply)>(dlsym(Core, "xcb_get_input_focus_reply"));
        const auto GetFocus = reinterpret_cast<decltype(&xcb_get_input_focus)>(dlsym(Core, "xcb_get_input_focus"));
        const auto Disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(dlsym(Core, "xcb_disconnect"));
        const auto FakeInput = reinterpret_cast<decltype(&xcb_test_fake_input)>(dlsym(Test, "xcb_test_fake_input"));
        if (Connect && HasError && SetFocus && Sync && GetFocus && Disconnect && FakeInput) {
            xcb_connection_t* Connection = Connect(Display.toLatin1().constData(), nullptr);
            const auto RoundTrip = [&] { free(Sync(Connection, GetFocus(Connection), nullptr)); };
            if (HasError(Connection) == 0) {
                SetFocus(Connection, XCB_INPUT_FOCUS_POINTER_ROOT, Window, XCB_CURRENT_TIME);
                RoundTrip();
                for (int I = 0; I < Count; ++I) {
                    FakeInput(Connection, XCB_KEY_PRESS, ReturnKeycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
                    FakeInput(Connection, XCB_KEY_RELEASE, ReturnKeycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
                    RoundTrip();
                    QThread::msleep(400);
                }
                Pressed = true;
            }
            Disconnect(Connection);
        }
    }
    if (Test != nullptr)
        dlclose(Test);
    if (Core != nullptr)
        dlclose(Core);
    return Pressed;
}
#define OSTREL_HAVE_XTEST 1
#endif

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
    // Skips the test when the program or the X tools are missing; then starts a private X server.
    void SetUpProgram()
    {
        SetEdition(*GetParam().Edition);
        if (!TPrivateXServer::Available() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            GTEST_SKIP() << "Xvfb or xwininfo is not installed (packages xvfb and x11-utils)";
        Program = QCoreApplication::applicationDirPath() + QLatin1Char('/') + GetParam().Program;
        if (!QFileInfo(Program).isExecutable())
            GTEST_SKIP() << Program.toStdString() << " is not built";
        ASSERT_TRUE(Server.Start()) << "Xvfb did not start";
    }

    void StartProgram(const QStringList& Arguments)
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("DISPLAY"), Server.Display);
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Env.insert(QStringLiteral("QUORVEL_WAVEDEV"), QStringLiteral("null"));
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), TestDir());
        Run.setProcessEnvironment(Env);
        Run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Run.start(Program, Arguments);
        ASSERT_TRUE(Run.waitForStarted(5000));
    }

    // The viewable top-level window titled Title; 0 when none came up.
    quint32 WaitForWindow(const QString& Title)
    {
        quint32 Window = 0;
        PollUntil([&] { return (Window = FindWindow(Server.Display, Title)) != 0 || Run.state() == QProcess::NotRunning; },
                  30000);
        if (Window != 0 && !PollUntil([&] { return IsViewable(Server.Display, Window); }, 10000))
            return 0;
        return Window;
    }

    // Sends the main window the close request and expects the program to end cleanly.
    void CloseAndExpectCleanEnd(quint32 Window)
    {
#ifdef OSTREL_HAVE_XCB
        ASSERT_TRUE(SendWindowClose(Server.Display, Window));
#endif
        ASSERT_TRUE(Run.waitForFinished(30000)) << "the program did not end after the close request";
        EXPECT_EQ(Run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Run.exitCode(), 0);
        EXPECT_TRUE(StoreFiles().isEmpty()) << StoreFiles().join(' ').toStdString();
    }

    QString Program;
    TPrivateXServer Server;
    QProcess Run;
};

TEST_P(RealProgramTest, StartsUnderXShowsItsWindowAndClosesCleanly)
{
#ifndef OSTREL_HAVE_XCB
    GTEST_SKIP() << "the XCB headers are not installed";
#else
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    StartProgram({});
    if (CurrentEdition().WizardAtStart) {
        // A first start shows the configuration wizard before the main window; closing it cancels it.
        const quint32 Wizard = WaitForWindow(QStringLiteral("Configuration Wizard - Welcome"));
        ASSERT_NE(Wizard, 0u) << "no configuration wizard on the first start";
        ASSERT_TRUE(SendWindowClose(Server.Display, Wizard));
    }
    const quint32 Window = WaitForWindow(CurrentEdition().Product());
    ASSERT_NE(Window, 0u) << "no window titled " << CurrentEdition().Product().toStdString();
    EXPECT_EQ(StoreFiles().size(), 2);

    CloseAndExpectCleanEnd(Window);
    EXPECT_EQ(Value("ShowWizardOnStartup"), "false") << "the settings were written back";
    EXPECT_TRUE(HasValue("AutoPlay"));
#endif
}

TEST_P(RealProgramTest, OpensTheFileNamedOnTheCommandLine)
{
#ifndef OSTREL_HAVE_XCB
    GTEST_SKIP() << "the XCB headers are not installed";
#else
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    const QString File = TestDir() + QStringLiteral("/FILE.wav");
    QProcess Sox;
    Sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                      QStringLiteral("-b"), QStringLiteral("16"), File,
                                      QStringLiteral("synth"), QStringLiteral("0.1"), QStringLiteral("sine"),
                                      QStringLiteral("440")});
    ASSERT_TRUE(Sox.waitForFinished(30000) && Sox.exitCode() == 0) << "sox could not make the sound";
    SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}});

    StartProgram({File});
    const quint32 Window = WaitForWindow(QStringLiteral("FILE.wav - ") + CurrentEdition().Product());
    ASSERT_NE(Window, 0u) << "the file's name is not in the caption";
    CloseAndExpectCleanEnd(Window);
    EXPECT_EQ(Value("File1"), File) << "the file was loaded and went into the Reopen list";
#endif
}

TEST_P(RealProgramTest, AFirstStartShowsTheWizardAndTheNextStartOpensTheFileNamedOnTheCommandLine)
{
#ifndef OSTREL_HAVE_XCB
    GTEST_SKIP() << "the XCB headers are not installed";
#else
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    const QString File = TestDir() + QStringLiteral("/FIRST.wav");
    QProcess Sox;
    Sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                      QStringLiteral("-b"), QStringLiteral("16"), File,
                                      QStringLiteral("synth"), QStringLiteral("0.1"), QStringLiteral("sine"),
                                      QStringLiteral("440")});
    ASSERT_TRUE(Sox.waitForFinished(30000) && Sox.exitCode() == 0) << "sox could not make the sound";

    // Fresh settings: "ShowWizardOnStartup" starts on. Return walks the wizard of the full edition
    // forward: Next over Welcome, the audio devices and the two folder pages, Skip (which has the focus
    // on the sampler profile page), then Finish.
    const QString VSTFolder = TestDir() + QStringLiteral("/vst");
    ASSERT_TRUE(QDir().mkpath(VSTFolder));
    qputenv("VST_PATH", VSTFolder.toLocal8Bit());
    StartProgram({File});
    qunsetenv("VST_PATH");
    if (CurrentEdition().WizardAtStart) {
        const quint32 Wizard = WaitForWindow(QStringLiteral("Configuration Wizard - Welcome"));
        ASSERT_NE(Wizard, 0u) << "no configuration wizard on the first start";
#ifdef OSTREL_HAVE_XTEST
        ASSERT_TRUE(PressReturn(Server.Display, Wizard, 6));
#else
        ASSERT_TRUE(SendWindowClose(Server.Display, Wizard));
#endif
    }
    const quint32 First = WaitForWindow(CurrentEdition().Product());
    ASSERT_NE(First, 0u) << "no main window after the wizard";
    CloseAndExpectCleanEnd(First);
    EXPECT_EQ(Value("ShowWizardOnStartup"), "false");
#ifdef OSTREL_HAVE_XTEST
    if (CurrentEdition().WizardAtStart)
        EXPECT_EQ(Value("VSTPath"), VSTFolder) << "Finish applied the folder the wizard found";
#endif

    StartProgram({File});
    const quint32 Second = WaitForWindow(QStringLiteral("FIRST.wav - ") + CurrentEdition().Product());
    ASSERT_NE(Second, 0u) << "the second start did not open the file";
    CloseAndExpectCleanEnd(Second);
    EXPECT_EQ(Value("File1"), File);
#endif
}

TEST_P(RealProgramTest, ReportsAMissingFileOnTheCommandLine)
{
#ifndef OSTREL_HAVE_XCB
    GTEST_SKIP() << "the XCB headers are not installed";
#else
    ASSERT_NO_FATAL_FAILURE(SetUpProgram());
    if (IsSkipped())
        return;
    SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}});
    StartProgram({TestDir() + QStringLiteral("/missing.wav")});
    // The warning "Error opening file - check path!" comes up; closing it lets the program go on.
    const quint32 Warning = WaitForWindow(QStringLiteral("Warning"));
    ASSERT_NE(Warning, 0u) << "no warning box";
    ASSERT_TRUE(SendWindowClose(Server.Display, Warning));
    const quint32 Window = WaitForWindow(CurrentEdition().Product());
    ASSERT_NE(Window, 0u) << "the window did not open empty";
    CloseAndExpectCleanEnd(Window);
    EXPECT_EQ(Value("File1"), "");
#endif
}

INSTANTIATE_TEST_SUITE_P(Programs, RealProgramTest,
                         ::testing::Values(ProgramCase{&OstrelEdition, "ostrel"}, ProgramCase{&CorvaneEdition, "cvedit"}),
                         [](const auto& Info) { return std::string(Info.param.Program); });
