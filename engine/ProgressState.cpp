/*
 * Keeps the single progress record and turns its pass and step counters into a gauge position,
 * clamped to 0..100 before it is stored.
 */
#include "engine/ProgressState.h"

#include <algorithm>
#include <cmath>

TProgressState ProcessProgress;

void TProgressState::Reset()
{
    Operation = 0;
    PassCount = 0;
    PassIndex = 0;
    StepTotal = 0;
    StepDone = 0;
    FPosition = 0;
}

void TProgressState::SetPosition(int Percent)
{
    FPosition = std::clamp(Percent, 0, 100);
}

void TProgressState::UpdateGauge()
{
    const double Count = PassCount.load();
    if (Count == 0) {
        SetPosition(0);
        return;
    }
    const double Total = StepTotal.load();
    const double Step = Total == 0 ? 0.0 : StepDone.load() / Total;
    // Example: PassCount 4, PassIndex 2 and StepDone 50 of 100 give (1/4 + 1/4 × 0.5) × 100 =
    // 37.5, which rounds to the even 38.
    const double Percent = ((PassIndex.load() - 1.0) / Count + (1.0 / Count) * Step) * 100.0;
    // Clamp before converting: a PassIndex of 0 or StepDone beyond StepTotal leaves the range.
    SetPosition(static_cast<int>(std::nearbyint(std::clamp(Percent, 0.0, 100.0))));
}
