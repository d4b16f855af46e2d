#pragma once
// Fixture of the mouse-tool and bar tests: the edit fixture's staircase document (undo on, a named
// file) shown whole in a wave view of 320 x 200 pixels, so that view column x covers bytes from
// 125 x x of a 40,000-byte sound; the mouse handlers are called directly with view positions.

#include "tests/shell/EditDocumentFixture.h"

#include "platform/ui/QtColors.h"
#include "shell/MouseTools.h"
#include "shell/RegionBar.h"
#include "shell/ToolCursors.h"

#include <QAbstractButton>

namespace mousetest {

constexpr int ViewW = 320;
constexpr int ViewH = 200;
constexpr qint32 SoundBytes = 40000;
constexpr int IconRow = ViewH - 5;  // inside the icon band of a point of channel byte 1

// Display colour Index as the pixels drawn with it read back (alpha dropped).
inline QRgb Colour(int Index)
{
    return plat::ToQColor(DisplayColours[Index]).rgb() & 0xFFFFFF;
}

class MouseToolTest : public edittest::EditCommandTest {
public:
    void SetUp() override
    {
        EditCommandTest::SetUp();
        PlaceView();
        MainForm->RecentDirList[8] = QStringLiteral("4");  // positions in bytes
        SensitivityThreshold = 500;
    }

    // The view at its test size again (the window, never shown, lays it out anew after a slice scan).
    static void PlaceView()
    {
        MainForm->WaveView->setGeometry(2, 10, ViewW, ViewH);
        MainForm->SegmentAndRegionBars->setGeometry(2, 11 + ViewH, ViewW, 17);
        MainForm->SelectedSegmentStrip->setGeometry(2, 0, ViewW, 9);
        MainForm->LayoutChanged = true;
    }

    void TearDown() override
    {
        if (MainForm != nullptr && MainForm->SelectTimer != nullptr)
            MainForm->SelectTimer->SetEnabled(false);
        EditCommandTest::TearDown();
    }

    // Loads a staircase document and renders it, so that SegmentList holds the points' boundaries.
    static void Document(int Channels = 1, bool Linked = false, const std::vector<qint32>& Points = {})
    {
        LoadSound(Channels, Linked, SoundBytes);
        SetPoints(Points);
        Render();
    }

    static void Render()
    {
        WaveNeedsRedraw = true;
        MainForm->PaintWave();
    }

    // Undo, and the repaint that follows it in the running program (it builds the boundaries again).
    static void Undo()
    {
        EditCommandTest::Undo();
        Render();
    }

    static void Choose(TMouseTool Tool)
    {
        QAbstractButton* Button = ToolButton(*MainForm, Tool);
        ASSERT_NE(Button, nullptr);
        Button->click();
    }

    static void Move(int X, int Y, Qt::KeyboardModifiers Shift = Qt::NoModifier)
    {
        MainForm->WaveViewMouseMove(Shift, X, Y);
    }

    // The mouse comes to X, Y and presses there.
    static void Press(int X, int Y, Qt::MouseButton Button = Qt::LeftButton, Qt::KeyboardModifiers Shift = {})
    {
        Move(X, Y, Shift);
        MainForm->WaveViewMouseDown(Button, Shift, X, Y);
    }

    static void Release(int X, int Y, Qt::MouseButton Button = Qt::LeftButton)
    {
        MainForm->WaveViewMouseUp(Button, Qt::NoModifier, X, Y);
    }

    static void Click(int X, int Y, Qt::MouseButton Button = Qt::LeftButton)
    {
        Press(X, Y, Button);
        Release(X, Y, Button);
    }

    // Positions, enabled and locked bytes of the points.
    static std::vector<std::tuple<qint32, int, int>> Points()
    {
        std::vector<std::tuple<qint32, int, int>> List;
        for (qint32 i = 1; i <= SlicePointCount; ++i) {
            const TSlicePoint& P = SlicePoints[size_t(i)];
            List.emplace_back(P.Position, P.Enabled, P.Locked);
        }
        return List;
    }

    // Positions and Selected marks of the selection list.
    static std::vector<std::pair<quint32, int>> Selection()
    {
        std::vector<std::pair<quint32, int>> List;
        for (const TSelectionBoundary& B : MainForm->SelectionList)
            List.emplace_back(B.Position, B.Selected);
        return List;
    }
};

}  // namespace mousetest
