// Worker threads, calls onto the main thread, and calls from it that may never return.

#include "platform/clock/Clock.h"
#include "platform/messages/ApplicationException.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/CallWithin.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/Thread.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A worker whose body is a function. The body gets the thread as its base class, so that it stays
// valid while a destructor runs.
class TBodyThread : public plat::TThread {
public:
    // Keeps the body only; nothing runs until Start, which
    // IsCreatedSuspendedAndCompletesOnTheMainThread checks.
    explicit TBodyThread(std::function<void(plat::TThread&)> Body)
        : FBody(std::move(Body))
    {
    }
    using plat::TThread::CheckHold;
    using plat::TThread::Queue;
    using plat::TThread::Synchronize;
    // Lets a body set the result.
    static void SetReturnValue(plat::TThread& Thread, int Value) { static_cast<TBodyThread&>(Thread).ReturnValue = Value; }
    // Lets a body wait between blocks.
    static void WaitWhileHeld(plat::TThread& Thread) { static_cast<TBodyThread&>(Thread).CheckHold(); }

protected:
    void Execute() override
    {
        // FBody is destroyed when ~TBodyThread ends, before the base class destructor runs, so a
        // body still running while the thread is deleted
        // (DeletingARunningThreadEndsItWithoutDeadlock) calls this local copy rather than a
        // destroyed member.
        const auto Body = FBody;
        plat::TThread& Self = *this;
        Body(Self);
    }

private:
    std::function<void(plat::TThread&)> FBody;
};

// Records its own destruction.
class TCountedThread : public TBodyThread {
public:
    // The counter is shared with the test, so it can still be read after the thread object is
    // gone.
    TCountedThread(std::function<void(plat::TThread&)> Body, std::shared_ptr<std::atomic<int>> Destroyed)
        : TBodyThread(std::move(Body))
        , FDestroyed(std::move(Destroyed))
    {
    }
    // Counts when deletion begins, before the TBodyThread and TThread destructors run; a count of
    // 2 would show a second deletion.
    ~TCountedThread() override { ++*FDestroyed; }

private:
    std::shared_ptr<std::atomic<int>> FDestroyed;
};

// On Linux, getpriority with PRIO_PROCESS and a thread id reads that single thread's nice value,
// so the worker can read its own nice value rather than the process's.
pid_t CurrentTid()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

TEST(Thread, IsCreatedSuspendedAndCompletesOnTheMainThread)
{
    std::atomic<bool> Ran{false};
    std::thread::id WorkerId;
    TBodyThread Worker([&](plat::TThread&) {
        WorkerId = std::this_thread::get_id();
        EXPECT_FALSE(plat::IsMainThread());
        Ran = true;
    });
    bool Completed = false;
    // The completion runs on the main thread after Execute has returned, so Finished is already
    // true and no fatal exception was recorded.
    Worker.OnTerminate = [&](plat::TThread* Sender) {
        EXPECT_EQ(Sender, &Worker);
        EXPECT_TRUE(plat::IsMainThread());
        EXPECT_TRUE(Sender->Finished());
        EXPECT_TRUE(Sender->FatalException().isEmpty());
        Completed = true;
    };
    // Long enough for a thread that started at construction to have run its body, so Ran still
    // false shows it waits for Start.
    plat::Sleep(20);
    EXPECT_FALSE(Ran);
    EXPECT_FALSE(Worker.Started());
    Worker.Start();
    ASSERT_TRUE(WaitUntil([&] { return Completed; }));
    EXPECT_TRUE(Ran);
    EXPECT_NE(WorkerId, std::this_thread::get_id());
    EXPECT_TRUE(plat::IsMainThread());
}

// FatalException text by thrown type: a plat::Exception gives its message, a std::exception its
// what() text, and any other value "Unknown exception".
TEST(Thread, CompletionRunsOnTheMainThreadAlsoWhenExecuteThrows)
{
    const struct {
        std::function<void()> Throw;
        QString Message;
    } Cases[] = {
        {[] { throw plat::Exception(QStringLiteral("Sound data would exceed 2 GB")); }, QStringLiteral("Sound data would exceed 2 GB")},
        {[] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
        {[] { throw 42; }, QStringLiteral("Unknown exception")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Message.toStdString());
        TBodyThread Worker([&](plat::TThread&) { Case.Throw(); });
        bool OnMain = false;
        QString Fatal;
        Worker.OnTerminate = [&](plat::TThread* Sender) {
            OnMain = plat::IsMainThread();
            Fatal = Sender->FatalException();
        };
        Worker.Start();
        // WaitFor on the main thread returns only after OnTerminate has run, so OnMain and Fatal
        // are set by the time they are checked.
        Worker.WaitFor();
        EXPECT_TRUE(OnMain);
        EXPECT_EQ(Fatal, Case.Message);
    }
}

TEST(Thread, FreeOnTerminateDeletesTheThreadAfterItsCompletion)
{
    auto Destroyed = std::make_shared<std::atomic<int>>(0);
    std::vector<QString> Events;
    auto* Worker = new TCountedThread([](plat::TThread&) {}, Destroyed);
    Worker->FreeOnTerminate = true;
    // Events records the destroy count at completion time; "terminate 0" shows OnTerminate ran
    // before FreeOnTerminate deleted the thread. Destroyed is captured by value so the lambda
    // keeps the counter alive.
    Worker->OnTerminate = [&, Destroyed](plat::TThread*) { Events.push_back(QStringLiteral("terminate %1").arg(Destroyed->load())); };
    Worker->Start();
    ASSERT_TRUE(WaitUntil([&] { return Destroyed->load() == 1; }));
    EXPECT_EQ(Events, std::vector<QString>{QStringLiteral("terminate 0")});
}

TEST(Thread, OnTerminateMayDeleteTheThread)
{
    auto Destroyed = std::make_shared<std::atomic<int>>(0);
    auto* Worker = new TCountedThread([](plat::TThread&) {}, Destroyed);
    Worker->FreeOnTerminate = true;  // ignored once OnTerminate deleted it
    Worker->OnTerminate = [](plat::TThread* Sender) { delete Sender; };
    Worker->Start();
    ASSERT_TRUE(WaitUntil([&] { return Destroyed->load() == 1; }));
    // Runs any main-thread calls still pending, so a second deletion from FreeOnTerminate would
    // raise the count to 2.
    plat::ProcessMainThreadCalls();
    EXPECT_EQ(Destroyed->load(), 1);
}

TEST(Thread, SynchronizeIsServedWhileTheMainThreadWaitsInWaitFor)
{
    std::vector<int> Calls;
    TBodyThread Worker([&](plat::TThread& Self) {
        for (int I = 0; I < 20; ++I) {
            TBodyThread::Synchronize(&Self, [&Calls, I] {
                EXPECT_TRUE(plat::IsMainThread());
                Calls.push_back(I);
            });
        }
        TBodyThread::SetReturnValue(Self, 42);
    });
    bool Completed = false;
    Worker.OnTerminate = [&](plat::TThread*) { Completed = true; };
    Worker.Start();
    // Each Synchronize blocks the worker until the main thread runs the call, so WaitFor must
    // serve those calls while it waits or neither thread could go on; it returns the value
    // SetReturnValue stored.
    EXPECT_EQ(Worker.WaitFor(), 42);
    // WaitFor returns after the completion, as Delphi's does.
    EXPECT_TRUE(Completed);
    ASSERT_EQ(Calls.size(), 20u);
    for (int I = 0; I < 20; ++I)
        EXPECT_EQ(Calls[I], I);
    // A second WaitFor on a finished thread returns the same value again.
    EXPECT_EQ(Worker.WaitFor(), 42);
}

TEST(Thread, SynchronizeCarriesAnExceptionBackToTheWorker)
{
    QString Caught;
    TBodyThread Worker([&](plat::TThread& Self) {
        try {
            // The exception thrown on the main thread reaches this catch in the worker; since the
            // body handles it, no fatal exception is recorded.
            TBodyThread::Synchronize(&Self, [] { throw plat::Exception(QStringLiteral("from the main thread")); });
        } catch (const plat::Exception& E) {
            Caught = E.Message();
        }
    });
    Worker.Start();
    Worker.WaitFor();
    EXPECT_EQ(Caught, QStringLiteral("from the main thread"));
    EXPECT_TRUE(Worker.FatalException().isEmpty());
}

TEST(Thread, QueuedCallsRunInOrderBeforeTheCompletion)
{
    std::vector<QString> Events;
    TBodyThread Worker([&](plat::TThread& Self) {
        for (int I = 0; I < 5; ++I)
            TBodyThread::Queue(&Self, [&Events, I] { Events.push_back(QString::number(I)); });
    });
    Worker.OnTerminate = [&](plat::TThread*) { Events.push_back(QStringLiteral("done")); };
    Worker.Start();
    Worker.WaitFor();
    // Queue does not block the worker; the queued calls still run in the order queued, and before
    // OnTerminate.
    EXPECT_EQ(Events, (std::vector<QString>{"0", "1", "2", "3", "4", "done"}));
}

TEST(Thread, WaitForFromAnotherThreadWaitsForExecuteOnly)
{
    std::atomic<bool> Go{false};
    TBodyThread Worker([&](plat::TThread& Self) {
        while (!Go)
            plat::Sleep(1);
        TBodyThread::SetReturnValue(Self, 7);
    });
    Worker.Start();
    int Result = 0;
    // The main thread only sleeps and joins here without serving main-thread calls, so WaitFor on
    // another thread must return once Execute ends, without waiting for the completion.
    std::thread Waiter([&] { Result = Worker.WaitFor(); });
    plat::Sleep(20);
    Go = true;
    Waiter.join();
    EXPECT_EQ(Result, 7);
    EXPECT_TRUE(Worker.Finished());
    // A main-thread WaitFor lets the pending completion run before Worker goes out of scope.
    Worker.WaitFor();
}

TEST(Thread, TerminateIsSeenBetweenBlocks)
{
    std::atomic<int> Blocks{0};
    TBodyThread Worker([&](plat::TThread& Self) {
        while (!Self.Terminated()) {
            ++Blocks;
            plat::Sleep(1);
        }
    });
    Worker.Start();
    ASSERT_TRUE(WaitUntil([&] { return Blocks > 3; }));
    EXPECT_FALSE(Worker.Terminated());
    // Terminate only sets the flag that Terminated reports; the body sees it at the top of its
    // next loop and returns.
    Worker.Terminate();
    EXPECT_TRUE(Worker.Terminated());
    Worker.WaitFor();
    EXPECT_TRUE(Worker.Finished());
}

TEST(Thread, AHeldWorkerStopsAtItsNextBlockUntilReleased)
{
    std::atomic<int> Blocks{0};
    TBodyThread Worker([&](plat::TThread& Self) {
        while (!Self.Terminated()) {
            TBodyThread::WaitWhileHeld(Self);
            ++Blocks;
            plat::Sleep(1);
        }
    });
    Worker.Start();
    ASSERT_TRUE(WaitUntil([&] { return Blocks > 3; }));
    // Held reports the request at once; IsHolding turns true only once the worker is waiting
    // inside CheckHold, so the snapshot of Blocks is taken after that.
    Worker.Hold();
    EXPECT_TRUE(Worker.Held());
    ASSERT_TRUE(WaitUntil([&] { return Worker.IsHolding(); }));
    const int Stopped = Blocks;
    plat::Sleep(50);
    EXPECT_EQ(Blocks, Stopped);
    Worker.Release();
    EXPECT_FALSE(Worker.Held());
    ASSERT_TRUE(WaitUntil([&] { return Blocks > Stopped + 3; }));

    // Terminate ends a hold.
    Worker.Hold();
    ASSERT_TRUE(WaitUntil([&] { return Worker.IsHolding(); }));
    // The worker is still waiting inside CheckHold; Terminate must end that wait so that the loop
    // sees Terminated and WaitFor can return.
    Worker.Terminate();
    Worker.WaitFor();
    EXPECT_TRUE(Worker.Finished());
}

TEST(Thread, PriorityIsTheNiceValueOfTheWorker)
{
    const int Base = getpriority(PRIO_PROCESS, 0);
    std::atomic<int> Seen{-100};
    std::atomic<bool> Changed{false};
    TBodyThread Worker([&](plat::TThread&) {
        Seen = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()));
        while (!Changed)
            plat::Sleep(1);
        Seen = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()));
    });
    // Set before Start and applied when the worker starts: tpLower is the process's nice value
    // plus 5, at most 19, e.g. 0 gives 5 and 16 gives 19.
    Worker.Priority = plat::tpLower;
    EXPECT_EQ(static_cast<plat::TThreadPriority>(Worker.Priority), plat::tpLower);
    Worker.Start();
    ASSERT_TRUE(WaitUntil([&] { return Seen != -100; }));
    EXPECT_EQ(Seen, std::min(Base + 5, 19));
    Seen = -100;
    // Changes the nice value of the running worker only; the body reads it again after Changed,
    // expecting 19 for tpIdle.
    Worker.SetPriority(plat::tpIdle);
    Changed = true;
    Worker.WaitFor();
    EXPECT_EQ(Seen, 19);
    EXPECT_EQ(Worker.GetPriority(), plat::tpIdle);
    // The main thread keeps its own.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), Base);
}

TEST(Thread, ACompletionWhoseThreadWasDeletedIsDropped)
{
    bool Completed = false;
    auto* Worker = new TBodyThread([](plat::TThread&) {});
    Worker->OnTerminate = [&](plat::TThread*) { Completed = true; };
    Worker->Start();
    // Polls without serving main-thread calls, so the completion is still queued when the thread
    // is deleted.
    while (!Worker->Finished())
        plat::Sleep(1);
    delete Worker;  // without running the queued completion
    // Both the module's own call queue and Qt's event queue are run, so the completion could not
    // have run from either of them.
    plat::ProcessMainThreadCalls();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Completed);
}

TEST(Thread, DeletingARunningThreadEndsItWithoutDeadlock)
{
    std::atomic<int> Synchronized{0};
    std::atomic<bool> Completed{false};
    auto* Worker = new TBodyThread([&](plat::TThread& Self) {
        while (!Self.Terminated())
            TBodyThread::Synchronize(&Self, [&] { ++Synchronized; });
    });
    Worker->OnTerminate = [&](plat::TThread*) { Completed = true; };
    Worker->Start();
    ASSERT_TRUE(WaitUntil([&] { return Synchronized > 3; }));
    // The worker may be blocked in Synchronize waiting for the main thread, which is the thread
    // running this delete; the test passes only if deletion ends the worker anyway and no
    // completion runs.
    delete Worker;
    plat::ProcessMainThreadCalls();
    EXPECT_FALSE(Completed);
}

TEST(Thread, ExceptionsFromOnTerminateGoToTheApplicationHandler)
{
    QStringList Handled;
    const plat::TExceptionHandler Previous =
        plat::SetApplicationExceptionHandler([&](const QString& Message) { Handled << Message; });
    TBodyThread Worker([](plat::TThread&) {});
    // The exception escapes neither Execute nor WaitFor; it reaches the application handler
    // instead, and FatalException does not see it.
    Worker.OnTerminate = [](plat::TThread*) { throw plat::Exception(QStringLiteral("in the completion")); };
    Worker.Start();
    Worker.WaitFor();
    plat::SetApplicationExceptionHandler(Previous);
    EXPECT_EQ(Handled, QStringList{QStringLiteral("in the completion")});
}

TEST(MainThread, RunOnMainThreadBlocksAndRunsAtOnceOnTheMainThread)
{
    bool Ran = false;
    // Called on the main thread, the function runs inline before RunOnMainThread returns.
    plat::RunOnMainThread([&] { Ran = true; });
    EXPECT_TRUE(Ran);

    std::atomic<bool> Done{false};
    bool OnMain = false;
    std::thread Worker([&] {
        plat::RunOnMainThread([&] { OnMain = plat::IsMainThread(); });
        Done = true;
    });
    // The main thread serves the worker's call while it waits; joining first would block the very
    // thread the worker is waiting on.
    ASSERT_TRUE(WaitUntil([&] { return Done.load(); }));
    Worker.join();
    EXPECT_TRUE(OnMain);
}

TEST(MainThread, RunOnMainThreadRethrowsInTheCaller)
{
    QString Caught;
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
        try {
            plat::RunOnMainThread([] { throw plat::Exception(QStringLiteral("refused")); });
        } catch (const plat::Exception& E) {
            Caught = E.Message();
        }
        Done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return Done.load(); }));
    Worker.join();
    EXPECT_EQ(Caught, QStringLiteral("refused"));
}

TEST(MainThread, PostedCallsRunLaterInOrder)
{
    std::vector<int> Order;
    // Posting never runs the call inline, even from the main thread, so Order is still empty right
    // after.
    plat::PostToMainThread([&] { Order.push_back(1); });
    plat::PostToMainThread([&] { Order.push_back(2); });
    EXPECT_TRUE(Order.empty());
    // The event loop runs them.
    ASSERT_TRUE(WaitUntil([&] { return Order.size() == 2; }));
    EXPECT_EQ(Order, (std::vector<int>{1, 2}));
}

TEST(MainThread, APostedCallForAReceiverThatIsGoneIsDropped)
{
    int Ran = 0;
    auto* Receiver = new QObject;
    QObject Kept;
    plat::PostToMainThread(Receiver, [&] { Ran += 1; });
    plat::PostToMainThread(&Kept, [&] { Ran += 10; });
    auto Guard = std::make_shared<int>(0);
    auto Gone = std::make_shared<int>(0);
    plat::PostToMainThread(std::weak_ptr<const void>(Guard), [&] { Ran += 100; });
    plat::PostToMainThread(std::weak_ptr<const void>(Gone), [&] { Ran += 1000; });
    delete Receiver;
    Gone.reset();
    // Calls for a deleted QObject or an expired weak_ptr are dropped, and the return value counts
    // only the calls run: Kept's 10 plus Guard's 100 give 2 calls and 110.
    EXPECT_EQ(plat::ProcessMainThreadCalls(), 2);
    EXPECT_EQ(Ran, 110);
}

TEST(MainThread, AnExceptionOfAPostedCallIsShownAsTheApplicationDoes)
{
    const QString Saved = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    ScriptedMessages Boxes;
    // The shown text gains a final full stop, "Cannot open the file" becoming "Cannot open the
    // file.", and the box's caption is the application name.
    Boxes.Expect(QStringLiteral("Cannot open the file."), plat::mtError, plat::mbOK, plat::mrOk);
    plat::PostToMainThread([] { throw plat::Exception(QStringLiteral("Cannot open the file")); });
    plat::ProcessMainThreadCalls();
    QCoreApplication::setApplicationName(Saved);
    ASSERT_EQ(Boxes.Shown().size(), 1);
    EXPECT_EQ(Boxes.Shown().first().Caption, QStringLiteral("Ostrel"));
}

TEST(CallWithin, ACallThatDoesNotReturnInTimeIsLeftToItselfWhileTheMainThreadServesItsTimers)
{
    EXPECT_TRUE(plat::CallWithin(5000, [] {}));
    EXPECT_THROW(plat::CallWithin(5000, [] { throw std::runtime_error("refused"); }), std::runtime_error);

    // Shared and captured by value, because the call left running after CallWithin returns false
    // may outlive this test's stack frame.
    auto Release = std::make_shared<std::atomic<bool>>(false);
    auto Ended = std::make_shared<std::atomic<bool>>(false);
    int Ticks = 0;
    QTimer Timer;
    Timer.setInterval(10);
    QObject::connect(&Timer, &QTimer::timeout, [&Ticks] { ++Ticks; });
    Timer.start();
    // Times out after 300 ms with the call still looping; with a 10 ms timer, about 30 ticks would
    // come in that time, and more than 3 shows the wait served them.
    EXPECT_FALSE(plat::CallWithin(300, [Release, Ended] {
        while (!*Release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        *Ended = true;
    }));
    EXPECT_GT(Ticks, 3) << "the main thread served its timer while it waited";
    EXPECT_FALSE(*Ended);
    *Release = true;
    EXPECT_TRUE(WaitUntil([&] { return Ended->load(); }));
}

}  // namespace
