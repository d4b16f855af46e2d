#pragma once
// The driver for MIDI Sample Dump Standard over the MIDI ports (sampler type 0).
// This build has no such driver yet: every operation fails with "The MIDI Sample Dump driver is not available.".
// One instance, owned by TSamplerDrivers.

#include "sampler/UnavailableDriver.h"

class TSDSDriver : public TUnavailableDriver {
public:
    explicit TSDSDriver(QObject* Owner = nullptr);
};
