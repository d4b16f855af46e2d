/*
 * Starts and finishes a driver operation in the order a caller must keep: ClearAbort, PrepareLink,
 * then HasFailed and GetErrorText.
 */
#include "sampler/SamplerOperation.h"

void BeginSamplerOperation(TSamplerClass& Driver, TContinuation Continuation)
{
    Driver.ClearAbort();
    Driver.PrepareLink(std::move(Continuation));
}

bool SamplerOperationFailed(TSamplerClass& Driver, QString& Text)
{
    if (!Driver.HasFailed())
        return false;
    Driver.GetErrorText(Text);
    return true;
}
