#include "effects/PlugInRun.h"

#include "engine/DocumentState.h"

#include <cfenv>
#include <chrono>
#include <cmath>
#include <xmmintrin.h>

TPlugInRun PlugInRun;
void* DXInputBuffer = nullptr;

qint32 PreviewLoopBytes()
{
    if (LoopEnd <= LoopStart)
        return 0;
    return qint32((LoopEnd - LoopStart) & ~3u);
}

qint64 PlugInClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void MaskFloatingPointExceptions()
{
    fedisableexcept(FE_ALL_EXCEPT);
    _MM_SET_EXCEPTION_MASK(_MM_MASK_MASK);
}

QString CpuLoadText(qint64 Load, qint64 LastLoad)
{
    return QStringLiteral("CPU: %1%").arg(qint64(std::nearbyint(double(Load + LastLoad) / 2.0)));
}
