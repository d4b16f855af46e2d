#pragma once
// The SCSI command entry the profile manager hands to the SCSI drivers (SetScsiCommandProc): it takes
// one request block, runs it (at once or on the layer's worker, calling the block's post procedure
// once when it finished) and returns the layer's status byte. The block's first byte is its command
// code, which tells the layer what kind of block it is. Empty when the layer is not bound.

#include <QtGlobal>

#include <functional>

using TScsiCommandProc = std::function<quint8(void* RequestBlock)>;
