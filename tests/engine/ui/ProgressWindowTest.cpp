// The progress window: its message by operation index, the gauge fed by a worker through
// ProcessProgress, and what Cancel and Esc do to a running worker for each kind of operation.

#include "engine/ui/ProgressWindow.h"

#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/ProgressState.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/Thread.h"
#include "tests/support/ClippedTexts.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TallFont.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QString DesignedCaption = QStringLiteral("Processing DirectX plugin:");
const QString UndoWarning =
    QStringLiteral("Warning - cancelling this operation may mean it is impossible \r\nto undo\r\n\r\nCancel?");
const QString ClipboardWarning = QStringLiteral(
    "Warning - cancelling this operation may render the current clipboard \r\ndata unusable!\r\n\r\nCancel?");

// How long the fake worker sleeps when it may not do a block yet.
constexpr auto IdlePoll = 1ms;

// Returns once a thread that polls as the fake worker does has polled Count times: long enough for
// a worker that is not held to have done its blocks, however busy the machine.
void WaitForPolls(int Count)
{
    std::thread Witness([Count] {
        for (int Poll = 0; Poll < Count; ++Poll)
            std::this_thread::sleep_for(IdlePoll);
    });
    Witness.join();
}

// What a fake worker did; outlives the worker, which frees itself.
struct WorkerLog {
    std::atomic<int> Allowed{0};  // blocks the worker may do so far; the test raises it
    std::atomic<int> Blocks{0};
    std::atomic<bool> StoppedEarly{false};
    std::atomic<bool> Completed{false};  // its completion ran on the main thread
};

// A worker of Total blocks that does a block only when the test allows it and, like the engine's
// workers, checks the hold, its terminate request and the abort flag between blocks. It reports
// each block on the gauge.
class FakeWorker : public plat::TThread {
public:
    FakeWorker(WorkerLog& Log, int Total)
        : FLog(Log)
        , FTotal(Total)
    {
    }

protected:
    void Execute() override
    {
        while (FLog.Blocks < FTotal) {
            CheckHold();
            if (Terminated() || DocWindow->CancelRequested) {
                FLog.StoppedEarly = true;
                return;
            }
            if (FLog.Blocks < FLog.Allowed) {
                ++FLog.Blocks;
                ProcessProgress.SetPosition(FLog.Blocks * 100 / FTotal);
            } else {
                std::this_thread::sleep_for(IdlePoll);
            }
        }
    }

private:
    WorkerLog& FLog;
    int FTotal;
};

// Counts how often the window was hidden and shown.
class VisibilityCounter : public QObject {
public:
    int Hides = 0;
    int Shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Hide)
            ++Hides;
        else if (Event->type() == QEvent::Show)
            ++Shows;
        return false;
    }
};

class ProcessFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = new TProcessForm(nullptr);
        Window.ProgressForm = Form;
    }

    void TearDown() override
    {
        // A worker still running is let go so that it ends before the window and DocWindow go.
        if (Window.CurrentThread) {
            Log->Allowed = Total;
            Window.CurrentThread->Release();
            EXPECT_TRUE(WaitUntil([&] { return Log->Completed.load(); }));
        }
        delete Form.data();
    }

    // Starts a fake worker as the command would and lets it do Blocks blocks.
    void StartWorker(int Blocks)
    {
        Log = std::make_unique<WorkerLog>();
        Log->Allowed = Blocks;
        auto* Worker = new FakeWorker(*Log, Total);
        Worker->FreeOnTerminate = true;
        WorkerLog* Done = Log.get();
        Worker->OnTerminate = [this, Done](plat::TThread*) {
            Window.CurrentThread = nullptr;
            Done->Completed = true;
        };
        Window.CurrentThread = Worker;
        Worker->Start();
        ASSERT_TRUE(WaitUntil([&] { return Log->Blocks == Blocks; }));
    }

    // Lets the worker do the rest of its blocks and waits for its completion.
    void FinishWorker()
    {
        Log->Allowed = Total;
        ASSERT_TRUE(WaitUntil([&] { return Log->Completed.load(); }));
    }

    void PressEscape(QWidget* Target)
    {
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        QApplication::sendEvent(Target, &Press);
    }

    static constexpr int Total = 10;
    THeadlessDocumentWindow Window;
    QPointer<TProcessForm> Form;
    std::unique_ptr<WorkerLog> Log;
};

// With the machine's own fonts the window may only grow past the design, and shows its texts whole.
TEST_F(ProcessFormTest, StartsEmptyWithTheDesignedLayout)
{
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Processing"));
    EXPECT_GE(Form->width(), 253);
    EXPECT_GE(Form->height(), 87);
    Form->show();
    for (const QString& Line : ClippedTexts(*Form))
        ADD_FAILURE() << Line.toStdString();
    EXPECT_EQ(Form->CoolLabel1->text(), DesignedCaption);
    EXPECT_EQ(Form->Gauge->value(), 0);
    EXPECT_EQ(Form->Gauge->maximum(), 100);
    EXPECT_EQ(Form->epEfButton12->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Form->windowFlags() & Qt::WindowCloseButtonHint);
}

// Commands lock the whole main window while the worker runs; Cancel must stay usable all the same,
// and the window goes with its owner.
TEST(ProcessFormOwnerTest, CancelStaysUsableWhileTheOwnerIsLockedAndTheWindowGoesWithIt)
{
    auto* Owner = new QWidget;
    QPointer<TProcessForm> Locked = new TProcessForm(Owner);
    Owner->setEnabled(false);
    EXPECT_TRUE(Locked->epEfButton12->isEnabled());
    delete Owner;
    EXPECT_TRUE(Locked.isNull());
}

TEST_F(ProcessFormTest, CreatingTheWindowClearsWhatTheLastOperationLeft)
{
    ProcessProgress.Operation = 6;
    ProcessProgress.PassCount = 3;
    ProcessProgress.PassIndex = 2;
    ProcessProgress.StepTotal = 100;
    ProcessProgress.StepDone = 40;
    ProcessProgress.SetPosition(70);
    delete Form.data();
    Form = new TProcessForm(nullptr);
    EXPECT_EQ(ProcessProgress.Operation.load(), 0);
    EXPECT_EQ(ProcessProgress.PassCount.load(), 0u);
    EXPECT_EQ(ProcessProgress.PassIndex.load(), 0);
    EXPECT_EQ(ProcessProgress.StepTotal.load(), 0u);
    EXPECT_EQ(ProcessProgress.StepDone.load(), 0u);
    EXPECT_EQ(ProcessProgress.Position(), 0);
}

TEST_F(ProcessFormTest, ShowsTheMessageOfEachOperation)
{
    const QString Messages[] = {
        "Creating peak file...", "Scanning for slices...", "Pasting data...",    "Copying data...",
        "Undoing...",            "Cropping...",            "Cutting...",         "Loading...",
        "Reversing...",          "Silencing...",           "Inverting...",       "Randomising...",
        "Quantising...",         "Creating undo file...",  "Normalising...",     "Converting...",
        "Removing silence...",   "Saving...",              "Processing VST plugin:",
        "Importing CD track...", "Creating Mixman data...",
    };
    for (int Index = 0; Index < int(std::size(Messages)); ++Index) {
        SCOPED_TRACE(Index);
        TProcessForm Fresh(nullptr);
        Fresh.SetOperation(Index);
        EXPECT_EQ(Fresh.Operation(), Index);
        EXPECT_EQ(Fresh.CoolLabel1->text(), Messages[Index]);
        EXPECT_EQ(Fresh.CoolLabel1->alignment(), Qt::AlignCenter);
        EXPECT_EQ(Fresh.epEfButton12->isHidden(), Index == 4 || Index == 17);
    }
}

TEST_F(ProcessFormTest, AnIndexPastTheTableKeepsTheLabelAndCentresIt)
{
    Form->CoolLabel1->setAlignment(Qt::AlignLeft);
    Form->SetOperation(25);
    EXPECT_EQ(Form->Operation(), 25);
    EXPECT_EQ(Form->CoolLabel1->text(), DesignedCaption);
    EXPECT_EQ(Form->CoolLabel1->alignment(), Qt::AlignCenter);

    Form->SetOperation(19);
    Form->SetMessageText(QStringLiteral("Importing CD track..."));
    EXPECT_EQ(Form->CoolLabel1->text(), QStringLiteral("Importing CD track..."));
}

// Fonts of the design's size give the designed window and places, whatever fonts the machine itself
// has: DejaVu Sans, whose 11-pixel lines fit the design's 14-pixel rows as Tahoma's and Arial's do,
// answers for both.
TEST(ProcessFormFontTest, FontsOfTheDesignedSizeGiveTheDesignedLayout)
{
    const TTallFont DesignedSize({QStringLiteral("Arial"), QStringLiteral("Tahoma")}, 1.0);
    ASSERT_TRUE(DesignedSize.Installed());
    TProcessForm Form(nullptr);
    EXPECT_EQ(Form.size(), QSize(253, 87));
    EXPECT_EQ(Form.CoolLabel1->geometry(), QRect(23, 4, 199, 14));
    EXPECT_EQ(Form.Gauge->geometry(), QRect(14, 26, 225, 23));
    EXPECT_EQ(Form.epEfButton12->geometry(), QRect(81, 58, 81, 22));
}

// Many machines answer "Arial" and "Tahoma" with a font whose lines are taller than the design's: the
// window makes room for every message and for Cancel in whatever font it gets.
TEST(ProcessFormFontTest, EveryMessageFitsATallFont)
{
    const TTallFont Tall({QStringLiteral("Arial"), QStringLiteral("Tahoma")}, TTallFont::LikeTallerFonts);
    ASSERT_TRUE(Tall.Installed());
    TProcessForm Form(nullptr);
    Form.show();
    // Every message of the table, "Creating Mixman data..." the last.
    for (quint8 Operation = 0; Operation <= 20; ++Operation) {
        Form.SetOperation(Operation);
        for (const QString& Line : ClippedTexts(Form))
            ADD_FAILURE() << "operation " << int(Operation) << ": " << Line.toStdString();
    }
}

struct GaugeCase {
    quint32 PassCount;
    quint8 PassIndex;
    quint32 StepTotal;
    quint32 StepDone;
    int Position;
};

TEST(ProgressStateTest, GaugeFromPassesAndSteps)
{
    const GaugeCase Cases[] = {
        {1, 1, 1000, 0, 0},
        {1, 1, 1000, 500, 50},
        {1, 1, 1000, 1000, 100},
        {3, 2, 1000, 500, 50},    // the second of three passes, half written
        {4, 4, 200, 200, 100},
        {1, 1, 8, 1, 12},         // 12.5: half to even
        {1, 1, 8, 3, 38},         // 37.5
        {1, 1, 0, 0, 0},          // nothing to write yet: no division by zero
        {2, 2, 0, 0, 50},         // the first pass done, the second not measured yet
        {0, 0, 0, 0, 0},          // no passes set
        {1, 0, 100, 50, 0},       // pass 0 would lie below the bar
        {1, 1, 100, 150, 100},    // more written than announced
    };
    TProgressState State;
    for (const GaugeCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.PassIndex + 0 << "/" << Case.PassCount << " " << Case.StepDone << "/"
                                        << Case.StepTotal);
        State.SetPosition(77);
        State.PassCount = Case.PassCount;
        State.PassIndex = Case.PassIndex;
        State.StepTotal = Case.StepTotal;
        State.StepDone = Case.StepDone;
        State.UpdateGauge();
        EXPECT_EQ(State.Position(), Case.Position);
    }
}

TEST_F(ProcessFormTest, TheMainThreadShowsWhatTheWorkerReports)
{
    Form->show();
    Form->SetOperation(13);
    std::thread Worker([] {
        ProcessProgress.SetPosition(37);
        ProcessProgress.Operation = 5;  // the undo copy is done; the crop itself runs now
    });
    Worker.join();
    EXPECT_TRUE(WaitUntil([&] { return Form->Gauge->value() == 37; }));
    EXPECT_TRUE(WaitUntil([&] { return Form->CoolLabel1->text() == QStringLiteral("Cropping..."); }));

    std::thread Writer([] {
        ProcessProgress.PassCount = 4;
        ProcessProgress.PassIndex = 3;
        ProcessProgress.StepTotal = 2048;
        ProcessProgress.StepDone = 1024;
        ProcessProgress.UpdateGauge();
    });
    Writer.join();
    EXPECT_TRUE(WaitUntil([&] { return Form->Gauge->value() == 62; }));  // 62.5, half to even

    // Cancel now acts as for the operation the worker switched to: it asks before stopping the crop.
    StartWorker(3);
    Window.UndoDataValid = true;
    ScriptedMessages Boxes;
    Boxes.Expect(UndoWarning, plat::mtWarning, plat::mbYesNo, plat::mrNo);
    Form->CoolBtn1Click(Form->epEfButton12);
    FinishWorker();
    EXPECT_FALSE(Log->StoppedEarly);
}

// Cancel actions that involve no question: for each index, whether the abort flag is set, whether
// the worker is stopped, and the title bar afterwards.
struct DirectCancelCase {
    quint8 Index;
    bool Aborts;
    bool StopsWorker;
    const char* Title;
};

TEST_F(ProcessFormTest, CancelActsOnTheWorkerByOperation)
{
    const DirectCancelCase Cases[] = {
        {0, false, false, "Creating peak file..."},  // peak file: the title changes, the work goes on
        {18, false, false, "Processing"},             // the VST command takes Cancel over (OnCancel)
        {4, false, false, "Processing"},              // an undo cannot be stopped: nothing is offered
        {7, true, true, "Processing"},
        {8, true, true, "Processing"},
        {13, true, true, "Processing"},
        {16, true, true, "Processing"},
        {19, true, true, "Processing"},
        {20, true, true, "Processing"},
        {25, true, true, "Processing"},
    };
    for (const DirectCancelCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "operation " << int(Case.Index));
        delete Form.data();
        Form = new TProcessForm(nullptr);
        Window.ProgressForm = Form;
        Window.CancelRequested = false;
        Window.UndoDataValid = true;  // a question, were one asked, would be shown
        Form->SetOperation(Case.Index);
        Form->show();
        StartWorker(4);

        Form->epEfButton12->click();
        EXPECT_EQ(Window.CancelRequested.load(), Case.Aborts);
        EXPECT_EQ(Form->windowTitle(), QString::fromLatin1(Case.Title));
        EXPECT_TRUE(Form->isVisible());

        FinishWorker();
        EXPECT_EQ(Log->StoppedEarly.load(), Case.StopsWorker);
        EXPECT_EQ(Log->Blocks.load(), Case.StopsWorker ? 4 : Total);
    }
}

TEST_F(ProcessFormTest, EscapeCancelsAlsoWhileTheCancelButtonIsHidden)
{
    Form->SetOperation(17);
    Form->show();
    StartWorker(2);
    PressEscape(Form);
    EXPECT_TRUE(Window.CancelRequested);
    FinishWorker();
    EXPECT_TRUE(Log->StoppedEarly);

    // With the button showing, Esc pressed on it reaches the window.
    delete Form.data();
    Form = new TProcessForm(nullptr);
    Window.ProgressForm = Form;
    Window.CancelRequested = false;
    Form->SetOperation(9);
    Form->show();
    StartWorker(2);
    PressEscape(Form->epEfButton12);
    EXPECT_TRUE(Window.CancelRequested);
    FinishWorker();
    EXPECT_TRUE(Log->StoppedEarly);
}

TEST_F(ProcessFormTest, ClosingTheWindowIsCancelAndTheWindowStays)
{
    Form->SetOperation(9);
    Form->show();
    StartWorker(2);
    Form->close();
    EXPECT_TRUE(Window.CancelRequested);
    EXPECT_TRUE(Form->isVisible());
    FinishWorker();
    EXPECT_TRUE(Log->StoppedEarly);

    // A command that handles Cancel itself gets the close too, in place of the operation's action.
    int Cancelled = 0;
    Window.CancelRequested = false;
    Form->OnCancel = [&Cancelled] { ++Cancelled; };
    Form->close();
    PressEscape(Form);
    Form->epEfButton12->click();
    EXPECT_EQ(Cancelled, 3);
    EXPECT_FALSE(Window.CancelRequested);
    EXPECT_TRUE(Form->isVisible());
}

TEST_F(ProcessFormTest, CancelWithNoWorkerRunningOnlySetsTheAbortFlag)
{
    // A save keeps its worker elsewhere, and a worker that has ended is no longer current.
    Form->SetOperation(17);
    PressEscape(Form);
    EXPECT_TRUE(Window.CancelRequested);

    Window.CancelRequested = false;
    Form->SetOperation(6);
    Form->show();
    Form->CoolBtn1Click(Form->epEfButton12);  // no undo data yet: no question
    EXPECT_FALSE(Window.CancelRequested);
    EXPECT_TRUE(Form->isVisible());
}

// The hold-and-ask operations. During the question the window is hidden and the worker, held at its
// next block boundary, does no block although the test allows it more.
struct HoldCase {
    quint8 Index;
    bool UndoDataValid;
    std::optional<plat::TModalResult> Answer;  // none: no question is asked
    const QString* Question;
};

TEST_F(ProcessFormTest, HoldAndAskHoldsTheWorkerWhileTheQuestionIsOpen)
{
    const HoldCase Cases[] = {
        {6, false, std::nullopt, nullptr},  // cut before its undo copy is complete: hide and show only
        {6, true, plat::mrNo, &UndoWarning},
        {6, true, plat::mrYes, &UndoWarning},
        {2, true, plat::mrYes, &UndoWarning},
        {5, true, plat::mrNo, &UndoWarning},
        {3, true, plat::mrYes, &ClipboardWarning},
        {3, false, std::nullopt, nullptr},
    };
    for (const HoldCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "operation " << int(Case.Index) << ", undo data "
                                        << Case.UndoDataValid);
        delete Form.data();
        Form = new TProcessForm(nullptr);
        Window.ProgressForm = Form;
        Window.CancelRequested = false;
        Window.UndoDataValid = Case.UndoDataValid;
        Form->SetOperation(Case.Index);
        Form->show();
        VisibilityCounter Visibility;
        Form->installEventFilter(&Visibility);
        StartWorker(3);

        ScriptedMessages Boxes;
        if (Case.Answer)
            Boxes.Expect(*Case.Question, plat::mtWarning, plat::mbYesNo, *Case.Answer);
        bool HiddenDuringQuestion = false;
        bool HeldDuringQuestion = false;
        int BlocksDuringQuestion = -1;
        auto Scripted = plat::SetMessageHandler(nullptr);
        plat::SetMessageHandler([&](const plat::TMessageRequest& Request) {
            HiddenDuringQuestion = !Form->isVisible();
            Log->Allowed = Total;
            HeldDuringQuestion = WaitUntil([&] { return Window.CurrentThread && Window.CurrentThread->IsHolding(); }, 2000);
            WaitForPolls(50);
            BlocksDuringQuestion = Log->Blocks;
            return Scripted(Request);
        });

        Form->epEfButton12->click();
        Boxes.VerifyAllShown();
        EXPECT_EQ(Visibility.Hides, 1);
        EXPECT_EQ(Visibility.Shows, 1);
        EXPECT_TRUE(Form->isVisible());
        if (Case.Answer) {
            EXPECT_TRUE(HiddenDuringQuestion);
            EXPECT_TRUE(HeldDuringQuestion);
            EXPECT_EQ(BlocksDuringQuestion, 3);
        }

        const bool Stopped = Case.Answer == plat::mrYes;
        EXPECT_EQ(Window.CancelRequested.load(), Stopped);
        FinishWorker();
        EXPECT_EQ(Log->StoppedEarly.load(), Stopped);
        EXPECT_EQ(Log->Blocks.load(), Stopped ? 3 : Total);
        Form->removeEventFilter(&Visibility);
        plat::SetMessageHandler(Scripted);
    }
}

TEST_F(ProcessFormTest, TheWindowFreedWhileTheQuestionIsOpenIsNotShownAgain)
{
    Form->SetOperation(6);
    Form->show();
    Window.UndoDataValid = true;
    StartWorker(3);

    ScriptedMessages Boxes;
    Boxes.Expect(UndoWarning, plat::mrNo);
    auto Scripted = plat::SetMessageHandler(nullptr);
    plat::SetMessageHandler([&](const plat::TMessageRequest& Request) {
        delete Form.data();  // as a completion handler that frees the window at once
        Window.ProgressForm = nullptr;
        return Scripted(Request);
    });
    Form->CoolBtn1Click(nullptr);
    EXPECT_TRUE(Form.isNull());
    FinishWorker();  // the worker was released
    EXPECT_FALSE(Log->StoppedEarly);
    plat::SetMessageHandler(Scripted);
}

}  // namespace
