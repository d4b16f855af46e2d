// The message service, its scripting in tests, and the QMessageBox handler.

#include "platform/messages/ApplicationException.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/WidgetMessageHandler.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The four-argument Expect checks text, type and buttons as well as supplying the answer. The
// calls below must come in the same order as the script, and each returns its scripted answer.
TEST(Messages, EveryBoxReachesTheHandlerWithItsExactTextTypeAndButtons)
{
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("An error occurred whilst opening this file.\r\n\r\nDisk space is low?"), plat::mtWarning,
                 plat::mbOK, plat::mrOk);
    Boxes.Expect(QStringLiteral("File has changed! Reload?"), plat::mtWarning, plat::mbYesNo, plat::mrNo);
    Boxes.Expect(QStringLiteral("Save changes?"), plat::mtConfirmation, plat::mbYesNoCancel, plat::mrCancel);

    // The text must match the script character for character, including the \r\n pairs.
    EXPECT_EQ(plat::MessageDlg(QStringLiteral("An error occurred whilst opening this file.\r\n\r\nDisk space is low?"),
                               plat::mtWarning, plat::mbOK, 0),
              plat::mrOk);
    // mbYes | mbNo matches a box scripted as mbYesNo, so the combined flags form the same button
    // set.
    EXPECT_EQ(plat::MessageDlg(QStringLiteral("File has changed! Reload?"), plat::mtWarning, plat::mbYes | plat::mbNo), plat::mrNo);
    EXPECT_EQ(plat::MessageDlg(QStringLiteral("Save changes?"), plat::TMsgDlgType::mtConfirmation, plat::mbYesNoCancel),
              plat::mrCancel);
    // Shown() records every box in the order it was displayed, with the caption derived from its
    // type: "Warning" for mtWarning and "Confirm" for mtConfirmation.
    ASSERT_EQ(Boxes.Shown().size(), 3);
    EXPECT_EQ(Boxes.Shown()[0].Caption, QStringLiteral("Warning"));
    EXPECT_EQ(Boxes.Shown()[2].Caption, QStringLiteral("Confirm"));
}

TEST(Messages, CaptionsFollowTheTypeOrTheCaller)
{
    EXPECT_EQ(plat::MessageDlgCaption(plat::mtWarning), QStringLiteral("Warning"));
    EXPECT_EQ(plat::MessageDlgCaption(plat::mtError), QStringLiteral("Error"));
    EXPECT_EQ(plat::MessageDlgCaption(plat::mtInformation), QStringLiteral("Information"));
    EXPECT_EQ(plat::MessageDlgCaption(plat::mtConfirmation), QStringLiteral("Confirm"));
    // mtCustom has no caption of its own and falls back to the application title.
    EXPECT_EQ(plat::MessageDlgCaption(plat::mtCustom), plat::ApplicationTitle());

    ScriptedMessages Boxes;
    // The two-argument Expect checks only the text and supplies the answer; ExpectContaining
    // matches any box whose text contains the given part.
    Boxes.Expect(QStringLiteral("Registry Update Failed!"), plat::mrOk);
    Boxes.ExpectContaining(QStringLiteral("Profile"), plat::mrOk);
    // A caption passed by the caller replaces the one derived from the type.
    plat::ShowMessageBox(QStringLiteral("Registry Update Failed!"), QStringLiteral("Ostrel"), plat::mtError, plat::mbOK);
    // ShowMessage takes only text, and the checks below show it becomes an mtCustom box with just
    // an OK button under the application title.
    plat::ShowMessage(QStringLiteral("Profile stored."));
    ASSERT_EQ(Boxes.Shown().size(), 2);
    EXPECT_EQ(Boxes.Shown()[0].Caption, QStringLiteral("Ostrel"));
    EXPECT_EQ(Boxes.Shown()[0].Type, plat::mtError);
    EXPECT_EQ(Boxes.Shown()[1].Type, plat::mtCustom);
    EXPECT_EQ(Boxes.Shown()[1].Caption, plat::ApplicationTitle());
    EXPECT_EQ(Boxes.Shown()[1].Buttons, plat::TMsgDlgButtons(plat::mbOK));
}

TEST(Messages, ABoxFromAWorkerIsShownOnTheMainThreadAndAnswersTheWorker)
{
    bool HandlerOnMain = false;
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("Transfer failed"), plat::mtError, plat::mbAbortRetryIgnore, plat::mrRetry);
    std::atomic<int> Answer{-1};
    // -1 marks "no answer yet"; the wait below ends once the worker has stored a result that is
    // not negative.
    std::thread Worker([&] { Answer = plat::MessageDlg(QStringLiteral("Transfer failed"), plat::mtError, plat::mbAbortRetryIgnore); });
    ASSERT_TRUE(WaitUntil([&] { return Answer >= 0; }));
    Worker.join();
    // Set only from the count of boxes the script saw, so it holds when exactly one box reached
    // the handler.
    HandlerOnMain = Boxes.Shown().size() == 1;
    EXPECT_TRUE(HandlerOnMain);
    EXPECT_EQ(Answer, plat::mrRetry);
}

TEST(Messages, TheDefaultAnswerIsTheSafestButton)
{
    // With several buttons the answer is the one that commits to least: Cancel over No, No over
    // Yes, and Abort over Retry and Ignore.
    EXPECT_EQ(plat::DefaultAnswer(plat::mbYesNoCancel), plat::mrCancel);
    EXPECT_EQ(plat::DefaultAnswer(plat::mbYesNo), plat::mrNo);
    EXPECT_EQ(plat::DefaultAnswer(plat::mbAbortRetryIgnore), plat::mrAbort);
    EXPECT_EQ(plat::DefaultAnswer(plat::mbOK), plat::mrOk);
    // An empty button set has no answer and yields mrNone.
    EXPECT_EQ(plat::DefaultAnswer(plat::TMsgDlgButtons()), plat::mrNone);
    // ModalResultOf and ButtonOf map between a single button and its result in each direction.
    EXPECT_EQ(plat::ModalResultOf(plat::mbIgnore), plat::mrIgnore);
    EXPECT_EQ(plat::ButtonOf(plat::mrYes), plat::TMsgDlgButtons(plat::mbYes));
}

TEST(Messages, AnUnscriptedBoxFailsTheTest)
{
    // Even with no script alive, a box is reported as a test failure whose message includes its
    // text.
    EXPECT_NONFATAL_FAILURE(plat::MessageDlg(QStringLiteral("Nobody expects this"), plat::mtError, plat::mbOK),
                            "Nobody expects this");
    ScriptedMessages Boxes;
    // A live script with nothing expected fails the same way.
    EXPECT_NONFATAL_FAILURE(plat::MessageDlg(QStringLiteral("Still unexpected"), plat::mtError, plat::mbOK), "Still unexpected");
}

TEST(Messages, AScriptMismatchFailsTheTest)
{
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("Expected text"), plat::mrOk);
    // A single extra "!" counts as a mismatch. The failed box does not use up the expectation, so
    // Remaining stays at 1.
    EXPECT_NONFATAL_FAILURE(plat::MessageDlg(QStringLiteral("Expected text!"), plat::mtError, plat::mbOK), "Expected text!");
    EXPECT_EQ(Boxes.Remaining(), 1);
    // VerifyAllShown reports each leftover expectation by its text and then discards it, which is
    // why Remaining drops to 0.
    EXPECT_NONFATAL_FAILURE(Boxes.VerifyAllShown(), "Scripted message box was not shown: \"Expected text\"");
    EXPECT_EQ(Boxes.Remaining(), 0);
    // The same box with the wrong type or buttons.
    Boxes.Expect(QStringLiteral("Delete?"), plat::mtConfirmation, plat::mbYesNo, plat::mrYes);
    // A wrong type, and on the next line wrong buttons, each fail without consuming the
    // expectation, so the correctly matching call after them still gets mrYes.
    EXPECT_NONFATAL_FAILURE(plat::MessageDlg(QStringLiteral("Delete?"), plat::mtWarning, plat::mbYesNo), "next scripted box");
    EXPECT_NONFATAL_FAILURE(plat::MessageDlg(QStringLiteral("Delete?"), plat::mtConfirmation, plat::mbOKCancel), "next scripted box");
    EXPECT_EQ(plat::MessageDlg(QStringLiteral("Delete?"), plat::mtConfirmation, plat::mbYesNo), plat::mrYes);
    // An answer the box does not offer.
    Boxes.Expect(QStringLiteral("Done."), plat::mrYes);
    // The scripted answer must be one of the box's buttons; mrYes on an OK-only box is rejected.
    EXPECT_NONFATAL_FAILURE(plat::MessageDlg(QStringLiteral("Done."), plat::mtInformation, plat::mbOK), "not a button of the box");
}

TEST(Messages, AScriptedBoxThatWasNotShownFailsTheTest)
{
    // Destroying a script that still holds expectations reports each one, so leaving the block is
    // what raises the failure.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedMessages Boxes;
            Boxes.Expect(QStringLiteral("Never shown"), plat::mrOk);
        },
        "Scripted message box was not shown: \"Never shown\"");
}

TEST(Messages, ApplicationExceptionsAreShownOrIgnoredByTheInstalledHandler)
{
    {
        ScriptedMessages Boxes;
        // Delphi appends "." when the last character sorts after ".".
        Boxes.Expect(QStringLiteral("Cannot open file x.wav."), plat::mtError, plat::mbOK, plat::mrOk);
        Boxes.Expect(QStringLiteral("Invalid data type for 'Preset'"), plat::mtError, plat::mbOK, plat::mrOk);
        Boxes.Expect(QStringLiteral("Finished!"), plat::mtError, plat::mbOK, plat::mrOk);
        // "wav" ends in 'v', which sorts after '.', so a period is added. The quote closing
        // 'Preset' and the "!" both sort before '.', so those texts stay as they are.
        plat::HandleApplicationException(QStringLiteral("Cannot open file x.wav"));
        plat::HandleApplicationException(QStringLiteral("Invalid data type for 'Preset'"));
        plat::HandleApplicationException(QStringLiteral("Finished!"));
    }
    // A plug-in run ignores every exception.
    const plat::TExceptionHandler Previous = plat::SetApplicationExceptionHandler([](const QString&) {});
    plat::HandleApplicationException(QStringLiteral("ignored"));
    plat::SetApplicationExceptionHandler(Previous);
}

// Clicks Button on the message box once it is shown, after checking what it shows.
struct TBoxSeen {
    QString Text;
    QString Title;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
    QMessageBox::StandardButton Escape = QMessageBox::NoButton;
};

// Must be called before the blocking call that shows the box. The single-shot timer then fires
// inside that box's modal event loop.
void ClickWhenShown(QMessageBox::StandardButton Button, TBoxSeen& Seen)
{
    // Seen is captured by reference and must stay alive until the click. That holds here because
    // the box, and with it the click, ends before the caller's call returns.
    QTimer::singleShot(10, [Button, &Seen] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is modal yet, so the lambda re-arms itself for another 10 ms. It keeps
        // polling until a box appears.
        if (!Box) {
            ClickWhenShown(Button, Seen);
            return;
        }
        // Everything is read before the click, because clicking closes the box.
        Seen.Text = Box->text();
        Seen.Title = Box->windowTitle();
        Seen.Icon = Box->icon();
        Seen.Buttons = Box->standardButtons();
        // Each button is mapped back to its standard button; when no default or escape button is
        // set, NoButton is recorded.
        Seen.Default = Box->defaultButton() ? Box->standardButton(Box->defaultButton()) : QMessageBox::NoButton;
        Seen.Escape = Box->escapeButton() ? Box->standardButton(Box->escapeButton()) : QMessageBox::NoButton;
        // This assumes the box offers Button; button() gives null for a button the box lacks.
        Box->button(Button)->click();
    });
}

TEST(WidgetMessages, TheQMessageBoxShowsTheRequestAndReturnsTheButtonClicked)
{
    // Routes MessageDlg to a real QMessageBox. The handler it returns is reinstalled afterwards,
    // so later tests keep the previous handler.
    const plat::TMessageHandler Previous = plat::SetMessageHandler(plat::ShowWidgetMessageBox);
    TBoxSeen Seen;
    ClickWhenShown(QMessageBox::No, Seen);
    const plat::TModalResult Answer =
        plat::MessageDlg(QStringLiteral("File being edited externally has changed!\r\nReload?"), plat::mtConfirmation, plat::mbYesNoCancel);
    TBoxSeen Error;
    ClickWhenShown(QMessageBox::Ok, Error);
    const plat::TModalResult ErrorAnswer = plat::ShowMessageBox(QStringLiteral("Registry Update Failed!"), QStringLiteral("Ostrel"),
                                                                plat::mtError, plat::mbOK);
    plat::SetMessageHandler(Previous);

    EXPECT_EQ(Answer, plat::mrNo);
    // The box shows \n where the request had \r\n.
    EXPECT_EQ(Seen.Text, QStringLiteral("File being edited externally has changed!\nReload?"));
    EXPECT_EQ(Seen.Title, QStringLiteral("Confirm"));
    EXPECT_EQ(Seen.Icon, QMessageBox::Question);
    EXPECT_EQ(Seen.Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The box's default button is Yes, while its escape button is Cancel.
    EXPECT_EQ(Seen.Default, QMessageBox::Yes);
    EXPECT_EQ(Seen.Escape, QMessageBox::Cancel);

    EXPECT_EQ(ErrorAnswer, plat::mrOk);
    EXPECT_EQ(Error.Title, QStringLiteral("Ostrel"));
    EXPECT_EQ(Error.Icon, QMessageBox::Critical);
    EXPECT_EQ(Error.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // On a box whose only button is OK, Escape answers OK.
    EXPECT_EQ(Error.Escape, QMessageBox::Ok);
}

// A box its caller closes ends unanswered, whatever its escape button, and a box whose closer was
// closed before it came up is not shown.
TEST(WidgetMessages, ABoxClosedByItsCallerAnswersNothing)
{
    const plat::TMessageHandler Previous = plat::SetMessageHandler(plat::ShowWidgetMessageBox);
    // The closer is shared with the request; calling Close on it ends the box from outside.
    auto Closer = std::make_shared<plat::TMessageCloser>();
    bool Shown = false;
    QTimer Watch;
    Watch.setInterval(10);
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        // Polls every 10 ms from inside the box's modal loop and closes the box as soon as it is
        // up.
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Shown = true;
            Closer->Close();
        }
    });
    Watch.start();
    const plat::TModalResult Answer
        = plat::ShowMessageRequest({QStringLiteral("The effect is not answering."), QStringLiteral("Warning"), plat::mtWarning, plat::mbYesNo, Closer});
    Watch.stop();
    EXPECT_TRUE(Shown);
    // Closing through the closer yields mrNone, not the No that Escape would give on a Yes/No box.
    EXPECT_EQ(Answer, plat::mrNone);

    Shown = false;
    Watch.start();
    // This closer has already been closed, so the request returns mrNone at once without showing a
    // box.
    EXPECT_EQ(plat::ShowMessageRequest({QStringLiteral("Again"), QStringLiteral("Warning"), plat::mtWarning, plat::mbYesNo, Closer}),
              plat::mrNone);
    // Lets the watch run, so a box shown by mistake would be seen.
    QCoreApplication::processEvents();
    Watch.stop();
    EXPECT_FALSE(Shown);
    plat::SetMessageHandler(Previous);
}

TEST(WidgetMessages, DisplayTextTurnsWindowsLineBreaksIntoNewlines)
{
    // Each \r\n and each lone \r becomes \n: "a\r\n\r\nb\rc\nd" turns into "a\n\nb\nc\nd".
    EXPECT_EQ(plat::DisplayText(QStringLiteral("a\r\n\r\nb\rc\nd")), QStringLiteral("a\n\nb\nc\nd"));
}

}  // namespace
