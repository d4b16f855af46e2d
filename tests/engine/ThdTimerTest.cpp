// The threaded timer: ticks timed on its thread, run on the main thread, never queued up.

#include "engine/ThdTimer.h"
#include "platform/clock/Clock.h"
#include "platform/threads/MainThread.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int TickWaitMs = 10000;

// Runs the main thread's events until a running timer of Interval has ticked Periods times: long
// enough for a timer of that interval to have ticked, however slow the machine.
void PumpForPeriods(quint16 Interval, int Periods)
{
    TThreadedTimer Witness;
    Witness.SetInterval(Interval);
    int Ticks = 0;
    Witness.SetOnTimer([&](QObject*) { ++Ticks; });
    ASSERT_TRUE(WaitUntil([&] { return Ticks >= Periods; }, TickWaitMs)) << "the witness timer did not tick";
}

TEST(ThreadedTimer, TurningItOnResetsElapsedAndSettingTheSameValueChangesNothing)
{
    TThreadedTimer Timer;
    EXPECT_TRUE(Timer.Enabled());
    EXPECT_EQ(Timer.Interval(), 1000);
    EXPECT_EQ(Timer.ThreadPriority(), plat::tpNormal);
    Timer.SetElapsed(3000);
    Timer.SetEnabled(true);
    EXPECT_EQ(Timer.Elapsed(), 3000u);
    Timer.SetEnabled(false);
    EXPECT_EQ(Timer.Elapsed(), 3000u);
    Timer.SetEnabled(true);
    EXPECT_EQ(Timer.Elapsed(), 0u);
}

TEST(ThreadedTimer, TicksRunOnTheMainThreadEveryInterval)
{
    TThreadedTimer Timer;
    Timer.SetThreadPriority(plat::tpIdle);
    Timer.SetInterval(5);
    int Ticks = 0;
    bool AllOnMain = true;
    bool ElapsedCounts = true;
    Timer.SetOnTimer([&](QObject* Sender) {
        ++Ticks;
        AllOnMain = AllOnMain && plat::IsMainThread() && Sender == &Timer;
        ElapsedCounts = ElapsedCounts && Timer.Elapsed() == quint32(Ticks) * 5;
    });
    ASSERT_TRUE(WaitUntil([&] { return Ticks >= 20; }, TickWaitMs));
    EXPECT_TRUE(AllOnMain);
    EXPECT_TRUE(ElapsedCounts);
    // Both are readings of the millisecond clock, not counts of their own.
    EXPECT_LT(plat::timeGetTime() - Timer.NowTime(), 60000u);
    EXPECT_LT(Timer.ThreadNextTime() - Timer.NowTime(), 60000u);

    Timer.SetEnabled(false);
    PumpForPeriods(5, 2);  // a tick already posted arrives
    const int Stopped = Ticks;
    PumpForPeriods(5, 5);
    EXPECT_EQ(Ticks, Stopped) << "a disabled timer ticked";
}

TEST(ThreadedTimer, WithoutHandlerIntervalOrEnabledItNeverTicks)
{
    struct TCase {
        const char* Name;
        bool Handler;
        quint16 Interval;
        bool Enabled;
    };
    const TCase Cases[] = {{"no handler", false, 5, true}, {"interval 0", true, 0, true}, {"disabled", true, 5, false}};
    for (const TCase& Case : Cases) {
        TThreadedTimer Timer;
        int Ticks = 0;
        Timer.SetEnabled(Case.Enabled);
        Timer.SetInterval(Case.Interval);
        if (Case.Handler)
            Timer.SetOnTimer([&](QObject*) { ++Ticks; });
        PumpForPeriods(5, 5);
        EXPECT_EQ(Ticks, 0) << Case.Name;
        EXPECT_EQ(Timer.Elapsed(), 0u) << Case.Name;
    }
}

TEST(ThreadedTimer, TicksCoalesceWhileTheMainThreadIsBusy)
{
    TThreadedTimer Timer;
    Timer.SetInterval(10);
    int Ticks = 0;
    Timer.SetOnTimer([&](QObject*) { ++Ticks; });
    ASSERT_TRUE(WaitUntil([&] { return Ticks > 0; }, TickWaitMs));
    const int Before = Ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // about 30 periods end meanwhile
    plat::ProcessMainThreadCalls();
    EXPECT_LE(Ticks - Before, 2);
    EXPECT_GE(Ticks - Before, 1);
}

TEST(ThreadedTimer, DestroyingARunningTimerStopsItAndDropsItsPendingTick)
{
    auto Ticks = std::make_shared<int>(0);
    auto Timer = std::make_unique<TThreadedTimer>();
    Timer->SetInterval(1);
    Timer->SetOnTimer([Ticks](QObject*) { ++*Ticks; });
    ASSERT_TRUE(WaitUntil([&] { return *Ticks > 0; }, TickWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a tick is posted and waits
    const int Before = *Ticks;
    Timer.reset();
    PumpForPeriods(1, 5);
    EXPECT_EQ(*Ticks, Before);
}

}  // namespace
