// The plug-in commands end to end in the main window: a DirectX effect through its question or the
// dialog, the run, its completion and its undo; set-up failures; a VST effect from its menu item's
// path; Cancel of a run, and effects that stop answering in a run, a preview, their start or their
// end, given up while the main window keeps answering. The plug-in dialog is scripted, or the real
// one is played.

#include "tests/shell/EditDocumentFixture.h"

#include "effects/DirectXLibrary.h"
#include "effects/PlugInGiveUp.h"
#include "effects/PlugInRun.h"
#include "effects/PlugInRunWorker.h"
#include "effects/VSTLibrary.h"
#include "effects/ui/PlugInForm.h"
#include "effects/ui/PlugInMenus.h"
#include "engine/ProgressState.h"
#include "engine/WaveDevice.h"
#include "engine/ui/ProgressWindow.h"
#include "platform/threads/MainThread.h"
#include "shell/PlugInCommandState.h"
#include "shell/PlugInDialogAccess.h"
#include "tests/support/HangControl.h"
#include "tests/support/LadspaPlugIns.h"
#include "tests/support/TestFilterServer.h"
#include "tests/support/WatchedSampleStore.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace edittest;

const QString ProcessingError = QStringLiteral("A processing error occurred!");
const QString NoPagesQuestion = QStringLiteral("Plugin has no property pages - process?");
const QString WholeSampleQuestion = QStringLiteral("This plugin will process the entire sample.\r\n\r\nContinue?");
const QString NotAnswering = QString::fromLatin1(PlugInNotAnsweringText);

// The dialog as a test scripts it: Process or Cancel, and the range it leaves.
class TScriptedDialog : public TPlugInDialogAccess {
public:
    struct TScript {
        bool Process = true;
        quint8 Range = 0;
        int Shown = 0;
        QString Caption;
        QString Path;
    };
    explicit TScriptedDialog(TScript& Script)
        : FScript(Script)
    {
    }
    QWidget* PageParent() override { return &FPages; }
    void SetPlugInPath(const QString& Path) override { FScript.Path = Path; }
    void* EditorParent() override { return nullptr; }
    void SetEditorRect(int, int, int, int) override {}
    bool ShowModal() override
    {
        ++FScript.Shown;
        PlugInRun.PlugInRangeMode = FScript.Range;
        return FScript.Process;
    }
    void Hide() override {}

private:
    TScript& FScript;
    QWidget FPages;
};

class PlugInCommandTest : public EditCommandTest {
public:
    void SetUp() override
    {
        const QString ServerError = FServer.Load(DSHOW_TEST_FILTERS);
        ASSERT_TRUE(ServerError.isEmpty()) << ServerError.toStdString();
        TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
        TVSTLib::SetLibraryPath(QStringLiteral(QUILLET_LIBRARY));
        EditCommandTest::SetUp();
        // The effects listed: the test filters, two of Debian's LADSPA plug-ins and the hostile ones.
        ASSERT_TRUE(UseLadspaPlugIns(TestDir() + QStringLiteral("/ladspa"), {QStringLiteral("inv_1429.so"), QStringLiteral("split_1406.so"),
                                                                            QStringLiteral(LADSPA_HOSTILE_PLUGINS)}));
        ASSERT_TRUE(MainForm->DXLib && !MainForm->DXLib->Disabled);
        MainForm->VSTPath = QStringLiteral(TEST_VST_FOLDER);
        MainForm->AddPlugInMenus();
        ASSERT_TRUE(WaitUntil([] { return !MainForm->PlugInMenus->DXListPending(); }, 60000));
        // An effect that opens slowly on a busy machine brings no box up unless a test asks for it.
        PlugInAskMs = PlugInCallLimitMs;
        MainForm->PlugInDialogFactory = [this](TMainForm&, quint8, const QString& Caption, int) {
            Script.Caption = Caption;
            return std::make_unique<TScriptedDialog>(Script);
        };
    }
    void TearDown() override
    {
        EditCommandTest::TearDown();
        PlugInResponseMs = 3000;
        PlugInAskMs = 5000;
        PlugInCallLimitMs = 60000;
        ResetGivenUpVSTPlugIns();
        TDLib::SetLibraryPath(QString());
        TVSTLib::SetLibraryPath(QString());
        qunsetenv("TEST_VST");
        FServer.Unload();
    }

    // The item of the DirectX columns for the effect Name.
    static QAction* DXItem(const QString& Name)
    {
        TPlugInMenus& Menus = *MainForm->PlugInMenus;
        for (int Column = 0; Column + 1 < Menus.FirstVSTColumn; ++Column)
            for (QAction* Item : Menus.MenuBarItems[Column]->menu()->actions())
                if (PlugInItemCaption(Item) == Name)
                    return Item;
        ADD_FAILURE() << "no item for " << Name.toStdString();
        return nullptr;
    }
    // The item of the VST column for the plug-in at Path below Folder, the VST folder.
    static QAction* VSTItem(const QString& Folder, const QString& Path)
    {
        MainForm->VSTPath = Folder;
        MainForm->AddVSTPlugsToMenus();
        TPlugInMenus& Menus = *MainForm->PlugInMenus;
        std::function<QAction*(QMenu*)> Find = [&](QMenu* Menu) -> QAction* {
            for (QAction* Item : Menu->actions()) {
                if (Item->menu()) {
                    if (QAction* Found = Find(Item->menu()))
                        return Found;
                } else if (VSTItemPath(Item) == Path) {
                    return Item;
                }
            }
            return nullptr;
        };
        QAction* Found = Find(Menus.MenuBarItems[Menus.FirstVSTColumn - 1]->menu());
        if (!Found)
            ADD_FAILURE() << "no item for " << Path.toStdString();
        return Found;
    }

    // LoadSound, with the wave device's output format following the sound as a load sets it.
    static void Load(int Channels, qint32 Bytes, int Base = 0, quint32 Rate = 44100)
    {
        LoadSound(Channels, false, Bytes, Base, Rate);
        MainForm->waveAudio1->Channels = quint8(Channels);
        MainForm->waveAudio1->Rate = SampleRate;
    }

    // Chooses Item in its menu and waits until the window is idle again.
    static void Click(QAction* Item)
    {
        ASSERT_TRUE(Item);
        Item->trigger();
        // A run, and the undo a cancelled one asks for, take their time on a busy machine.
        ASSERT_TRUE(WaitUntil([] { return !MainForm->IsBusy() && MainForm->CurrentThread == nullptr && MainForm->ProgressForm == nullptr; },
                              30000));
    }

    TScriptedDialog::TScript Script;

private:
    TTestFilterServer FServer;
};

// The give-up time of the tests.
constexpr int GiveUpMs = 1500;

// The main thread's answers while an effect keeps a call: the timer events it serves while When()
// holds. A main thread that waits for the effect serves none then, however long the wait; load alone
// only spaces them out. OnAnswer, when given, runs on each of them.
class TMainThreadAnswers {
public:
    explicit TMainThreadAnswers(std::function<bool()> When, std::function<void()> OnAnswer = {})
        : FWhen(std::move(When))
        , FOnAnswer(std::move(OnAnswer))
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (!FWhen())
                return;
            ++FCount;
            if (FOnAnswer)
                FOnAnswer();
        });
        FTimer.start();
    }
    int Count() const { return FCount; }

private:
    std::function<bool()> FWhen;
    std::function<void()> FOnAnswer;
    QTimer FTimer;
    int FCount = 0;
};

// Lets Hang go, waits until nothing given up still runs, takes down the DirectX graph a given-up
// effect kept, and makes both hosts available again for the next case.
void LetGo(THangControl& Hang)
{
    Hang.Release();
    EXPECT_TRUE(WaitUntil([] { return GivenUpPlugInCalls() == 0; }, 30000));
    MainForm->DXLib->KillFilter();
    MainForm->DXLib->Disabled = false;
    ResetGivenUpVSTPlugIns();
}

// The steps the run workers take (PlugInWorkerProbe) while this object lives, counted by name; a step
// named Held waits there until Let() is called (or the object goes).
class TWorkerSteps {
public:
    explicit TWorkerSteps(std::string Held = {})
        : FHeld(std::move(Held))
    {
        PlugInWorkerProbe = [this](const char* Step) {
            std::unique_lock<std::mutex> Guard(FLock);
            ++FCounts[Step];
            if (FHeld == Step) {
                ++FWaiting;
                FChanged.wait(Guard, [this] { return FLet; });
                --FWaiting;
            }
        };
    }
    ~TWorkerSteps()
    {
        Let();
        PlugInWorkerProbe = nullptr;
    }
    int Count(const std::string& Step)
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FCounts[Step];
    }
    // A worker waits in the held step now.
    bool Waiting()
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FWaiting > 0;
    }
    void Let()
    {
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FLet = true;
        }
        FChanged.notify_all();
    }

private:
    std::string FHeld;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::map<std::string, int> FCounts;
    int FWaiting = 0;
    bool FLet = false;
};

QByteArray Inverted(const QByteArray& Sound, int First, int Step)
{
    QByteArray Out = Sound;
    for (int I = First; 2 * I + 1 < Out.size(); I += Step) {
        const qint16 V = qFromLittleEndian<qint16>(Out.constData() + 2 * I);
        qToLittleEndian<qint16>(V == -32768 ? qint16(32767) : qint16(-V), Out.data() + 2 * I);
    }
    return Out;
}

TEST_F(PlugInCommandTest, AnEffectWithoutPagesProcessesTheWholeSoundAndUndoes)
{
    Load(2, 4 * 3000, -1500);
    MainForm->SetupSelections(400, 800);
    const TDocState Before = State();
    ScriptedMessages Boxes;
    Boxes.Expect(NoPagesQuestion, plat::mtWarning, plat::mbYesNo, plat::mrYes);
    QAction* Item = DXItem(QStringLiteral("Inverter"));
    Click(Item);
    Boxes.VerifyAllShown();
    EXPECT_EQ(Script.Shown, 0) << "no dialog without pages";
    EXPECT_TRUE(Sound() == Inverted(Before.Sound, 0, 1)) << "the whole sound, whatever the selection";
    EXPECT_EQ(SampleDataLength, Before.Length);
    EXPECT_TRUE(MainForm->windowTitle().contains(QLatin1Char('*')));
    EXPECT_TRUE(MainForm->isEnabled());

    Undo();
    EXPECT_EQ(Difference(State(), Before), "");
}

TEST_F(PlugInCommandTest, NoToTheQuestionOrCancelInTheDialogChangesNothing)
{
    Load(1, 2 * 2000);
    const TDocState Before = State();
    const bool UndoBefore = MainForm->UndoItemEnabled();
    {
        ScriptedMessages Boxes;
        Boxes.Expect(NoPagesQuestion, plat::mrNo);
        QAction* Item = DXItem(QStringLiteral("Inverter"));
        Click(Item);
    }
    Script.Process = false;
    QAction* Gain = DXItem(QString::fromUtf16(testfilters::FilterName(testfilters::Gain)));
    Click(Gain);
    EXPECT_EQ(Script.Shown, 1);
    EXPECT_EQ(Script.Caption, QStringLiteral("Plugin: Test Gain"));
    EXPECT_EQ(Difference(State(), Before), "");
    EXPECT_EQ(MainForm->UndoItemEnabled(), UndoBefore);
    EXPECT_FALSE(MainForm->IsBusy());
}

TEST_F(PlugInCommandTest, ACommandThatEndsWithoutProcessingGivesTheOutputBackWithoutAWord)
{
    const QString MonoRefused
        = QStringLiteral("An error occurred when initialising the plugin -\r\n\r\nA possible cause is that it cannot accept mono data.");
    // Each way a plug-in command can end without processing; every box it may show is scripted, so a
    // message about the sound output fails the test.
    struct TCase {
        const char* Name;
        std::function<void(ScriptedMessages&)> Run;
        // The give-up leaves DirectX effects unavailable: it comes last.
        bool GivesUp = false;
    };
    void* Hostile = dlopen(LADSPA_HOSTILE_PLUGINS, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(Hostile) << dlerror();
    const auto Entered = reinterpret_cast<int (*)()>(dlsym(Hostile, "peer_hang_entered"));
    const auto Release = reinterpret_cast<void (*)()>(dlsym(Hostile, "peer_release_hang"));
    ASSERT_TRUE(Entered && Release);
    const TCase Cases[] = {
        {"No to the no-pages question",
         [](ScriptedMessages& Boxes) {
             Boxes.Expect(NoPagesQuestion, plat::mrNo);
             Click(DXItem(QStringLiteral("Inverter")));
         }},
        {"Cancel in the DirectX dialog",
         [this](ScriptedMessages&) {
             Script.Process = false;
             Click(DXItem(QString::fromUtf16(testfilters::FilterName(testfilters::Gain))));
             Script.Process = true;
         }},
        {"a DirectX effect that cannot be set up",
         [&](ScriptedMessages& Boxes) {
             Boxes.Expect(MonoRefused, plat::mtError, plat::mbOK, plat::mrOk);
             QAction* Item = DXItem(QStringLiteral("Inverter"));
             const QVariant Index = Item->data();
             Item->setData(MainForm->DXLib->GetNumPlugs());
             Click(Item);
             Item->setData(Index);
         }},
        {"Cancel in the VST dialog",
         [this](ScriptedMessages&) {
             Script.Process = false;
             Click(VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so")));
             Script.Process = true;
         }},
        {"a VST effect that does not open",
         [](ScriptedMessages& Boxes) {
             qputenv("TEST_VST", "null=1");
             Boxes.Expect(QStringLiteral("An error occurred whilst opening the plugin."), plat::mtError, plat::mbOK, plat::mrOk);
             Click(VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so")));
             qunsetenv("TEST_VST");
         }},
        {"a DirectX run given up after Cancel",
         [&](ScriptedMessages& Boxes) {
             const int EnteredBefore = Entered();
             Boxes.Expect(NoPagesQuestion, plat::mrYes);
             Boxes.Expect(PlugInNoResponseText(TPlugInHost::DirectX, true), plat::mtError, plat::mbOK, plat::mrOk);
             DXItem(QStringLiteral("Peer Hanging Start"))->trigger();
             ASSERT_TRUE(WaitUntil([&] { return Entered() > EnteredBefore; }, 30000));
             ASSERT_TRUE(MainForm->ProgressForm);
             MainForm->ProgressForm->epEfButton12->click();
             ASSERT_TRUE(WaitUntil([] { return MainForm->ProgressForm == nullptr && !MainForm->IsBusy(); }, 30000));
         },
         true},
    };
    for (const bool PlayedBefore : {true, false}) {
        for (const TCase& Case : Cases) {
            if (Case.GivesUp && PlayedBefore)
                continue;
            SCOPED_TRACE(std::string(Case.Name) + (PlayedBefore ? ", output open" : ", sound not played yet"));
            LoadSound(1, false, 2 * 2000);
            TWaveDevice& Audio = *MainForm->waveAudio1;
            // A window that has not played a sound yet has never opened its output, nor set its format.
            Audio.CloseOutput();
            Audio.Channels = 0;
            Audio.Rate = 0;
            if (PlayedBefore)
                ASSERT_TRUE(MainForm->OpenDocumentOutput());
            const TDocState Before = State();
            {
                ScriptedMessages Boxes;
                Case.Run(Boxes);
                Boxes.VerifyAllShown();
                for (const plat::TMessageRequest& Box : Boxes.Shown())
                    EXPECT_FALSE(Box.Caption.contains(QStringLiteral("Wave Output")) || Box.Text.contains(QStringLiteral("Soundcard")))
                        << Box.Text.toStdString();
            }
            EXPECT_EQ(Audio.OutputOpen, PlayedBefore) << "the output as it was before the command";
            EXPECT_EQ(Difference(State(), Before), "");
            EXPECT_FALSE(MainForm->IsBusy());
        }
    }
    Release();
    EXPECT_TRUE(WaitUntil([] { return GivenUpPlugInCalls() == 0; }, 30000));
    // The given-up effect kept its graph.
    MainForm->DXLib->KillFilter();
    MainForm->DXLib->Disabled = false;
    dlclose(Hostile);
}

TEST_F(PlugInCommandTest, TheSplitterConvertsAMonoSoundOrLeavesItWhenItsQuestionIsCancelled)
{
    struct TCase {
        const char* Name;
        bool Undo;
        plat::TModalResult Answer;
    };
    for (const TCase& Case : {TCase{"OK", true, plat::mrOk}, TCase{"Cancel, undo off", false, plat::mrCancel},
                              TCase{"Cancel, undo on", true, plat::mrCancel}}) {
        SCOPED_TRACE(Case.Name);
        MainForm->EnableUndo = Case.Undo;
        Load(1, 2 * 5000, -2500);
        const TDocState Before = State();
        ScriptedMessages Boxes;
        Boxes.Expect(NoPagesQuestion, plat::mrYes);
        Boxes.Expect(WholeSampleQuestion, Case.Answer);
        if (Case.Answer == plat::mrCancel)
            Boxes.Expect(ProcessingError, plat::mtError, plat::mbOK, plat::mrOk);
        QAction* Item = DXItem(QStringLiteral("Mono to Stereo splitter"));
        Click(Item);
        Boxes.VerifyAllShown();
        if (Case.Answer == plat::mrOk) {
            ASSERT_EQ(ChannelCount, 2);
            ASSERT_EQ(SampleDataLength, 2 * Before.Length);
            const QByteArray Out = Sound();
            for (qint32 I = 0; I < Before.Length; I += 2) {
                ASSERT_EQ(Out.mid(2 * I, 2), Before.Sound.mid(I, 2)) << "left " << I;
                ASSERT_EQ(Out.mid(2 * I + 2, 2), Before.Sound.mid(I, 2)) << "right " << I;
            }
        } else {
            EXPECT_TRUE(Sound() == Before.Sound);
            EXPECT_EQ(SampleDataLength, Before.Length);
            EXPECT_EQ(ChannelCount, 1);
        }
    }
}

TEST_F(PlugInCommandTest, AnEffectThatCannotBeSetUpIsReportedAndTornDown)
{
    Load(1, 2 * 1000);
    const TDocState Before = State();
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("An error occurred when initialising the plugin -\r\n\r\nA possible cause is that it cannot accept mono data."),
                 plat::mtError, plat::mbOK, plat::mrOk);
    // An item whose effect is no longer in the library's list.
    QAction* Item = DXItem(QStringLiteral("Inverter"));
    ASSERT_TRUE(Item);
    Item->setData(MainForm->DXLib->GetNumPlugs());
    Click(Item);
    Boxes.VerifyAllShown();
    EXPECT_EQ(Difference(State(), Before), "");
    EXPECT_EQ(MainForm->DXLib->GetNumPages(), 0) << "the effect is gone";
}

TEST_F(PlugInCommandTest, AVSTEffectRunsFromItsItemsPathOverTheSelectedChannel)
{
    Load(2, 4 * 9000, -4500);
    MainForm->ChannelMode = 2;
    MainForm->SetupSelections(4 * 1000, 4 * 6000);
    const TDocState Before = State();
    // In pass mode the right channel comes back as it went, give or take the step the conversion to
    // floating point and back may cost; the left channel is not touched.
    qputenv("TEST_VST", "mode=pass");
    QAction* Item = VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so"));
    Click(Item);
    EXPECT_EQ(Script.Path, QStringLiteral(TEST_VST_FOLDER "/testvst_main.so"));
    EXPECT_EQ(Script.Caption, QStringLiteral("Plugin: testvst_main"));
    const QByteArray Out = Sound();
    ASSERT_EQ(Out.size(), Before.Sound.size());
    for (qint32 At = 0; At < Out.size(); At += 2) {
        const int Was = qFromLittleEndian<qint16>(Before.Sound.constData() + At);
        const int Now = qFromLittleEndian<qint16>(Out.constData() + At);
        const bool Processed = At % 4 == 2 && At >= 4 * 1000 && At < 4 * 6000;
        ASSERT_LE(std::abs(Now - Was), Processed ? 1 : 0) << "byte " << At;
    }
    EXPECT_EQ(MainForm->SelStart, 4 * 1000);
    EXPECT_EQ(MainForm->SelEnd, 4 * 6000);
    EXPECT_TRUE(MainForm->UndoItemEnabled());
    EXPECT_FALSE(MainForm->IsBusy());
}

TEST_F(PlugInCommandTest, RunsThatKeepTheSoundsShapeKeepItsLocatorsLoopAndSegments)
{
    for (const bool VST : {true, false}) {
        SCOPED_TRACE(VST ? "VST" : "DirectX");
        // A loop of 6 segments with the locators around it, the view zoomed in to part of it.
        Load(2, 4 * 40000);
        std::vector<qint32> Points;
        for (qint32 I = 1; I < 8; ++I)
            Points.push_back(4 * 5000 * I);
        SetPoints(Points);
        SensitivityThreshold = 500;  // every point is a boundary, also when the view is painted anew
        SegmentsFromPoints();
        LoopStart = 4 * 5000;
        LoopEnd = 4 * 35000;
        MainForm->PlaceLocatorButtons();
        ViewStart = 4 * 10000;
        ViewEnd = 4 * 14000;
        ViewLength = qint32(ViewEnd - ViewStart);
        MainForm->SetupSelections(4 * 11000, 4 * 12000);
        const auto SegmentBoundaries = [] {
            std::vector<qint32> Positions;
            for (quint32 I = 0; I < SegmentListCount + 2; ++I)
                Positions.push_back(SegmentList[I].Position);
            return Positions;
        };
        const std::vector<qint32> Segments = SegmentBoundaries();
        const TDocState Before = State();

        ScriptedMessages Boxes;
        if (VST) {
            qputenv("TEST_VST", "mode=pass");
            Click(VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so")));
        } else {
            Boxes.Expect(NoPagesQuestion, plat::mtWarning, plat::mbYesNo, plat::mrYes);
            Click(DXItem(QStringLiteral("Inverter")));
        }
        Boxes.VerifyAllShown();
        EXPECT_TRUE(MainForm->UndoItemEnabled()) << "the run went through";
        TDocState After = State();
        After.Sound = Before.Sound;
        After.Selection = Before.Selection;  // the whole sound, after the DirectX question
        After.SelStart = Before.SelStart;
        After.SelEnd = Before.SelEnd;
        EXPECT_EQ(Difference(After, Before), "") << "points and loop stay";
        EXPECT_EQ(SegmentBoundaries(), Segments);

        Undo();
        EXPECT_EQ(Difference(State(), Before), "");
    }
}

// A run's undo copy of the whole sound is made while the window answers, under the progress window's
// "Creating undo file...". Cancel or a store error during the copy ends the command with the sound and
// the undo the user had (of an Invert here) as they were, and no store left behind; a run that goes
// on takes the copy as its undo.
TEST_F(PlugInCommandTest, TheUndoCopyOfARunLeavesTheWindowAnsweringAndACopyCutShortKeepsTheUndo)
{
    enum class TDuringCopy { Nothing, Cancel, StoreError };
    struct TCase {
        const char* Name;
        bool VST;
        TDuringCopy During;
    };
    const TCase Cases[] = {
        {"DirectX, run", false, TDuringCopy::Nothing},
        {"DirectX, Cancel during the copy", false, TDuringCopy::Cancel},
        {"DirectX, a store error during the copy", false, TDuringCopy::StoreError},
        {"VST, run", true, TDuringCopy::Nothing},
        {"VST, Cancel during the copy", true, TDuringCopy::Cancel},
        {"VST, a store error during the copy", true, TDuringCopy::StoreError},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWatchedSampleStore Store;
        MainForm->EnableUndo = true;
        Load(2, 4 * 4096 * 64, -3000);
        MainForm->SetupSelections(4 * 1000, 4 * 9000);
        const TDocState Original = State();
        MainForm->Invert1Click();
        ASSERT_TRUE(WaitIdle());
        const TDocState Before = State();
        const QStringList StoresBefore = StoreFiles();
        ASSERT_TRUE(MainForm->UndoItemEnabled());

        Store.Watch(SampleDataLength);
        Store.FailAfterAnswer = Case.During == TDuringCopy::StoreError;
        quint8 CopyOperation = 0;
        TMainThreadAnswers Answers([&] { return Store.CopyUnderWay(); },
                                   [&] {
                                       if (Answers.Count() == 1 && MainForm->ProgressForm) {
                                           CopyOperation = MainForm->ProgressForm->Operation();
                                           if (Case.During == TDuringCopy::Cancel)
                                               MainForm->ProgressForm->epEfButton12->click();
                                       }
                                       Store.Answered();
                                   });
        ScriptedMessages Boxes;
        if (!Case.VST)
            Boxes.Expect(NoPagesQuestion, plat::mtWarning, plat::mbYesNo, plat::mrYes);
        if (Case.During == TDuringCopy::StoreError)
            Boxes.Expect(QStringLiteral("Stream read error"), plat::mtError, plat::mbOK, plat::mrOk);
        if (Case.VST) {
            qputenv("TEST_VST", "mode=emit");
            Click(VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so")));
        } else {
            Click(DXItem(QStringLiteral("Inverter")));
        }
        Boxes.VerifyAllShown();
        EXPECT_GT(Answers.Count(), 0) << "the window answered while the sound was copied for the undo";
        EXPECT_EQ(CopyOperation, ProgressOperation::CreatingUndoFile);
        EXPECT_TRUE(MainForm->isEnabled());
        if (Case.During != TDuringCopy::Nothing) {
            Store.FailAfterAnswer = false;
            EXPECT_EQ(StoreFiles(), StoresBefore) << "the copy's store went";
            EXPECT_EQ(Difference(State(), Before), "");
            Undo();
            EXPECT_EQ(Difference(State(), Original), "") << "the undo of the Invert";
        } else {
            EXPECT_EQ(StoreFiles().size(), StoresBefore.size()) << "the copy's store replaced the undo's";
            EXPECT_TRUE(Sound() != Before.Sound) << "the run went through";
            Undo();
            EXPECT_EQ(Difference(State(), Before), "") << "the undo of the run";
        }
    }
}

TEST_F(PlugInCommandTest, CancelGivesUpAnEffectThatNeverAnswersAndLeavesTheSoundAsItWas)
{
    THangControl Hang(LADSPA_HOSTILE_PLUGINS, "peer");
    PlugInResponseMs = GiveUpMs;
    Load(2, 4 * 3000, -1500);
    MainForm->SetupSelections(400, 800);
    const TDocState Before = State();
    {
        ScriptedMessages Boxes;
        Boxes.Expect(NoPagesQuestion, plat::mtWarning, plat::mbYesNo, plat::mrYes);
        Boxes.Expect(PlugInNoResponseText(TPlugInHost::DirectX, true), plat::mtError, plat::mbOK, plat::mrOk);
        QAction* Item = DXItem(QStringLiteral("Peer Hanging Start"));
        ASSERT_TRUE(Item);
        Item->trigger();
        // The run's worker is stuck inside the plug-in's instantiate.
        ASSERT_TRUE(WaitUntil([&] { return Hang.Entered() > 0; }, 30000));
        ASSERT_TRUE(MainForm->ProgressForm);
        MainForm->ProgressForm->epEfButton12->click();
        ASSERT_TRUE(WaitUntil([] { return MainForm->ProgressForm == nullptr && !MainForm->IsBusy(); }, 30000));
        Boxes.VerifyAllShown();
    }
    EXPECT_EQ(Difference(State(), Before), "");
    EXPECT_TRUE(MainForm->isEnabled());
    EXPECT_EQ(MainForm->CurrentThread, nullptr);

    // The plug-in returns at last: its run changes nothing.
    LetGo(Hang);
    EXPECT_EQ(Difference(State(), Before), "");
}

// A DirectX run given up inside its effect, whose effect returns at last while the next command runs
// (a VST run): the worker of the given-up run leaves at once. It neither writes its output into the
// document nor touches a store or the run's state, and it shows no box; the VST run writes its result.
TEST_F(PlugInCommandTest, AGivenUpDirectXRunWhoseEffectReturnsDuringTheNextRunTouchesNothing)
{
    struct TCase {
        const char* Name;
        const char* Effect;  // the DirectX item
        quint32 Rate;
        // The worker is inside the call that hangs.
        std::function<bool(THangControl&, TWorkerSteps&)> Stuck;
        // The effect returns.
        std::function<void(THangControl&)> Return;
    };
    const TCase Cases[] = {
        // The effect's stream does not stop: the run's last call into the effect hangs.
        {"the graph's stop", "Peer Hanging Stop", 44100,
         [](THangControl& Hang, TWorkerSteps&) { return Hang.Entered() > 0; }, [](THangControl& Hang) { Hang.Release(); }},
        // The effect keeps the only delivery buffer (16-bit mono at 8 kHz): the third wait for a buffer
        // lasts until the graph stops.
        {"the wait for a buffer", "Test Hoarder", 8000,
         [](THangControl&, TWorkerSteps& Steps) { return Steps.Count("GetDevBuf") >= 3; },
         [](THangControl&) { MainForm->DXLib->KillFilter(); }},
    };
    PlugInResponseMs = GiveUpMs;
    MainForm->EnableUndo = true;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        THangControl Hang(LADSPA_HOSTILE_PLUGINS, "peer");
        TWorkerSteps Steps;
        Load(1, 2 * 4096 * 8, 900, Case.Rate);
        const TDocState Before = State();
        {
            ScriptedMessages Boxes;
            Boxes.Expect(NoPagesQuestion, plat::mrYes);
            Boxes.Expect(PlugInNoResponseText(TPlugInHost::DirectX, true), plat::mtError, plat::mbOK, plat::mrOk);
            DXItem(QString::fromLatin1(Case.Effect))->trigger();
            ASSERT_TRUE(WaitUntil([&] { return Case.Stuck(Hang, Steps); }, 30000));
            ASSERT_TRUE(MainForm->ProgressForm);
            MainForm->ProgressForm->epEfButton12->click();
            ASSERT_TRUE(WaitUntil([] { return MainForm->ProgressForm == nullptr && !MainForm->IsBusy(); }, 30000));
            Boxes.VerifyAllShown();
        }
        ASSERT_EQ(Difference(State(), Before), "");
        ASSERT_EQ(GivenUpPlugInCalls(), 1);

        // A slow VST run over the whole sound, whose effect gives out silence for a mono sound.
        const QString LogFile = TestDir() + QStringLiteral("/next.log");
        QFile::remove(LogFile);
        qputenv("TEST_VST", ("mode=emit;slow=50;log=" + LogFile).toLocal8Bit());
        Script.Range = 2;
        ScriptedMessages Boxes;  // no box at all
        VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so"))->trigger();
        ASSERT_TRUE(WaitUntil([&] { return QString::fromLatin1(ReadFileBytes(LogFile)).contains(QStringLiteral("replacing")); }, 30000));
        ASSERT_TRUE(MainForm->ProgressForm) << "the VST run goes on";
        Case.Return(Hang);
        ASSERT_TRUE(WaitUntil([] { return GivenUpPlugInCalls() == 0; }, 30000));
        ASSERT_TRUE(WaitUntil([] { return MainForm->ProgressForm == nullptr && !MainForm->IsBusy(); }, 30000));
        Boxes.VerifyAllShown();
        EXPECT_TRUE(Sound() == QByteArray(Before.Length, '\0')) << "the VST run wrote its result";
        EXPECT_EQ(SampleDataLength, Before.Length);
        EXPECT_TRUE(MainForm->UndoItemEnabled());
        Undo();
        EXPECT_EQ(Difference(State(), Before), "") << "the undo of the VST run";
        Script.Range = 0;
        LetGo(Hang);
    }
}

// The effect holds its block until the main thread has answered after the user's act: the run stops
// once the block returns, and the window never waits for the effect meanwhile.
TEST_F(PlugInCommandTest, CancelEscapeOrClosingTheProgressWindowStopsAVSTRunAtTheNextBlock)
{
    enum class TAct { Cancel, Escape, Close };
    struct TCase {
        const char* Name;
        TAct Act;
        bool Undo;
    };
    // Nothing is given up here, however busy the machine.
    PlugInResponseMs = PlugInCallLimitMs;
    for (const TCase& Case : {TCase{"Cancel, undo off", TAct::Cancel, false}, TCase{"Escape, undo on", TAct::Escape, true},
                              TCase{"closing the window, undo off", TAct::Close, false}}) {
        SCOPED_TRACE(Case.Name);
        THangControl Hang(TEST_VST_FOLDER "/testvst_main.so", "test_vst");
        MainForm->EnableUndo = Case.Undo;
        // Twelve blocks of an effect that changes every sample it is given; the first one is held.
        Load(2, 4 * 4096 * 12, -3000);
        const TDocState Before = State();
        const QString LogFile = TestDir() + QStringLiteral("/cancel.log");
        QFile::remove(LogFile);
        qputenv("TEST_VST", ("mode=emit;hang=process;log=" + LogFile).toLocal8Bit());
        const auto Blocks = [&] { return QString::fromLatin1(ReadFileBytes(LogFile)).count(QStringLiteral("replacing")); };
        bool Acted = false;
        TMainThreadAnswers Answers([&] { return Acted && !Hang.Released(); }, [&] { Hang.Release(); });
        ScriptedMessages Boxes;  // no box at all
        VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so"))->trigger();
        ASSERT_TRUE(WaitUntil([&] { return Hang.Entered() > 0; }, 30000));
        ASSERT_TRUE(MainForm->ProgressForm);
        if (Case.Act == TAct::Cancel) {
            MainForm->ProgressForm->epEfButton12->click();
        } else if (Case.Act == TAct::Escape) {
            QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
            QCoreApplication::sendEvent(MainForm->ProgressForm, &Escape);
        } else {
            MainForm->ProgressForm->close();
        }
        Acted = true;
        ASSERT_TRUE(WaitUntil([] { return MainForm->ProgressForm == nullptr && !MainForm->IsBusy(); }, 30000));
        EXPECT_GT(Answers.Count(), 0) << "the window answered while the effect held its block";
        EXPECT_EQ(Blocks(), 1) << "the run stopped at the next block";
        EXPECT_TRUE(Sound() == Before.Sound) << "the sound is as it was";
        EXPECT_EQ(SampleDataLength, Before.Length);
        EXPECT_TRUE(MainForm->isEnabled());
        EXPECT_FALSE(PlugInsGivenUp(TPlugInHost::VST));
    }
}

TEST_F(PlugInCommandTest, AVSTRunThatNeverReturnsIsGivenUpOnCancelAndTheSoundStaysAsItWas)
{
    THangControl Hang(TEST_VST_FOLDER "/testvst_main.so", "test_vst");
    PlugInResponseMs = GiveUpMs;
    MainForm->EnableUndo = false;
    Load(2, 4 * 4096 * 4, 700);
    const TDocState Before = State();
    const QString LogFile = TestDir() + QStringLiteral("/hang.log");
    qputenv("TEST_VST", ("mode=emit;hang=process;log=" + LogFile).toLocal8Bit());
    TMainThreadAnswers Answers([&] { return Hang.Entered() > 0 && !Hang.Released() && !PlugInsGivenUp(TPlugInHost::VST); });
    {
        ScriptedMessages Boxes;
        Boxes.Expect(PlugInNoResponseText(TPlugInHost::VST, true), plat::mtError, plat::mbOK, plat::mrOk);
        VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so"))->trigger();
        ASSERT_TRUE(WaitUntil([&] { return Hang.Entered() > 0; }, 30000));
        ASSERT_TRUE(MainForm->ProgressForm);
        MainForm->ProgressForm->epEfButton12->click();
        ASSERT_TRUE(WaitUntil([] { return MainForm->ProgressForm == nullptr && !MainForm->IsBusy(); }, 30000));
        Boxes.VerifyAllShown();
    }
    EXPECT_EQ(Difference(State(), Before), "");
    EXPECT_TRUE(MainForm->isEnabled());
    EXPECT_GT(Answers.Count(), 0) << "the window answered while the effect hung, before it was given up";

    // No VST effect is opened again.
    const int Shown = Script.Shown;
    Click(VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so")));
    EXPECT_EQ(Script.Shown, Shown);

    // The effect returns at last: the run changes nothing and the effect is not called again.
    LetGo(Hang);
    EXPECT_EQ(Difference(State(), Before), "");
    EXPECT_TRUE(QString::fromLatin1(ReadFileBytes(LogFile)).trimmed().endsWith(QStringLiteral("returned process")));
}

TEST_F(PlugInCommandTest, AnEffectThatHangsAroundItsPreviewIsGivenUpAndItsDialogCloses)
{
    enum class TAct { Stop, Cancel, Escape, Close };
    struct TCase {
        const char* Name;
        TPlugInHost Host;
        const char* Effect;  // the DirectX item, or the test VST effect's hang
        bool HangsAtTheEnd;  // the hang comes when the preview is stopped, not during it
        TAct Act;
    };
    const TCase Cases[] = {
        {"DirectX, run hangs, Stop", TPlugInHost::DirectX, "Peer Hanging Run", false, TAct::Stop},
        {"DirectX, run hangs, Escape", TPlugInHost::DirectX, "Peer Hanging Run", false, TAct::Escape},
        {"DirectX, cleanup hangs, Stop", TPlugInHost::DirectX, "Peer Hanging Cleanup", true, TAct::Stop},
        {"VST, process hangs, Cancel", TPlugInHost::VST, "process", false, TAct::Cancel},
        {"VST, process hangs, closing the dialog", TPlugInHost::VST, "process", false, TAct::Close},
    };
    MainForm->PlugInDialogFactory = nullptr;
    PlugInResponseMs = GiveUpMs;
    PlugInAskMs = GiveUpMs;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const bool VST = Case.Host == TPlugInHost::VST;
        THangControl Hang(VST ? TEST_VST_FOLDER "/testvst_main.so" : LADSPA_HOSTILE_PLUGINS, VST ? "test_vst" : "peer");
        Load(2, 4 * 20000, -9000);
        const TDocState Before = State();
        qputenv("TEST_VST", QByteArray("hang=") + Case.Effect);
        bool Closed = false;
        SetHostDialogRunner([&](QDialog& Host) {
            auto* Form = qobject_cast<TPlugInForm*>(&Host);
            if (Form == nullptr)
                return false;
            // Preview, then the user's act once the hang has come or the preview plays.
            int Step = 0;
            QTimer Steps;
            Steps.setInterval(10);
            QObject::connect(&Steps, &QTimer::timeout, Form, [&] {
                if (Step == 0 && Form->PreviewButton->isEnabled()) {
                    Form->PreviewButton->click();
                    Step = 1;
                } else if (Step == 1 && (Case.HangsAtTheEnd ? PlugInRun.PreviewRunning.load() : Hang.Entered() > 0)) {
                    Step = 2;
                    // The effect's settings stay at hand while it hangs.
                    if (!VST && !Case.HangsAtTheEnd) {
                        auto* Slider = Form->PageHost->findChild<QSlider*>(QStringLiteral("Control0"));
                        EXPECT_TRUE(Slider);
                        if (Slider)
                            Slider->setValue(Slider->maximum());
                    }
                    if (Case.Act == TAct::Stop) {
                        Form->PreviewButton->click();
                    } else if (Case.Act == TAct::Cancel) {
                        Form->CancelButton->click();
                    } else if (Case.Act == TAct::Escape) {
                        QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                        QCoreApplication::sendEvent(Form, &Escape);
                    } else {
                        Form->close();
                    }
                }
            });
            Steps.start();
            // A dialog that cannot be closed is closed by force once the hang has been let go.
            QTimer::singleShot(15000, Form, [&] {
                Hang.Release();
                QTimer::singleShot(5000, Form, [Form] { Form->QDialog::done(QDialog::Rejected); });
            });
            const bool Accepted = Form->exec() == QDialog::Accepted;
            Closed = Hang.Entered() > 0 && !Hang.Released();
            return Accepted;
        });
        TMainThreadAnswers Answers([&] { return Hang.Entered() > 0 && !Hang.Released() && !PlugInsGivenUp(Case.Host); });
        {
            ScriptedMessages Boxes;
            // A clean-up that does not return is the user's to give up.
            if (Case.HangsAtTheEnd)
                Boxes.Expect(NotAnswering, plat::mtWarning, plat::mbYesNo, plat::mrYes);
            Boxes.Expect(PlugInNoResponseText(Case.Host, false), plat::mtError, plat::mbOK, plat::mrOk);
            Click(VST ? VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so"))
                      : DXItem(QString::fromLatin1(Case.Effect)));
            Boxes.VerifyAllShown();
        }
        EXPECT_TRUE(Closed) << "the dialog closed while the effect still hung";
        EXPECT_TRUE(PlugInsGivenUp(Case.Host));
        EXPECT_EQ(Difference(State(), Before), "");
        EXPECT_TRUE(MainForm->isEnabled());
        EXPECT_GT(Answers.Count(), 0) << "the window answered while the effect hung, before it was given up";
        LetGo(Hang);
    }
}

// An effect's start, switch-off and clean-up take as long as they take: a box says when one keeps the
// window waiting, and the effect is given up when the user says so or when the limit has passed.
TEST_F(PlugInCommandTest, AnEffectThatHangsWhenItStartsOrEndsIsGivenUpFromTheNotAnsweringBoxOrAtTheLimit)
{
    struct TCase {
        const char* Name;
        TPlugInHost Host;
        const char* Effect;  // the DirectX item, or the test VST effect's hang
        bool Process;        // the scripted dialog's choice
        bool GiveUp;         // Yes in the box; otherwise the box is left open until the limit
    };
    const TCase Cases[] = {
        {"DirectX, cleanup at the end of a run", TPlugInHost::DirectX, "Peer Hanging Cleanup", true, true},
        {"VST, open when its item is chosen", TPlugInHost::VST, "open", true, true},
        {"VST, switch-off after Escape in its dialog", TPlugInHost::VST, "off", false, true},
        {"VST, open, box left alone", TPlugInHost::VST, "open", true, false},
    };
    PlugInAskMs = 300;
    PlugInCallLimitMs = 3 * GiveUpMs;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const bool VST = Case.Host == TPlugInHost::VST;
        THangControl Hang(VST ? TEST_VST_FOLDER "/testvst_main.so" : LADSPA_HOSTILE_PLUGINS, VST ? "test_vst" : "peer");
        // The DirectX effect passes its input through unchanged: the whole run comes back byte-identical.
        Load(2, 4 * 9000, -4000);
        const TDocState Before = State();
        qputenv("TEST_VST", QByteArray("hang=") + Case.Effect);
        Script.Process = Case.Process;
        Script.Range = 2;
        TMainThreadAnswers Answers([&] { return Hang.Entered() > 0 && !Hang.Released() && !PlugInsGivenUp(Case.Host); });
        {
            ScriptedMessages Boxes;
            if (Case.GiveUp)
                Boxes.Expect(NotAnswering, plat::mtWarning, plat::mbYesNo, plat::mrYes);
            else
                Boxes.ExpectLeftOpen(NotAnswering);
            Boxes.Expect(PlugInNoResponseText(Case.Host, false), plat::mtError, plat::mbOK, plat::mrOk);
            Click(VST ? VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so"))
                      : DXItem(QString::fromLatin1(Case.Effect)));
            Boxes.VerifyAllShown();
        }
        EXPECT_GT(Hang.Entered(), 0);
        EXPECT_FALSE(Hang.Released()) << "given up while the effect still hung";
        EXPECT_TRUE(PlugInsGivenUp(Case.Host));
        EXPECT_TRUE(Sound() == Before.Sound);
        EXPECT_EQ(SampleDataLength, Before.Length);
        EXPECT_TRUE(MainForm->isEnabled());
        EXPECT_FALSE(MainForm->IsBusy());
        EXPECT_GT(Answers.Count(), 0) << "the window answered while the effect hung, before it was given up";
        LetGo(Hang);
    }
}

// A VST open given up from the box that says it is not answering, whose effect returns while the next
// command runs: the open goes no further, closes the effect it opened without ever switching it on, and
// touches nothing of the window's.
TEST_F(PlugInCommandTest, AVSTOpenGivenUpThatReturnsDuringTheNextCommandClosesItsEffectNeverSwitchedOn)
{
    PlugInAskMs = 300;
    THangControl Hang(TEST_VST_FOLDER "/testvst_main.so", "test_vst");
    Load(2, 4 * 4096 * 8, 500);
    const QString LogFile = TestDir() + QStringLiteral("/open.log");
    qputenv("TEST_VST", ("hang=open;log=" + LogFile).toLocal8Bit());
    {
        ScriptedMessages Boxes;
        Boxes.Expect(NotAnswering, plat::mtWarning, plat::mbYesNo, plat::mrYes);
        Boxes.Expect(PlugInNoResponseText(TPlugInHost::VST, false), plat::mtError, plat::mbOK, plat::mrOk);
        Click(VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so")));
        Boxes.VerifyAllShown();
    }
    ASSERT_EQ(GivenUpPlugInCalls(), 1);

    // The next command, a DirectX run, is held at its write-back while the effect returns.
    const TDocState Before = State();
    ScriptedMessages Boxes;
    Boxes.Expect(NoPagesQuestion, plat::mrYes);
    TWorkerSteps Steps("WriteBack");
    DXItem(QStringLiteral("Inverter"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Steps.Waiting(); }, 30000));
    Hang.Release();
    ASSERT_TRUE(WaitUntil([] { return GivenUpPlugInCalls() == 0; }, 30000));
    Steps.Let();
    ASSERT_TRUE(WaitUntil([] { return MainForm->ProgressForm == nullptr && !MainForm->IsBusy(); }, 30000));
    Boxes.VerifyAllShown();
    EXPECT_TRUE(Sound() == Inverted(Before.Sound, 0, 1)) << "the DirectX run went through";

    const QString Log = QString::fromLatin1(ReadFileBytes(LogFile));
    const QString After = Log.mid(Log.indexOf(QStringLiteral("returned open"))).trimmed();
    EXPECT_TRUE(After.startsWith(QStringLiteral("returned open"))) << Log.toStdString();
    EXPECT_FALSE(After.contains(QStringLiteral("mains 1"))) << "never switched on after the give-up: " << Log.toStdString();
    EXPECT_TRUE(After.endsWith(QStringLiteral("close"))) << Log.toStdString();
    LetGo(Hang);
}

// A healthy effect that takes its time to open (a large effect, an instrument, a busy machine) is
// waited for: the box that says it is not answering goes by itself once it has opened, and it runs.
TEST_F(PlugInCommandTest, AnEffectThatTakesSecondsToOpenIsWaitedForAndRuns)
{
    PlugInAskMs = 300;
    Load(1, 2 * 6000, 1000);
    // The effect gives out a value on the left and its negative on the right: their mean is silence.
    qputenv("TEST_VST", "mode=emit;slowopen=5000");
    Script.Range = 2;
    {
        ScriptedMessages Boxes;
        Boxes.ExpectLeftOpen(NotAnswering);
        Click(VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so")));
        Boxes.VerifyAllShown();
    }
    EXPECT_EQ(Script.Shown, 1) << "the dialog came up once the effect had opened";
    EXPECT_FALSE(PlugInsGivenUp(TPlugInHost::VST));
    EXPECT_TRUE(Sound() == QByteArray(2 * 6000, '\0')) << "the run went through";
    EXPECT_FALSE(MainForm->IsBusy());
}

// Cancel once a finished run writes its result back: the write-back is our own code and is waited
// for, never given up; the completion then undoes the run. A give-up landing there would have
// released the output store under the DirectX worker, or handed the window back while the VST worker
// still wrote the sound and its peaks. The worker is held at the start of its write-back until Cancel
// has been pressed.
TEST_F(PlugInCommandTest, CancelDuringTheWriteBackWaitsForItAndUndoesTheRun)
{
    PlugInResponseMs = 1;
    MainForm->EnableUndo = true;
    for (const TPlugInHost Host : {TPlugInHost::VST, TPlugInHost::DirectX}) {
        const bool VST = Host == TPlugInHost::VST;
        SCOPED_TRACE(VST ? "VST" : "DirectX");
        Load(2, 4 * 4096 * 8, 300);
        const TDocState Before = State();
        qputenv("TEST_VST", "mode=emit");
        ScriptedMessages Boxes;
        if (!VST)
            Boxes.Expect(NoPagesQuestion, plat::mrYes);
        TWorkerSteps Steps("WriteBack");
        (VST ? VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so")) : DXItem(QStringLiteral("Inverter")))
            ->trigger();
        ASSERT_TRUE(WaitUntil([&] { return Steps.Waiting(); }, 60000));
        ASSERT_EQ(PlugInRun.Phase(), TPlugInPhase::WritingBack);
        ASSERT_TRUE(MainForm->ProgressForm);
        MainForm->ProgressForm->epEfButton12->click();
        EXPECT_TRUE(MainForm->CancelRequested) << "Cancel taken during the write-back";
        // The write-back goes on once the give-up's own timer has come and gone.
        QTimer::singleShot(PlugInResponseMs, [&] { Steps.Let(); });
        ASSERT_TRUE(WaitUntil([] { return MainForm->ProgressForm == nullptr && !MainForm->IsBusy(); }, 60000));
        Boxes.VerifyAllShown();
        EXPECT_FALSE(PlugInsGivenUp(Host));
        EXPECT_EQ(GivenUpPlugInCalls(), 0);
        EXPECT_EQ(Difference(State(), Before), "") << "the run was undone";
        EXPECT_TRUE(MainForm->isEnabled());
    }
}

TEST_F(PlugInCommandTest, TheRealDialogRunsAVSTEffectOverAMonoSoundAsTheMeanOfItsOutputs)
{
    MainForm->PlugInDialogFactory = nullptr;
    Load(1, 2 * 6000, 1000);
    // The effect gives out a value on the left and its negative on the right: their mean is silence.
    qputenv("TEST_VST", "mode=emit");
    QString Caption;
    SetHostDialogRunner([&](QDialog& Host) {
        auto* Form = qobject_cast<TPlugInForm*>(&Host);
        if (Form == nullptr)
            return false;
        Caption = Form->windowTitle();
        EXPECT_EQ(Form->PlugInPath, QStringLiteral(TEST_VST_FOLDER "/testvst_main.so"));
        Form->ProcessButtonClick();
        return true;
    });
    Click(VSTItem(QStringLiteral(TEST_VST_FOLDER), QStringLiteral("testvst_main.so")));
    EXPECT_EQ(Caption, QStringLiteral("Plugin: testvst_main"));
    EXPECT_TRUE(Sound() == QByteArray(2 * 6000, '\0')) << "nothing selected: the whole sound";
    EXPECT_EQ(SampleDataLength, 2 * 6000);
}

TEST_F(PlugInCommandTest, AnInstrumentIsRefusedWithItsMessage)
{
    const char* const ZynAddSubFX = "/usr/lib/vst/ZynAddSubFX.so";
    if (!QFileInfo::exists(QString::fromLatin1(ZynAddSubFX)))
        GTEST_FAIL() << ZynAddSubFX << " is missing: scripts/setup installs the Debian package zynaddsubfx-vst";
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    Load(1, 2 * 1000);
    const TDocState Before = State();
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("The VST plugin is not an effect processing plugin."), plat::mtError, plat::mbOK, plat::mrOk);
    QAction* Item = VSTItem(QStringLiteral("/usr/lib/vst"), QStringLiteral("ZynAddSubFX.so"));
    Click(Item);
    Boxes.VerifyAllShown();
    EXPECT_EQ(Script.Shown, 0);
    EXPECT_EQ(Difference(State(), Before), "");
    EXPECT_FALSE(MainForm->IsBusy());
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

}  // namespace
