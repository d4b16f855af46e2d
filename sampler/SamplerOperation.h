#pragma once
// The two ends of the calling order every caller of a sampler driver follows (see SamplerClass.h).

#include "sampler/SamplerClass.h"

// Starts an operation: ClearAbort, then PrepareLink(Continuation); the continuation starts the
// transfer itself. Main thread.
void BeginSamplerOperation(TSamplerClass& Driver, TContinuation Continuation);

// After the operation's end: HasFailed and, when it answers true, GetErrorText into Text (left as it
// was when the driver keeps no text). True when the operation failed.
bool SamplerOperationFailed(TSamplerClass& Driver, QString& Text);
