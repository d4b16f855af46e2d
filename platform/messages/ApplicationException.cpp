/*
 * Keeps one process-wide exception handler in a function-local static and passes main-thread
 * exception messages to it, falling back to an error box through the message service when none is
 * installed.
 */
#include "platform/messages/ApplicationException.h"

#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"

namespace plat {

namespace {

TExceptionHandler& InstalledExceptionHandler()
{
    static TExceptionHandler Handler;
    return Handler;
}

}  // namespace

TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler Handler)
{
    Q_ASSERT(IsMainThread());
    TExceptionHandler Previous = std::move(InstalledExceptionHandler());
    InstalledExceptionHandler() = std::move(Handler);
    return Previous;
}

void HandleApplicationException(const QString& Message)
{
    Q_ASSERT(IsMainThread());
    // A copy: the handler may replace itself.
    const TExceptionHandler Handler = InstalledExceptionHandler();
    if (Handler)
        Handler(Message);
    else
        ShowException(Message);
}

void ShowException(const QString& Message)
{
    QString Text = Message;
    // Appends a '.' only when the last character sorts after '.', so "Disk full" becomes "Disk
    // full." while text ending in '.', '!' or ')' stays as given.
    if (!Text.isEmpty() && Text.back() > QLatin1Char('.'))
        Text += QLatin1Char('.');
    ShowMessageBox(Text, ApplicationTitle(), TMsgDlgType::mtError, mbOK);
}

}  // namespace plat
