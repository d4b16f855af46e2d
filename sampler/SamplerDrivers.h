#pragma once
// The sampler drivers and the subsystem's module state: DriverTable (the driver of each sampler
// type), CurrentProfile and CurrentDriver (the profile chosen in a transfer dialog and its driver).
//
// TSamplerDrivers owns the one instance of each driver; the main window makes it in its creation and
// frees it in its destruction. Start-up wiring, in this order: Wire (SetWaveReader on the Sample Dump,
// SMDI and Akai drivers, then DriverTable filled), then, when the ASPI layer is bound,
// SetScsiCommandProc (SMDI, then Akai). The table does not own the drivers; destroying the owner
// empties the table and CurrentDriver.
//
// Main thread only, except that drivers read nothing here: each keeps its own copy of the profile.

#include "sampler/AkaiS2000Driver.h"
#include "sampler/SampleDumpDriver.h"
#include "sampler/SamplerClass.h"
#include "sampler/SamplerProfile.h"
#include "sampler/SmdiDriver.h"

#include <array>
#include <memory>

extern std::array<TSamplerClass*, SamplerTypeCount> DriverTable;
// The profile last read from the registry; all default after a refused read.
extern TSamplerProfile CurrentProfile;
// The driver of the chosen profile; null until a profile has been chosen, and after a refused one.
extern TSamplerClass* CurrentDriver;

class TSamplerDrivers {
public:
    TSamplerDrivers();
    ~TSamplerDrivers();
    TSamplerDrivers(const TSamplerDrivers&) = delete;
    TSamplerDrivers& operator=(const TSamplerDrivers&) = delete;

    void Wire(TWaveSmoother* Reader);
    void SetScsiCommandProc(TScsiCommandProc Proc);

    // The driver the table gives a sampler type.
    TSamplerClass* DriverFor(TSamplerDriverKind Kind) const;

    const std::unique_ptr<TSDSDriver> SDST;
    const std::unique_ptr<TSMIDIDriver> SMIDIDriver;
    const std::unique_ptr<TAkaiS2000Driver> AkaiDriver;
};
