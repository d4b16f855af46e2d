/*
 * Tests the run-once continuation, the auto-reset completion event and the driver that stands for
 * a sampler this build lacks. TContinuation must run its callable at most once across copies and
 * threads, and TCompletionEvent must keep a signal given before anyone waits and drop it after one
 * wait takes it. The driver tests then call each operation in turn and check that it ends exactly
 * once through its own channel: the completion event outside a batch, OnError inside one, the
 * callback for receive and list. After that the driver reports a failure until ClearAbort.
 */
#include "sampler/SamplerDrivers.h"
#include "sampler/SamplerOperation.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Continuation, RunsAtMostOnceAcrossCopiesAndThreads)
{
    std::atomic<int> Runs{0};
    TContinuation First([&] { ++Runs; });
    // The copy shares First's run-once state: eight threads make 16 calls between them, yet Runs
    // ends at 1 and the copy reports Called.
    TContinuation Copy = First;
    std::vector<std::thread> Threads;
    for (int I = 0; I < 8; ++I)
        Threads.emplace_back([&] { First(); Copy(); });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(Runs, 1);
    EXPECT_TRUE(Copy.Called());

    // A default-constructed continuation is empty: it tests false, and calling it returns false.
    TContinuation None;
    EXPECT_FALSE(None);
    EXPECT_FALSE(None());
}

TEST(CompletionEvent, EachSignalReleasesOneWait)
{
    TCompletionEvent Event;
    EXPECT_FALSE(Event.WaitFor(10ms));
    Event.SetEvent();  // given before anybody waits: kept
    EXPECT_TRUE(Event.WaitFor(0ms));
    // The successful wait took the signal, so the next wait times out.
    EXPECT_FALSE(Event.WaitFor(10ms));  // taken: auto-reset

    std::thread Signaller([&] {
        std::this_thread::sleep_for(20ms);
        Event.SetEvent();
    });
    EXPECT_TRUE(Event.WaitFor(5000ms));
    Signaller.join();
}

// Every operation of a driver this build lacks ends exactly once, as a failure with a text.
TEST(UnavailableDriver, EveryOperationEndsOnceAsAFailure)
{
    TSamplerDrivers Drivers;
    for (TSamplerClass* Driver : {static_cast<TSamplerClass*>(Drivers.SMIDIDriver.get())}) {
        int Linked = 0;
        BeginSamplerOperation(*Driver, [&] { ++Linked; });
        EXPECT_EQ(Linked, 1);
        QString Text = "unchanged";
        ASSERT_TRUE(SamplerOperationFailed(*Driver, Text));
        EXPECT_TRUE(Text.endsWith(" is not available.")) << Text.toStdString();

        auto Event = std::make_shared<TCompletionEvent>();
        Driver->SetCompletionEvent(Event);
        TSendSampleArgs Send;
        Send.SampleRate = 96000;
        Driver->SendSample(Send);
        EXPECT_TRUE(Event->WaitFor(0ms));

        // In a batch the failure goes to OnError alone: Next is never called, and the event stays
        // unset.
        int Next = 0, Errors = 0;
        Send.Batch = true;
        Send.Next = [&] { ++Next; };
        Send.OnError = [&] { ++Errors; };
        Driver->SendSample(Send);
        EXPECT_EQ(Next, 0);
        EXPECT_EQ(Errors, 1);
        EXPECT_FALSE(Event->IsSet());

        int Received = 0;
        // Receive ends through its callback, with channels, rate and length all zero.
        Driver->ReceiveSample(1, [&](quint8 Channels, quint32 Rate, qint32 Length) {
            ++Received;
            EXPECT_EQ(Channels, 0);
            EXPECT_EQ(Rate, 0u);
            EXPECT_EQ(Length, 0);
        });
        EXPECT_EQ(Received, 1);

        int Listed = 0;
        Driver->ListSamples([&] { ++Listed; }, nullptr);
        EXPECT_EQ(Listed, 1);
        EXPECT_TRUE(Driver->HasFailed());

        Driver->ClearAbort();
        EXPECT_FALSE(Driver->HasFailed());
    }
}

TEST(UnavailableDriver, MapSignalsTheEventOutsideABatch)
{
    TSMIDIDriver Driver;
    auto Event = std::make_shared<TCompletionEvent>();
    Driver.SetCompletionEvent(Event);
    // The send sets the event and this wait takes it, so the wait after MapSamples proves that the
    // map signalled it anew.
    Driver.SendSample(TSendSampleArgs{});
    ASSERT_TRUE(Event->WaitFor(0ms));
    Driver.MapSamples(TMapSamplesArgs{});
    EXPECT_TRUE(Event->WaitFor(0ms));
    EXPECT_TRUE(Driver.HasFailed());
}

}  // namespace
