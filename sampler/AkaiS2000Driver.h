#pragma once
// The driver for Akai S2000-series system exclusive inside SCSI commands (sampler type 5).
// This build has no such driver yet: every operation fails with "The Akai S2000 driver is not available.".
// One instance, owned by TSamplerDrivers.

#include "sampler/UnavailableDriver.h"

class TAkaiS2000Driver : public TUnavailableDriver {
public:
    explicit TAkaiS2000Driver(QObject* Owner = nullptr);
};
