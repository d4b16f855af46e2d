/*
 * Holds the module state shared by the sampler subsystem and the owner of the three driver
 * instances. Wire gives each driver the wave reader and then fills DriverTable by each type's
 * driver kind. The destructor clears every global that points at an owned driver before the unique
 * pointers free the drivers, so no table entry or CurrentDriver is left dangling.
 */
#include "sampler/SamplerDrivers.h"

std::array<TSamplerClass*, SamplerTypeCount> DriverTable{};
TSamplerProfile CurrentProfile;
TSamplerClass* CurrentDriver = nullptr;

TSamplerDrivers::TSamplerDrivers()
    : SDST(std::make_unique<TSDSDriver>())
    , SMIDIDriver(std::make_unique<TSMIDIDriver>())
    , AkaiDriver(std::make_unique<TAkaiS2000Driver>())
{
}

TSamplerDrivers::~TSamplerDrivers()
{
    // The table may hold other pointers; only entries that match one of the three owned drivers
    // are cleared.
    for (TSamplerClass*& Entry : DriverTable) {
        if (Entry == SDST.get() || Entry == SMIDIDriver.get() || Entry == AkaiDriver.get())
            Entry = nullptr;
    }
    if (CurrentDriver == SDST.get() || CurrentDriver == SMIDIDriver.get() || CurrentDriver == AkaiDriver.get())
        CurrentDriver = nullptr;
}

void TSamplerDrivers::Wire(TWaveSmoother* Reader)
{
    SDST->SetWaveReader(Reader);
    SMIDIDriver->SetWaveReader(Reader);
    AkaiDriver->SetWaveReader(Reader);
    // Each type's entry follows its driver kind in SamplerTypes, so the table order is the type
    // byte order.
    for (int Type = 0; Type < SamplerTypeCount; ++Type)
        DriverTable[Type] = DriverFor(SamplerTypes[Type].Driver);
}

void TSamplerDrivers::SetScsiCommandProc(TScsiCommandProc Proc)
{
    // Only the two SCSI drivers get the procedure; SDST is never given one here.
    SMIDIDriver->SetScsiCommandProc(Proc);
    AkaiDriver->SetScsiCommandProc(Proc);
}

TSamplerClass* TSamplerDrivers::DriverFor(TSamplerDriverKind Kind) const
{
    switch (Kind) {
    case TSamplerDriverKind::SampleDump:
        return SDST.get();
    case TSamplerDriverKind::Smdi:
        return SMIDIDriver.get();
    case TSamplerDriverKind::Akai:
        return AkaiDriver.get();
    }
    // Reached only for a Kind outside the three enumerators.
    return nullptr;
}
