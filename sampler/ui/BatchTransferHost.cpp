/*
 * Defines the global BatchTransferHost pointer, which starts null until a host is installed.
 */
#include "sampler/ui/BatchTransferHost.h"

TBatchTransferHost* BatchTransferHost = nullptr;
