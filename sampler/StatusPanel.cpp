/*
 * Keeps the latest status text under a mutex and passes each new text to the show procedure on the
 * main thread, calling it directly there and posting it from any other thread.
 */
#include "sampler/StatusPanel.h"

#include "platform/threads/MainThread.h"

const QString InactiveText = QStringLiteral("Inactive");
const QString OperationAbortedText = QStringLiteral("Operation aborted!");

TStatusPanel::TStatusPanel(TShowText Show)
    : FShow(std::move(Show))
{
}

TStatusPanel::~TStatusPanel() = default;

void TStatusPanel::SetText(const QString& Text)
{
    {
        std::lock_guard Lock(FMutex);
        // The text is stored before it is shown, so Text() returns it even while the post is still
        // pending.
        FText = Text;
    }
    if (!FShow)
        return;
    if (plat::IsMainThread()) {
        FShow(Text);
        return;
    }
    // Text is captured by value, so a later SetText cannot change a pending show. The weak pointer
    // dies with FAlive when the panel is destroyed, and a pending show is then dropped.
    plat::PostToMainThread(std::weak_ptr<const void>(FAlive), [this, Text] { FShow(Text); });
}

QString TStatusPanel::Text() const
{
    std::lock_guard Lock(FMutex);
    return FText;
}
