// The range the region tool and the selection items make: whole frames of the sound, the same range in
// the status bar as in the edit that follows.

#include "tests/shell/MouseToolFixture.h"

#include <functional>

using namespace mousetest;

namespace {

struct TDragCase {
    const char* Name;
    int Channels;
    qint32 Bytes;
    int FromX;
    int ToX;  // ViewW: the right edge, the end of the sound
    qint32 Start;
    qint32 End;
};

}  // namespace

// Column x of the 320-column view covers bytes from 125 x x of a 40,000-byte sound.
TEST_F(MouseToolTest, DraggedSelectionsCoverWholeFramesToTheLastSample)
{
    const TDragCase Cases[] = {
        {"mono, an end on the second sample of a 4-byte pair", 1, SoundBytes, 40, 82, 5000, 10250},
        {"mono of an odd number of samples, to its end", 1, SoundBytes + 2, 82, ViewW, 10250, SoundBytes + 2},
        {"stereo, ends inside frames", 2, SoundBytes, 82, 161, 10248, 20124},
        {"mono, dragged backwards past the anchor", 1, SoundBytes, 161, 82, 10250, 20124},
    };
    for (const TDragCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        LoadSound(Case.Channels, Case.Channels == 2, Case.Bytes);
        Render();
        Choose(TMouseTool::SelectRegion);
        Press(Case.FromX, 100);
        Move(Case.ToX == ViewW ? ViewW - 1 : Case.ToX, 100);
        Release(Case.ToX == ViewW ? ViewW - 1 : Case.ToX, 100);
        EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(Case.Start, Case.End));
        EXPECT_EQ(QStringList({Panel(2), Panel(3), Panel(4)}),
                  QStringList({QString::number(Case.Start), QString::number(Case.End),
                               QString::number(Case.End - Case.Start)}));
    }
}

// A cut to the end of an odd-length mono sound takes its last sample and nothing before the selection.
TEST_F(MouseToolTest, CutOfADraggedRangeRemovesExactlyWhatTheReadoutShows)
{
    LoadSound(1, false, SoundBytes + 2);
    Render();
    const QByteArray Before = Sound();
    Choose(TMouseTool::SelectRegion);
    Press(82, 100);
    Move(ViewW - 1, 100);
    Release(ViewW - 1, 100);
    MainForm->RecentDirList[8] = QStringLiteral("2");  // samples
    MainForm->ShowSelectionInStatus();
    ASSERT_EQ(QStringList({Panel(2), Panel(3), Panel(4)}), QStringList({"5125", "20001", "14876"}));

    MainForm->mnuCutclick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sound(), Before.left(10250));
}

// Whatever makes the selection, the status bar shows the range the next edit uses.
TEST_F(MouseToolTest, ReadoutFollowsEverySelectionChange)
{
    Document();
    MainForm->EnableDocumentCommands();
    MainForm->SetupSelections(10904, 11096);
    LoopStart = 8000;
    LoopEnd = 24000;
    const struct {
        const char* Name;
        std::function<void()> Act;
        QStringList Panels;
    } Steps[] = {
        {"a click with the region tool",
         [] {
             Choose(TMouseTool::SelectRegion);
             Click(64, 100);
         },
         {"8000", "", ""}},
        {"Select All", [] { EditItem(&TCoolEditOstrelPopup::SelectAllItem)->trigger(); }, {"0", "40000", "40000"}},
        {"Select Loop", [] { EditItem(&TCoolEditOstrelPopup::SelectLoopItem)->trigger(); }, {"8000", "24000", "16000"}},
        {"a cut", [] {
             MainForm->mnuCutclick();
             ASSERT_TRUE(WaitIdle());
         },
         {"8000", "", ""}},
        {"its undo", [] { Undo(); }, {"8000", "24000", "16000"}},
    };
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.Name);
        Step.Act();
        EXPECT_EQ(QStringList({Panel(2), Panel(3), Panel(4)}), Step.Panels);
    }
}
