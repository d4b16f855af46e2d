// Undo and redo of every kind after an edit that changed the sound's length: the selection stays inside
// the sound, the status bar shows the range the next edit uses, and the caption keeps its modified
// mark; an edit of a range outside the sound is refused, and a command on the whole sound is not
// judged by the range of the command before it. Driven as the user drives the window: drags and
// clicks on the wave view, the menus' own items (the actions their keys run) and the dialogs' answers.

#include "tests/shell/MouseToolFixture.h"

#include "engine/ui/ConvertDialog.h"
#include "engine/ui/SampleRateDialog.h"
#include "engine/ui/StripSilenceDialog.h"
#include "shell/HostDialogRunner.h"
#include "shell/ProcessMenu.h"
#include "shell/WavePopupMenu.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace mousetest;

namespace {

// After the crop below the view shows 25,000 bytes in 320 columns; the points lie at 5,000 (locked),
// 15,000 and 23,000 (locked), their markers at columns 64, 192 and 294.
constexpr int CropFromX = 40;    // byte 5,000 of the 40,000-byte sound
constexpr int CropToX = 240;     // byte 30,000
constexpr int SelectFromX = 100; // then byte 7,812 of the 25,000 kept
constexpr int SelectToX = 200;   // byte 15,624

void Trigger(QAction* Item)
{
    ASSERT_NE(Item, nullptr);
    ASSERT_TRUE(Item->isEnabled()) << Item->objectName().toStdString();
    Item->trigger();
    ASSERT_TRUE(edittest::EditCommandTest::WaitIdle());
    MouseToolTest::PlaceView();
    MouseToolTest::Render();
}

QAction* Edit(QAction* TCoolEditOstrelPopup::*Item)
{
    return CoolEditOstrelPopup->*Item;
}

QAction* Process(QAction* TCoolProcessPopup::*Item)
{
    return CoolProcessPopup->*Item;
}

void Drag(int FromX, int ToX)
{
    MouseToolTest::Choose(TMouseTool::SelectRegion);
    MouseToolTest::Press(FromX, 100);
    MouseToolTest::Move(ToX, 100);
    MouseToolTest::Release(ToX, 100);
}

// A click with Tool on the icon band at column X.
void ToolClick(TMouseTool Tool, int X)
{
    MouseToolTest::Choose(Tool);
    MouseToolTest::Click(X, IconRow);
}

std::vector<qint16> Samples(const QByteArray& Bytes)
{
    std::vector<qint16> S(size_t(Bytes.size() / 2));
    for (size_t i = 0; i < S.size(); ++i)
        S[i] = qFromLittleEndian<qint16>(Bytes.constData() + 2 * i);
    return S;
}

// The range the status bar shows (bytes), or the whole sound when it shows only a cursor: what the
// Edit menu's Reverse and Silence take with the region tool down.
std::pair<qint32, qint32> ShownRange()
{
    const QString End = edittest::EditCommandTest::Panel(3);
    if (End.isEmpty())
        return {0, SampleDataLength};
    return {edittest::EditCommandTest::Panel(2).toInt(), End.toInt()};
}

struct TUndoKindCase {
    const char* Name;
    quint8 Kind;  // the undo kind the step leaves
    std::function<void()> Step;
    bool PointsOnly;
};

const TUndoKindCase Cases[] = {
    {"invert", 1, [] { Trigger(Process(&TCoolProcessPopup::Invert1)); }, false},
    {"paste to new",
     2,
     [] {
         Trigger(Edit(&TCoolEditOstrelPopup::mnuCopyAll));
         ScriptedMessages Boxes;
         Boxes.Expect(QStringLiteral("Save changes to /music/song.wav?"), plat::mrNo);
         Trigger(Edit(&TCoolEditOstrelPopup::PasteToNewItem));
     },
     false},
    {"point moved",
     3,
     [] {
         MouseToolTest::Choose(TMouseTool::Select);
         MouseToolTest::Move(195, IconRow);
         MouseToolTest::Press(195, IconRow);
         MouseToolTest::Move(230, IconRow);
         MouseToolTest::Release(230, IconRow);
     },
     true},
    {"point unlocked", 4, [] { ToolClick(TMouseTool::LockPoint, 70); }, true},
    {"point added", 5, [] { ToolClick(TMouseTool::AddPoint, 130); }, true},
    {"point enabled",
     6,
     [] {
         ToolClick(TMouseTool::EnablePoint, 195);
         MouseToolTest::Render();
         ToolClick(TMouseTool::EnablePoint, 195);
     },
     true},
    {"point disabled", 7, [] { ToolClick(TMouseTool::EnablePoint, 195); }, true},
    {"point locked", 8, [] { ToolClick(TMouseTool::LockPoint, 195); }, true},
    {"reverse", 10, [] { Trigger(Edit(&TCoolEditOstrelPopup::ReverseItem)); }, false},
    {"paste and keep",
     11,
     [] {
         Trigger(Edit(&TCoolEditOstrelPopup::mnuCopyAll));
         MouseToolTest::Click(20, 100);
         Trigger(Edit(&TCoolEditOstrelPopup::mnuPasteAllKeep));
     },
     false},
    {"paste and find new",
     12,
     [] {
         Trigger(Edit(&TCoolEditOstrelPopup::mnuCopyAll));
         Trigger(Edit(&TCoolEditOstrelPopup::mnuPasteNew));
     },
     false},
    {"paste into segment",
     13,
     [] {
         Trigger(Edit(&TCoolEditOstrelPopup::mnuCopyAll));
         MouseToolTest::Move(250, 100);
         Trigger(MainForm->PopupMenu1->PasteIntoSegment2);
     },
     false},
    {"re-cut", 14, [] { Trigger(Process(&TCoolProcessPopup::Recut1)); }, true},
    {"randomise", 16, [] { Trigger(Process(&TCoolProcessPopup::Randomise1)); }, false},
    {"randomise and keep points", 17, [] { Trigger(Process(&TCoolProcessPopup::Randomise2)); }, false},
    {"sample rate",
     18,
     [] {
         SetHostDialogRunner([](QDialog& Dialog) {
             auto* Form = qobject_cast<TConRateForm*>(&Dialog);
             if (Form == nullptr)
                 return false;
             Form->RateBox->setCurrentText(QStringLiteral("22050"));
             return true;
         });
         Trigger(Process(&TCoolProcessPopup::Adjustsamplerate1));
     },
     false},
    {"cut", 19, [] { Trigger(Edit(&TCoolEditOstrelPopup::Cut1)); }, false},
    {"crop", 20, [] { Trigger(Edit(&TCoolEditOstrelPopup::CropRegion1)); }, false},
};

class UndoSelectionTest : public MouseToolTest {
public:
    // After an undo or redo: the selection lies inside the sound and the readout shows it; the sound
    // is still changed from its file; Reverse, Silence and Cut each act on exactly the range shown and
    // are undone without complaint (an unexpected message box fails the test).
    static void ExpectEditsActOnTheShownRange(const char* When)
    {
        SCOPED_TRACE(When);
        for (const TSelectionBoundary& B : MainForm->SelectionList)
            EXPECT_LE(qint64(B.Position), SampleDataLength) << "a boundary past the end of the sound";
        EXPECT_TRUE(0 <= MainForm->SelStart && MainForm->SelStart <= MainForm->SelEnd
                    && MainForm->SelEnd <= SampleDataLength)
            << MainForm->SelStart << ".." << MainForm->SelEnd << " of " << SampleDataLength;
        EXPECT_TRUE(MainForm->windowTitle().contains(u'*')) << MainForm->windowTitle().toStdString();
        if (testing::Test::HasFailure())
            return;

        Choose(TMouseTool::SelectRegion);
        const auto [Start, End] = ShownRange();
        const bool Selected = !Panel(3).isEmpty();
        const QByteArray Before = Sound();
        const std::vector<qint16> S = Samples(Before);
        const size_t First = size_t(Start / 2);
        const size_t Last = size_t(End / 2);

        std::vector<qint16> Reversed = S;
        std::reverse(Reversed.begin() + First, Reversed.begin() + Last);
        std::vector<qint16> Silenced = S;
        if (Start > 500)
            for (size_t i = 0; i < 250; ++i) {
                qint16& V = Silenced[First - 250 + i];
                V = qint16(std::nearbyint(V * double(249 - i) / 249));
            }
        std::fill(Silenced.begin() + First, Silenced.begin() + Last, 0);
        std::vector<qint16> Cut = S;
        if (Selected)
            Cut.erase(Cut.begin() + First, Cut.begin() + Last);

        const struct {
            const char* Name;
            QAction* Item;
            const std::vector<qint16>& Expected;
        } Edits[] = {
            {"Reverse", Edit(&TCoolEditOstrelPopup::ReverseItem), Reversed},
            {"Silence", Edit(&TCoolEditOstrelPopup::SilenceItem), Silenced},
            {"Cut", Edit(&TCoolEditOstrelPopup::Cut1), Cut},
        };
        for (const auto& E : Edits) {
            SCOPED_TRACE(E.Name);
            if (!E.Item->isEnabled()) {
                EXPECT_FALSE(Selected) << "the item is off although a range is shown";
                continue;
            }
            Trigger(E.Item);
            EXPECT_TRUE(Samples(Sound()) == E.Expected) << "range " << Start << ".." << End;
            Trigger(Edit(&TCoolEditOstrelPopup::mnuUndo));
            EXPECT_TRUE(Sound() == Before);
            EXPECT_EQ(ShownRange(), std::make_pair(Start, End));
        }
    }
};

}  // namespace

// The steps of one case: a crop (the sound now 25,000 bytes, the saved selection from before it), a
// fresh selection, the step that leaves the case's undo kind, then one or two undos.
TEST_F(UndoSelectionTest, EveryUndoKindAfterASoundEditKeepsTheSelectionInsideTheSound)
{
    for (const TUndoKindCase& Case : Cases) {
        for (int Undos = 1; Undos <= 2; ++Undos) {
            SCOPED_TRACE(testing::Message() << Case.Name << ", " << Undos << " undo(s)");
            SensitivityThreshold = 500;  // a paste to new sets it
            ScanPending = false;         // a paste that finds new points asks for a scan
            PlaceView();
            Document(1, false, {10000, 20000, 28000});
            MainForm->EnableDocumentCommands();
            MainForm->SetupSelections(0, 0);
            Drag(CropFromX, CropToX);
            Trigger(Edit(&TCoolEditOstrelPopup::CropRegion1));
            ASSERT_EQ(SampleDataLength, 25000);
            ASSERT_EQ(SlicePointCount, 3);
            Drag(SelectFromX, SelectToX);

            Case.Step();
            SetHostDialogRunner({});
            Render();
            ASSERT_EQ(UndoKind, Case.Kind);
            ASSERT_TRUE(MainForm->windowTitle().contains(u'*'));
            for (int i = 0; i < Undos; ++i) {
                Choose(TMouseTool::SelectRegion);
                Trigger(Edit(&TCoolEditOstrelPopup::mnuUndo));
                if (Case.PointsOnly)
                    EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(7812, 15624))
                        << "a point undo keeps the selection";
            }
            ExpectEditsActOnTheShownRange(Undos == 1 ? "after the undo" : "after the redo");
        }
    }
}

// A selection that reaches past the sound's end (no command makes one; the list is written here as a
// stale undo once left it) is refused by every edit before the edit changes the sound or the undo.
TEST_F(UndoSelectionTest, AnEditOfARangeOutsideTheSoundIsRefusedBeforeItTouchesAnything)
{
    Document();
    MainForm->EnableDocumentCommands();
    MainForm->SetupSelections(1000, 3000);
    Trigger(Process(&TCoolProcessPopup::Invert1));
    SetClipboardWave(edittest::WaveImage(1, edittest::Staircase(400)));
    const QByteArray Inverted = Sound();
    const QString UndoCaption = MainForm->UndoItemCaption();

    const std::pair<const char*, QAction*> Items[] = {
        {"Reverse", Edit(&TCoolEditOstrelPopup::ReverseItem)},
        {"Silence", Edit(&TCoolEditOstrelPopup::SilenceItem)},
        {"Clear / Delete", Edit(&TCoolEditOstrelPopup::ClearItem)},
        {"Crop", Edit(&TCoolEditOstrelPopup::CropRegion1)},
        {"Paste And Keep", Edit(&TCoolEditOstrelPopup::mnuPasteAllKeep)},
        {"Invert", Process(&TCoolProcessPopup::Invert1)},
        {"Randomise", Process(&TCoolProcessPopup::Randomise2)},
    };
    for (const auto& [Name, Item] : Items) {
        SCOPED_TRACE(Name);
        Choose(TMouseTool::SelectRegion);
        TSelectionList& List = MainForm->SelectionList;
        List.assign(4, TSelectionBoundary());
        List[1].Position = 30000;
        List[1].Selected = 1;
        List[2].Position = 50000;
        List[3].Position = 50000;
        MainForm->SelStart = 30000;
        MainForm->SelEnd = 50000;
        MainForm->UpdateEditItems();
        {
            ScriptedMessages Boxes;
            Boxes.Expect(QStringLiteral("The range to edit does not lie inside the sound."), plat::mrOk);
            Trigger(Item);
        }
        EXPECT_TRUE(Sound() == Inverted);
        EXPECT_EQ(SampleDataLength, SoundBytes);
        EXPECT_EQ(UndoKind, 1);
        EXPECT_TRUE(MainForm->UndoItemEnabled());
        EXPECT_EQ(MainForm->UndoItemCaption(), UndoCaption);
        MainForm->SetupSelections(1000, 3000);
    }
    Trigger(Edit(&TCoolEditOstrelPopup::mnuUndo));
    EXPECT_TRUE(Sound() == edittest::Staircase(SoundBytes)) << "the undo of the invert still holds";
}

// Each step leaves the sound shorter than the range it worked on; Convert Channels then takes the
// whole new sound to stereo without a message.
TEST_F(UndoSelectionTest, ConvertChannelsTakesTheWholeSoundAfterACommandThatShortenedIt)
{
    const struct {
        const char* Name;
        std::function<void()> Step;
    } Cases[] = {
        {"crop of a range not starting at 0",
         [] {
             MainForm->SetupSelections(5000, 30000);
             Trigger(Edit(&TCoolEditOstrelPopup::CropRegion1));
         }},
        {"cut to the end",
         [] {
             MainForm->SetupSelections(25000, SoundBytes);
             Trigger(Edit(&TCoolEditOstrelPopup::Cut1));
         }},
        {"strip silence that removed something",
         [] {
             // The staircase's first 5,000 samples lie below the threshold.
             MainForm->StripPointsMode = 1;
             SetHostDialogRunner([](QDialog& Dialog) {
                 auto* Form = qobject_cast<TStripForm*>(&Dialog);
                 if (Form == nullptr)
                     return false;
                 Form->thresh->setValue(5000);
                 Form->OKButton->click();
                 return true;
             });
             Trigger(Process(&TCoolProcessPopup::StripSilence1));
         }},
        {"paste that shortened the sound",
         [] {
             SetClipboardWave(edittest::WaveImage(1, edittest::Staircase(400)));
             MainForm->SetupSelections(10000, 30000);
             MainForm->UpdateEditItems();
             Trigger(Edit(&TCoolEditOstrelPopup::mnuPasteAllKeep));
         }},
        {"paste to new",
         [] {
             SetClipboardWave(edittest::WaveImage(1, edittest::Staircase(400)));
             MainForm->UpdateEditItems();
             Trigger(Edit(&TCoolEditOstrelPopup::PasteToNewItem));
         }},
        {"a shorter file opened after an edit of the longer one",
         [] {
             Trigger(Process(&TCoolProcessPopup::Invert1));
             const QString Shorter = TestDir() + QStringLiteral("/shorter.wav");
             ASSERT_TRUE(WriteFileBytes(Shorter, edittest::WaveImage(1, edittest::Staircase(8000))));
             ASSERT_TRUE(MainForm->LoadFile(Shorter));
             ASSERT_TRUE(edittest::EditCommandTest::WaitIdle());
         }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Document();
        MainForm->EnableDocumentCommands();
        Case.Step();
        SetHostDialogRunner({});
        ASSERT_LT(SampleDataLength, SoundBytes);
        ASSERT_EQ(ChannelCount, 1);
        const std::vector<qint16> Mono = Samples(Sound());

        SetHostDialogRunner([](QDialog& Dialog) {
            auto* Form = qobject_cast<TConvertForm*>(&Dialog);
            if (Form != nullptr)
                Form->FormShow();
            return Form != nullptr;
        });
        {
            ScriptedMessages NoBox;
            Trigger(Process(&TCoolProcessPopup::Convert1));
        }
        SetHostDialogRunner({});
        std::vector<qint16> Stereo;
        for (qint16 V : Mono)
            Stereo.insert(Stereo.end(), {V, V});
        EXPECT_EQ(ChannelCount, 2);
        EXPECT_TRUE(Samples(Sound()) == Stereo) << Sound().size() << " bytes from " << Mono.size() << " samples";
    }
}
