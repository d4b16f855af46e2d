#pragma once
// The SCSI command entry the profile manager hands to the SCSI drivers (SetScsiCommandProc): the
// bound layer's SendASPI32Command. It takes one request block, runs it and calls the block's post
// procedure once when it finished. Null when the layer is not bound.

#include <QtGlobal>

namespace plat {
struct TAspiRequest;
}

using TScsiCommandProc = quint8 (*)(plat::TAspiRequest* Block);
