// The selection boundary list, its undo copy and readout, and the main window's keys.

#include "tests/shell/EditDocumentFixture.h"

#include <QKeyEvent>
#include <QToolButton>

using namespace edittest;

namespace {

// Flattens the selection boundary list into (Position, Selected, OneColumn) tuples, so the whole
// list can be compared with one EXPECT.
std::vector<std::tuple<quint32, int, int>> Entries()
{
    std::vector<std::tuple<quint32, int, int>> List;
    for (const TSelectionBoundary& B : MainForm->SelectionList)
        List.emplace_back(B.Position, B.Selected, B.OneColumn);
    return List;
}

// A key as the window's event loop delivers it to whichever control has the focus.
bool PressKey(QChar Key, QWidget* Target = nullptr, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    // The event carries key code 0 and only the text, so the window must act on the key's text;
    // sendEvent delivers it synchronously, and the return value tells whether a handler accepted
    // it.
    QKeyEvent Event(QEvent::KeyPress, 0, Modifiers, QString(Key));
    QCoreApplication::sendEvent(Target != nullptr ? Target : MainForm->WaveView, &Event);
    return Event.isAccepted();
}

}  // namespace

using SelectionTest = EditCommandTest;

TEST_F(SelectionTest, SetupSelectionsMakesACursorOrASelection)
{
    LoadSound(1, false, 10000);
    // Equal start and end make a cursor, a single boundary that is marked both selected and
    // one-column, placed between the sound's start at 0 and its end at 10000.
    MainForm->SetupSelections(400, 400);
    EXPECT_EQ(Entries(), (std::vector<std::tuple<quint32, int, int>>{{0, 0, 0}, {400, 1, 1}, {10000, 0, 0}}));
    EXPECT_EQ(MainForm->SelStart, 400);
    EXPECT_EQ(MainForm->SelEnd, 400);

    // Different start and end make a real selection: the boundary at 400 is selected but not
    // one-column, and the one at 900 ends the selected span.
    MainForm->SetupSelections(400, 900);
    EXPECT_EQ(Entries(),
              (std::vector<std::tuple<quint32, int, int>>{{0, 0, 0}, {400, 1, 0}, {900, 0, 0}, {10000, 0, 0}}));
    EXPECT_EQ(MainForm->SelEnd, 900);

    MainForm->SetupList();
    // After SetupList rebuilds the bare list, InsertOneOff adds a cursor at 0.
    MainForm->InsertOneOff();
    EXPECT_EQ(Entries(), (std::vector<std::tuple<quint32, int, int>>{{0, 0, 0}, {0, 1, 1}, {10000, 0, 0}}));
}

TEST_F(SelectionTest, TwoRestoresBringBackTheSelectionBeforeTheFirst)
{
    LoadSound(1, false, 10000);
    MainForm->SetupSelections(100, 700);
    MainForm->SaveSelectionsForUndo();
    // An end of 0 stands for no end, so this is a cursor at 300; the later checks show SelEnd
    // equal to 300.
    MainForm->SetupSelections(300, 0);
    const auto Later = Entries();

    // RestoreSelections exchanges the saved copy and the current one: the first call returns to
    // 100..700, and the second returns to the cursor at 300 with its exact list.
    MainForm->RestoreSelections();
    EXPECT_EQ(MainForm->SelStart, 100);
    EXPECT_EQ(MainForm->SelEnd, 700);
    MainForm->RestoreSelections();
    EXPECT_EQ(Entries(), Later);
    EXPECT_EQ(MainForm->SelStart, 300);
    EXPECT_EQ(MainForm->SelEnd, 300);
}

TEST_F(SelectionTest, ReadoutShowsStartEndAndLengthInTheDisplayUnits)
{
    MainForm->ShowSelectionInStatus();
    // Without a document, all three panels stay empty.
    EXPECT_EQ(Panel(2) + Panel(3) + Panel(4), "") << "no document";

    LoadSound(2, true, 40000);
    // RecentDirList[8] holds the display unit. With 2 channels and 4 bytes a frame, 1200..4000
    // bytes read as frames 300 to 1000, a length of 700.
    MainForm->RecentDirList[8] = QStringLiteral("2");  // sample frames
    MainForm->SetupSelections(1200, 4000);
    MainForm->ShowSelectionInStatus();
    EXPECT_EQ(QStringList({Panel(2), Panel(3), Panel(4)}), QStringList({"300", "1000", "700"}));

    MainForm->RecentDirList[8] = QStringLiteral("4");  // bytes
    // For a cursor, only the start panel is filled; the end and length panels are cleared.
    MainForm->SetupSelections(1200, 0);
    MainForm->ShowSelectionInStatus();
    EXPECT_EQ(QStringList({Panel(2), Panel(3), Panel(4)}), QStringList({"1200", "", ""}));
}

// The view shows bytes 1,002 to 8,003 in 300 columns: 23.34 bytes a column, so no column lands on a
// whole byte and the readout is the nearest one.
TEST_F(SelectionTest, TheCutEditionShowsThePositionUnderTheMouseInOnePanel)
{
    DestroyApplicationForms();
    ASSERT_TRUE(Start(CorvaneEdition));
    LoadSound(1, false, 10000);
    // 7001 bytes over 300 columns is 23.337 bytes a column, so column 1 lies at 1025.34 and shows
    // 1025, column 2 at 1048.67 shows 1049, column 151 at 4525.84 shows 4526, and column 299 at
    // 7979.66 shows 7980.
    MainForm->WaveView->setGeometry(2, 10, 300, 100);
    SetView(1002, 8003);
    // The zoom factor is the sound's length divided by the 7001 bytes in view, as it would be
    // after zooming to that range.
    ZoomFactor = 10000.0 / 7001;
    MainForm->RecentDirList[8] = QStringLiteral("4");
    MainForm->SetupSelections(100, 900);
    // Panel 3 holds the zoom text; mouse moves write only into panel 2 in this edition, so this
    // text must survive them.
    MainForm->SetStatusText(3, QStringLiteral("x 1.0"));
    const std::pair<int, const char*> Columns[] = {{1, "s: 1025"}, {2, "s: 1049"}, {151, "s: 4526"}, {299, "s: 7980"}};
    for (const auto& [X, Readout] : Columns) {
        SCOPED_TRACE(X);
        MainForm->WaveViewMouseMove(Qt::NoModifier, X, 50);
        EXPECT_EQ(Panel(2), QString::fromLatin1(Readout));
    }
    EXPECT_EQ(Panel(3), "x 1.0") << "the zoom panel stays";
}

// ---- keys ----------------------------------------------------------------------------------------------

class KeyboardTest : public EditCommandTest {
public:
    void SetUp() override
    {
        EditCommandTest::SetUp();
        // Five points split the 100000-byte sound so that segment i runs from SegmentList[i-1] to
        // SegmentList[i]; the loop from 20000 to 80000 therefore covers segments 2, 3 and 4.
        LoadSound(1, false, 100000);
        SetPoints({20000, 40000, 60000, 80000});
        SegmentsFromPoints();
        LoopStart = 20000;
        LoopEnd = 80000;
    }

    // Sets the global segment index and the window's key index together, because the step keys go
    // from both of them; Index must be at least 1 so that Index - 1 stays inside the list.
    static void Current(qint32 Index)
    {
        CurrentSegmentIndex = Index;
        MainForm->KeySegmentIndex = Index;
        SegmentStart = SegmentList[size_t(Index - 1)].Position;
        SegmentEnd = SegmentList[size_t(Index)].Position;
    }

    static std::tuple<qint32, qint32, qint32> Segment() { return {CurrentSegmentIndex, SegmentStart, SegmentEnd}; }
};

TEST_F(KeyboardTest, StepKeysWalkTheSegmentsOfTheLoopAndWrapAround)
{
    Current(3);  // 40000..60000
    // '+' and '=' step forward, and '-' and '_' step back; stepping past either end of the loop
    // wraps around to the other end.
    PressKey('+');
    EXPECT_EQ(Segment(), std::make_tuple(4, 60000, 80000));
    PressKey('=');
    EXPECT_EQ(Segment(), std::make_tuple(2, 20000, 40000)) << "after the last one, the one at L";
    PressKey('-');
    EXPECT_EQ(Segment(), std::make_tuple(4, 60000, 80000)) << "before the first one, the last before R";
    PressKey('_');
    EXPECT_EQ(Segment(), std::make_tuple(3, 40000, 60000));
    EXPECT_EQ(MainForm->KeySegmentIndex, 3);
}

TEST_F(KeyboardTest, PreviousSegmentAfterACutStartsInsideTheList)
{
    // A cut leaves the first segment current while the segment bounds still lie further on.
    CurrentSegmentIndex = 1;
    MainForm->KeySegmentIndex = 1;
    SegmentStart = 60000;
    SegmentEnd = 80000;
    PressKey('-');
    EXPECT_EQ(Segment(), std::make_tuple(4, 60000, 80000));
}

TEST_F(KeyboardTest, KeysReachTheToolsAndTheTransportThroughTheirButtonsBeforeAnyControl)
{
    // The window finds these buttons by their object names: '6' toggles the checkable "bzoom", and
    // Enter clicks "SelectedButton".
    auto* Zoom = new QToolButton(MainForm);
    Zoom->setObjectName(QStringLiteral("bzoom"));
    Zoom->setCheckable(true);
    auto* Selected = new QToolButton(MainForm);
    Selected->setObjectName(QStringLiteral("SelectedButton"));
    int SelectedClicks = 0;
    QObject::connect(Selected, &QToolButton::clicked, [&SelectedClicks] { ++SelectedClicks; });

    // The key is sent to the focused button, yet the window handles it and accepts it first.
    EXPECT_TRUE(PressKey('6', Selected)) << "the window takes the key from the focused control";
    EXPECT_TRUE(Zoom->isChecked());
    PressKey('\r');
    EXPECT_EQ(SelectedClicks, 1);
    Selected->setEnabled(false);
    PressKey('\r');
    EXPECT_EQ(SelectedClicks, 1) << "Enter plays only while Selected is enabled";

    // Without a loaded document the window lets keys through, so '6' is not accepted and the zoom
    // button stays unchecked.
    FileLoaded = false;
    Zoom->setChecked(false);
    EXPECT_FALSE(PressKey('6')) << "without a document the keys go to the controls";
    EXPECT_FALSE(Zoom->isChecked());
}

TEST_F(KeyboardTest, CtrlIsHeldFromAKeyWithCtrlToAReleaseWithoutIt)
{
    // CtrlHeld is set by any key that arrives with the Ctrl modifier, and it is cleared only by a
    // key release that comes without it; releasing A while Ctrl is still down keeps it set.
    MainForm->FormKeyDown(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(MainForm->CtrlHeld);
    MainForm->FormKeyUp(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(MainForm->CtrlHeld);
    MainForm->FormKeyUp(Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(MainForm->CtrlHeld);
}
