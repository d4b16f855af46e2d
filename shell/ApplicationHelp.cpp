/*
 * Routes every help request to one handler kept in this file. SetApplicationHelpHandler stores the
 * handler and, on its first call, installs an application-wide event filter that turns an
 * unmodified F1 into a request. The filter finds the context with HelpContextOf and falls back to
 * the default topic when none is found. ApplicationHelpContext and the filter both go through
 * ApplicationHelpCommand, which does nothing without a handler.
 */
#include "shell/ApplicationHelp.h"

#include <QApplication>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

// Empty until SetApplicationHelpHandler stores one; while empty, F1 passes through untouched and
// every command answers false.
THelpEvent InstalledHandler;

// Turns F1 into a help request for the context of the control that receives the key.
class THelpKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Checking for a handler first leaves F1 to the focused control when help is not set up.
        if (Event->type() != QEvent::KeyPress || !InstalledHandler)
            return false;
        auto* Key = static_cast<QKeyEvent*>(Event);
        auto* Widget = qobject_cast<QWidget*>(Watched);
        if (Key->key() != Qt::Key_F1 || Key->modifiers() != Qt::NoModifier || Widget == nullptr)
            return false;
        const qint32 Context = HelpContextOf(Widget);
        if (Context > 0)
            ApplicationHelpContext(Context);
        else
            ApplicationHelpCommand(HELP_CONTENTS, 0);
        // Returning true consumes the key, so the control never sees this F1.
        Key->accept();
        return true;
    }
};

void InstallHelpKey()
{
    // A QPointer, so that once qApp destroys its child filter the pointer reads null again.
    static QPointer<THelpKey> Filter;
    // With no application object yet nothing is installed, and a later call tries again.
    if (Filter != nullptr || qApp == nullptr)
        return;
    Filter = new THelpKey(qApp);
    qApp->installEventFilter(Filter);
}

}  // namespace

THelpEvent SetApplicationHelpHandler(THelpEvent Handler)
{
    InstallHelpKey();
    // The caller gets the old handler back and can restore it by passing it in again.
    THelpEvent Previous = std::move(InstalledHandler);
    InstalledHandler = std::move(Handler);
    return Previous;
}

bool ApplicationHelpCommand(quint16 Command, qintptr Data)
{
    if (!InstalledHandler)
        return false;
    // The handler may clear CallHelp, but the value is not read after the call.
    bool CallHelp = true;
    return InstalledHandler(Command, Data, CallHelp);
}

bool ApplicationHelpContext(qint32 Context)
{
    return ApplicationHelpCommand(HELP_CONTEXT, Context);
}

qint32 HelpContextOf(const QWidget* Widget)
{
    // In an open menu the item under the mouse may carry its own.
    if (const auto* Menu = qobject_cast<const QMenu*>(Widget))
        if (const QAction* Item = Menu->activeAction()) {
            // A missing property gives an invalid QVariant, whose toInt() is 0, so it counts as
            // none.
            const qint32 Context = Item->property(HelpContextProperty).toInt();
            if (Context > 0)
                return Context;
        }
    // Walks from Widget up through its parents; the first context above 0 wins.
    for (; Widget != nullptr; Widget = Widget->parentWidget()) {
        const qint32 Context = Widget->property(HelpContextProperty).toInt();
        if (Context > 0)
            return Context;
    }
    return 0;
}
