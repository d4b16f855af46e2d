/*
 * Holds the state the MIDI handlers share with the transfer threads under one mutex and condition
 * variable: the abort and failure flags, the first error and notice texts, a bounded queue of
 * arrived messages, and a count of blocks sent. Each change a wait depends on notifies all waiters
 * once the lock is released.
 */
#include "sampler/SampleDumpLink.h"

#include "platform/midi/MidiOutput.h"
#include "sampler/StatusPanel.h"

#include <utility>

void TSampleDumpLink::Abort()
{
    // Stops the input's own handshake answers before any waiting thread wakes.
    Answers.Stop();
    {
        std::lock_guard lock(FMutex);
        FAborted = true;
    }
    FChanged.notify_all();
}

void TSampleDumpLink::Fail(const QString& Text)
{
    Answers.Stop();
    {
        std::lock_guard lock(FMutex);
        // Only the first failure's text is kept; a later Fail still aborts.
        if (!FFailed.exchange(true))
            FErrorText = Text;
        FAborted = true;
    }
    FChanged.notify_all();
}

QString TSampleDumpLink::ErrorText() const
{
    std::lock_guard lock(FMutex);
    return FErrorText;
}

void TSampleDumpLink::Notice(const QString& Text)
{
    std::lock_guard lock(FMutex);
    if (FNoticeText.isEmpty())
        FNoticeText = Text;
}

QString TSampleDumpLink::NoticeText() const
{
    std::lock_guard lock(FMutex);
    return FNoticeText;
}

void TSampleDumpLink::Clear()
{
    std::lock_guard lock(FMutex);
    FAborted = false;
    FFailed = false;
    FErrorText.clear();
    FNoticeText.clear();
    FArrivals.clear();
    FAbortTaken = false;
}

void TSampleDumpLink::BlockLeft()
{
    {
        std::lock_guard lock(FMutex);
        ++FBlocksLeft;
    }
    FChanged.notify_all();
}

quint64 TSampleDumpLink::BlocksGone() const
{
    std::lock_guard lock(FMutex);
    return FBlocksLeft;
}

void TSampleDumpLink::AwaitSenderEvent(quint64 Gone, TClock::time_point Deadline)
{
    std::unique_lock lock(FMutex);
    FChanged.wait_until(lock, Deadline, [&] { return FAborted || !FArrivals.empty() || FBlocksLeft > Gone; });
}

void TSampleDumpLink::Arrived(TArrival Arrival)
{
    {
        std::lock_guard lock(FMutex);
        // A full queue drops its oldest message, so with 4096 waiting, the next arrival pushes out
        // the first.
        if (FArrivals.size() >= MaxQueuedArrivals)
            FArrivals.pop_front();
        FArrivals.push_back(std::move(Arrival));
    }
    FChanged.notify_all();
}

bool TSampleDumpLink::NextArrival(TArrival& Arrival, TClock::time_point Deadline)
{
    std::unique_lock lock(FMutex);
    // An abort ends just one wait; FAbortTaken then keeps later waits going until a message or the
    // deadline. Messages still queued after an abort are returned.
    FChanged.wait_until(lock, Deadline, [&] { return !FArrivals.empty() || (FAborted && !FAbortTaken); });
    if (FAborted)
        FAbortTaken = true;
    if (FArrivals.empty())
        return false;
    Arrival = std::move(FArrivals.front());
    FArrivals.pop_front();
    return true;
}

void TSampleDumpLink::ClearArrivals()
{
    std::lock_guard lock(FMutex);
    FArrivals.clear();
    FAbortTaken = false;
    // Resetting the abort marker and the block count with the queue starts a new transfer's
    // counts.
    FBlocksLeft = 0;
}

bool TSampleDumpLink::Send(const sds::TMessage& Message)
{
    try {
        Output->PutLong(Message.data(), quint16(Message.size()));
        return true;
    } catch (...) {
        // Any exception from PutLong becomes a failure with the ports text.
        Fail(QStringLiteral("Error opening midi devices!"));
        return false;
    }
}

void TSampleDumpLink::Status(const QString& Text)
{
    if (Panel)
        Panel->SetText(Text);
}
