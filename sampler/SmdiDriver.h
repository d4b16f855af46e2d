#pragma once
// The driver for SMDI over SCSI, with the Yamaha keymaps over MIDI out (sampler types 1 to 4, 6 and 7).
// This build has no such driver yet: every operation fails with "The SMDI driver is not available.".
// One instance, owned by TSamplerDrivers.

#include "sampler/UnavailableDriver.h"

class TSMIDIDriver : public TUnavailableDriver {
public:
    explicit TSMIDIDriver(QObject* Owner = nullptr);
};
