/*
 * Implements the shared run record and its phase machine, all under FPhaseLock. BeginRun opens a
 * new serial in Running, and BeginWriteBack moves it to WritingBack only for the current,
 * unstopped run. GiveUpRun and EndRun close a run, while Hold and IsLive test it. Small helpers
 * for the preview and the floating-point state sit alongside.
 */
#include "effects/PlugInRun.h"

#include "effects/VSTLibrary.h"
#include "engine/DocumentState.h"

#include <cfenv>
#include <chrono>
#include <cmath>
#include <xmmintrin.h>

// Allocated and never deleted, so the record outlives every given-up call.
TPlugInRun& PlugInRun = *new TPlugInRun;
void* DXInputBuffer = nullptr;

qint32 PreviewLoopBytes()
{
    if (LoopEnd <= LoopStart)
        return 0;
    // Rounded down to a multiple of 4 bytes: LoopStart 0 and LoopEnd 10 give 8.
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
    // Also masks the exceptions in the SSE control register directly.
    _MM_SET_EXCEPTION_MASK(_MM_MASK_MASK);
}

QString CpuLoadText(qint64 Load, qint64 LastLoad)
{
    // 41 and 42 give 41.5, shown as 42; 40 and 41 give 40.5, shown as 40 under the default
    // rounding.
    return QStringLiteral("CPU: %1%").arg(qint64(std::nearbyint(double(Load + LastLoad) / 2.0)));
}

TPlugInRun::~TPlugInRun() = default;

quint32 TPlugInRun::BeginRun(TPlugInHost OnHost)
{
    Host = OnHost;
    GiveUpArmed = false;
    std::lock_guard<std::mutex> Guard(FPhaseLock);
    FPhase = TPlugInPhase::Running;
    FStopAsked = false;
    return ++RunSerial;
}

bool TPlugInRun::BeginWriteBack(quint32 Run)
{
    std::lock_guard<std::mutex> Guard(FPhaseLock);
    if (Run != RunSerial || FPhase != TPlugInPhase::Running || FStopAsked)
        return false;
    FPhase = TPlugInPhase::WritingBack;
    return true;
}

bool TPlugInRun::Hold(quint32 Run, std::unique_lock<std::mutex>& Lock)
{
    Lock = std::unique_lock<std::mutex>(FPhaseLock);
    // On failure the lock is let go before returning, so the caller never holds it on false.
    if (LiveLocked(Run))
        return true;
    Lock.unlock();
    return false;
}

bool TPlugInRun::IsLive(quint32 Run) const
{
    std::lock_guard<std::mutex> Guard(FPhaseLock);
    return LiveLocked(Run);
}

bool TPlugInRun::LiveLocked(quint32 Run) const
{
    return Run == RunSerial && (FPhase == TPlugInPhase::Running || FPhase == TPlugInPhase::WritingBack);
}

bool TPlugInRun::AskStop()
{
    std::lock_guard<std::mutex> Guard(FPhaseLock);
    FStopAsked = true;
    return FPhase == TPlugInPhase::Running;
}

bool TPlugInRun::GiveUpRun()
{
    std::lock_guard<std::mutex> Guard(FPhaseLock);
    if (FPhase != TPlugInPhase::Running)
        return false;
    FPhase = TPlugInPhase::GivenUp;
    return true;
}

void TPlugInRun::EndRun()
{
    std::lock_guard<std::mutex> Guard(FPhaseLock);
    // A given-up run stays GivenUp, so later checks still see it abandoned.
    if (FPhase != TPlugInPhase::GivenUp)
        FPhase = TPlugInPhase::Ended;
}

TPlugInPhase TPlugInRun::Phase() const
{
    std::lock_guard<std::mutex> Guard(FPhaseLock);
    return FPhase;
}

void TPlugInRun::MaskFloatingPoint()
{
    std::fegetenv(&FSavedFloatingPoint);
    MaskFloatingPointExceptions();
}

void TPlugInRun::RestoreFloatingPoint()
{
    std::fesetenv(&FSavedFloatingPoint);
}

void TPlugInRun::ReleaseCommand()
{
    VSTDialog.reset();
    VSTLibrary = nullptr;
    VSTLib.reset();
}
