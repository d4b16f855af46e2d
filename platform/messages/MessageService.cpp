/*
 * Routes every message box through one installable handler: the public helpers build a
 * TMessageRequest, ShowMessageRequest runs it on the main thread, and the handler's answer comes
 * back to the caller. The handler lives in a function-local static guarded by HandlerLock; without
 * one, a stderr handler answers with DefaultAnswer. The enum mappings translate between buttons
 * and results in both directions.
 */
#include "platform/messages/MessageService.h"

#include "platform/threads/MainThread.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

namespace plat {

namespace {

// Guards the installed handler, which ShowMessageRequest reads and SetMessageHandler replaces.
std::mutex HandlerLock;

TMessageHandler& InstalledMessageHandler()
{
    static TMessageHandler Handler;
    return Handler;
}

TModalResult DefaultHandler(const TMessageRequest& Request)
{
    const TModalResult Answer = DefaultAnswer(Request.Buttons);
    // Prints the box instead of showing it, so a run without a handler still leaves a trace of
    // every question and its answer.
    std::fprintf(stderr, "[message box \"%s\"] %s -> answered %d\n", Request.Caption.toUtf8().constData(),
                 Request.Text.toUtf8().constData(), static_cast<int>(Answer));
    return Answer;
}

}  // namespace

TModalResult ModalResultOf(TMsgDlgBtn Button)
{
    switch (Button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    }
    return mrNone;
}

TMsgDlgButtons ButtonOf(TModalResult Result)
{
    switch (Result) {
    case mrYes:
        return mbYes;
    case mrNo:
        return mbNo;
    case mrOk:
        return mbOK;
    case mrCancel:
        return mbCancel;
    case mrAbort:
        return mbAbort;
    case mrRetry:
        return mbRetry;
    case mrIgnore:
        return mbIgnore;
    case mrNone:
        break;
    }
    return {};
}

TModalResult DefaultAnswer(TMsgDlgButtons Buttons)
{
    // The first button present in this order wins: mbYesNoCancel answers mrCancel, mbYesNo answers
    // mrNo, mbAbortRetryIgnore answers mrAbort.
    for (TMsgDlgBtn Button : {mbCancel, mbNo, mbAbort, mbOK, mbIgnore, mbRetry, mbYes}) {
        if (Buttons.testFlag(Button))
            return ModalResultOf(Button);
    }
    return mrNone;
}

TMessageHandler SetMessageHandler(TMessageHandler Handler)
{
    Q_ASSERT(IsMainThread());
    std::lock_guard<std::mutex> Guard(HandlerLock);
    TMessageHandler Previous = std::move(InstalledMessageHandler());
    InstalledMessageHandler() = std::move(Handler);
    return Previous;
}

void TMessageCloser::Close()
{
    FClosed = true;
    if (OnClose) {
        // Called through a copy, so the callback may clear or replace OnClose while it runs.
        const std::function<void()> End = OnClose;
        End();
    }
}

TModalResult ShowMessageRequest(const TMessageRequest& Request)
{
    TModalResult Answer = mrNone;
    // Answer is captured by reference; the header has the caller wait until the box has been
    // answered on the main thread.
    RunOnMainThread([&] {
        // A box closed before it came up keeps Answer at mrNone and is never shown.
        if (Request.Closer && Request.Closer->Closed())
            return;
        TMessageHandler Handler;
        {
            // The handler is copied under the lock and called outside it, so a handler that calls
            // SetMessageHandler does not deadlock on the non-recursive mutex.
            std::lock_guard<std::mutex> Guard(HandlerLock);
            Handler = InstalledMessageHandler();
        }
        Answer = Handler ? Handler(Request) : DefaultHandler(Request);
    });
    return Answer;
}

TModalResult MessageDlg(const QString& Text, TMsgDlgType Type, TMsgDlgButtons Buttons, int HelpCtx)
{
    return ShowMessageRequest({Text, MessageDlgCaption(Type), Type, Buttons});
}

TModalResult ShowMessageBox(const QString& Text, const QString& Caption, TMsgDlgType Type, TMsgDlgButtons Buttons)
{
    return ShowMessageRequest({Text, Caption, Type, Buttons});
}

void ShowMessage(const QString& Text)
{
    ShowMessageRequest({Text, ApplicationTitle(), TMsgDlgType::mtCustom, mbOK});
}

QString MessageDlgCaption(TMsgDlgType Type)
{
    switch (Type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom:
        break;
    }
    // mtCustom, and any value not listed above, takes the application title.
    return ApplicationTitle();
}

QString ApplicationTitle()
{
    return QCoreApplication::applicationName();
}

}  // namespace plat
