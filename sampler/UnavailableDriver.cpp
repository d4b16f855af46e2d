/*
 * A driver whose every operation fails at once. It sets the failure flag, then ends the operation
 * the way the interface expects: a continuation, done with zeros, the completion event, or the
 * batch error step. Callers therefore finish their usual path and read "<What> is not available."
 * as the error text.
 */
#include "sampler/UnavailableDriver.h"

TUnavailableDriver::TUnavailableDriver(const QString& What, QObject* Owner)
    : TSamplerClass(Owner)
    , FErrorText(What + QStringLiteral(" is not available."))
{
}

QString TUnavailableDriver::ErrorText() const
{
    return FErrorText;
}

void TUnavailableDriver::Fail()
{
    FFailed = true;
}

void TUnavailableDriver::GetErrorText(QString& Text)
{
    // Text is left untouched unless the driver has failed; ClearAbort hides the message again.
    if (FFailed)
        Text = FErrorText;
}

void TUnavailableDriver::SetCompletionEvent(std::shared_ptr<TCompletionEvent> Event)
{
    // The mutex pairs with the copies SendSample and MapSamples take, which then signal outside
    // the lock.
    std::lock_guard Lock(FMutex);
    FEvent = std::move(Event);
}

void TUnavailableDriver::Abort()
{
    Fail();
}

void TUnavailableDriver::ClearAbort()
{
    FFailed = false;
}

bool TUnavailableDriver::HasFailed()
{
    return FFailed;
}

void TUnavailableDriver::PrepareLink(TContinuation Continuation)
{
    Fail();
    Continuation();
}

void TUnavailableDriver::SendSample(const TSendSampleArgs& Args)
{
    Fail();
    FLastSendWasBatch = Args.Batch;
    // In a batch, a failure runs the error step instead of the completion event.
    if (Args.Batch) {
        Args.OnError();
        return;
    }
    std::shared_ptr<TCompletionEvent> Event;
    {
        std::lock_guard Lock(FMutex);
        Event = FEvent;
    }
    if (Event)
        Event->SetEvent();
}

void TUnavailableDriver::MapSamples(const TMapSamplesArgs& Args)
{
    Fail();
    // The completion event is set only when the last send was not a batch send.
    if (!FLastSendWasBatch) {
        std::shared_ptr<TCompletionEvent> Event;
        {
            std::lock_guard Lock(FMutex);
            Event = FEvent;
        }
        if (Event)
            Event->SetEvent();
    }
    Args.Done();
}

void TUnavailableDriver::ReceiveSample(qint32, TReceiveDone Done)
{
    Fail();
    // Zero counts tell the caller that no sample arrived.
    Done(0, 0, 0);
}

void TUnavailableDriver::ListSamples(TContinuation Done, TSampleListView*)
{
    Fail();
    Done();
}
