// The progress window on a real X server with a window manager: opened over the main window while a
// command runs, it takes the keyboard, so that Esc pressed on the keyboard cancels the run without a
// click on the window first. Skipped when Xvfb or the window manager is not installed.

#include "engine/ui/ProgressWindow.h"

#include "engine/HeadlessDocumentWindow.h"
#include "engine/ProgressState.h"
#include "tests/support/ChildTest.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XClient.h"

#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Generous bounds for what a window manager does on a loaded machine; the waits end at the event.
constexpr int WindowManagerMs = 30000;

}  // namespace

// Run in a child on the private server (platform xcb). The main window has the keyboard, as after the
// user chose the command from its menu; the command shows the progress window and locks the main
// window as the edit commands do.
TEST(ProgressWindowUnderXChild, DISABLED_EscapeOnTheKeyboardCancelsTheRunItShowsFor)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    THeadlessDocumentWindow Document;
    QWidget Main;
    Main.setWindowTitle(QStringLiteral("Main window"));
    Main.resize(600, 400);
    Main.show();
    Main.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return Main.isActiveWindow(); }, WindowManagerMs))
        << "the window manager did not give the main window the keyboard";

    auto* Form = new TProcessForm(&Main);
    Document.ProgressForm = Form;
    Form->SetOperation(9);  // "Silencing...": Esc stops the worker
    Form->show();
    Main.setEnabled(false);
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == Form->windowHandle(); }, WindowManagerMs))
        << "the progress window did not get the keyboard";

    TXClient Keyboard(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(Keyboard.PressKeys({XKeyEscape})) << "the X server has no XTest";
    EXPECT_TRUE(WaitUntil([&] { return Document.CancelRequested.load(); }, WindowManagerMs))
        << "Esc did not cancel the run";
}

TEST(ProgressWindowUnderXTest, EscapeOnTheKeyboardCancelsTheRunItShowsFor)
{
    if (!TPrivateXServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    if (!TWindowManager::Available())
        GTEST_SKIP() << "no window manager is installed (package jwm)";
    TPrivateXServer Server;
    ASSERT_TRUE(Server.Start()) << "Xvfb did not start";
    TWindowManager Manager;
    ASSERT_TRUE(Manager.Start(Server.Display, TestDir())) << "the window manager did not start";

    const TChildTest Child(QStringLiteral("ProgressWindowUnderXChild.DISABLED_EscapeOnTheKeyboardCancelsTheRunItShowsFor"));
    QProcess Run;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("DISPLAY"), Server.Display);
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), TestDir());
    Run.setProcessEnvironment(Env);
    Run.setProcessChannelMode(QProcess::ForwardedChannels);
    Child.Start(Run);
    ASSERT_TRUE(Run.waitForStarted());
    ASSERT_TRUE(Run.waitForFinished(600000));
    Child.ExpectRanAlone();
}
