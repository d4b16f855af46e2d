/*
 * TMeterData holds at most one TMeterControl, made only while active and only when the wave layer
 * reports at least one input device; each control reads its levels from the wave layer's input
 * peak meter, so every control reports the same input.
 */
#include "engine/PeakMeterData.h"

#include "platform/wavedev/PeakMeter.h"
#include "platform/wavedev/WaveDevices.h"

#include <cstdint>

qint32 TMeterControl::GetMaximum() const
{
    return plat::PeakMeter::Maximum;
}

void TMeterControl::ReadLevel(qint32& Left, qint32& Right)
{
    std::int32_t L = 0;
    std::int32_t R = 0;
    plat::InputPeakMeter().Read(L, R);
    Left = L;
    Right = R;
}

TMeterData::TMeterData(QObject* Owner)
    : QObject(Owner)
{
}

TMeterData::~TMeterData() = default;

void TMeterData::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    if (Value)
        ScanControls();
    else
        ClearControls();
    FActive = Value;
}

TMeterControl* TMeterData::GetControl(int Index) const
{
    if (Index < 0 || Index >= GetCount())
        return nullptr;
    return FControls[std::size_t(Index)].get();
}

void TMeterData::ScanControls()
{
    // Clearing first means a scan never adds a second control to one already held.
    ClearControls();
    if (plat::WaveInGetNumDevs() > 0)
        FControls.push_back(std::make_unique<TMeterControl>());
}

void TMeterData::ClearControls()
{
    FControls.clear();
}
