#pragma once
// Fixture of the wave view and zoom tests: the main window made (not shown), a 16-bit sound written
// straight into the sample store with its peak cache built, and the view given a fixed size. The
// display colours are set to values that all differ, so that every pixel tells what drew it.

#include "tests/shell/ShellFixture.h"

#include "engine/PeakCache.h"
#include "platform/ui/QtColors.h"

#include <QImage>

#include <vector>

class WaveViewTest : public ShellTest {
public:
    enum : int { BG = 1, Line = 2, Wave = 3, Div = 4, Disabled = 5, SelectedWave = 10, SelectedBG = 11 };

    void SetUp() override
    {
        ShellTest::SetUp();
        ResetViewValues();
        ASSERT_TRUE(Start());
        const std::array<quint32, DisplayColourCount + 1> Colours = {
            0,        0x400000, 0x202020, 0x00C0FF, 0x0000FF, 0x808080,
            0x804000, 0xC08000, 0xA04000, 0x0080FF, 0x00FF00, 0xFFC0C0};
        for (int N = 1; N <= DisplayColourCount; ++N)
            DisplayColours[N] = plat::MakeColor(Colours[N]);
    }

    void TearDown() override
    {
        ResetViewValues();
        ShellTest::TearDown();
    }

    static void ResetViewValues()
    {
        ZoomFactor = 1.0;
        ClickSoundX = SegmentPickX = LastMouseX = PlayCursorX = 0;
        CursorTickColumns = 1;
        DragActive = Playing = false;
    }

    // Interleaved 16-bit samples as the document: whole sound in view, cursor at 0, peak cache built.
    static void LoadSound(const std::vector<qint16>& Samples, int Channels, quint32 Rate = 44100)
    {
        const auto Bytes = static_cast<qint32>(Samples.size() * sizeof(qint16));
        SampleStore->SetSize(0);
        SampleStore->Seek(0, plat::soFromBeginning);
        ASSERT_EQ(SampleStore->Write(Samples.data(), Bytes), Bytes);
        SampleDataLength = Bytes;
        ChannelCount = static_cast<quint16>(Channels);
        BitsPerSample = 16;
        SampleRate = Rate;
        LinkedChannels = false;
        FirstChannel = 1;
        LastChannel = static_cast<quint8>(Channels);
        MainForm->ChannelMode = 3;
        RebuildPeakCache(0, 100);
        ViewStart = 0;
        ViewEnd = static_cast<quint32>(Bytes);
        ViewLength = Bytes;
        ZoomFactor = 1.0;
        SetCursor(0);
        FileLoaded = true;
        WaveNeedsRedraw = true;
    }

    static void SetViewSize(int W, int H)
    {
        MainForm->WaveView->setGeometry(2, 10, W, H);
        MainForm->LayoutChanged = true;
        WaveNeedsRedraw = true;
    }

    static void SetCursor(qint32 Position)
    {
        MainForm->SelStart = MainForm->SelEnd = Position;
        MainForm->SelectionList = {Boundary(0, false), Boundary(Position, false),
                                   Boundary(static_cast<quint32>(SampleDataLength), false)};
    }

    static void Select(qint32 Start, qint32 End)
    {
        MainForm->SelStart = Start;
        MainForm->SelEnd = End;
        MainForm->SelectionList = {Boundary(0, false), Boundary(Start, true), Boundary(End, false),
                                   Boundary(static_cast<quint32>(SampleDataLength), false)};
    }

    static TSelectionBoundary Boundary(quint32 Position, bool Selected)
    {
        TSelectionBoundary Entry;
        Entry.Position = Position;
        Entry.Selected = Selected ? 1 : 0;
        return Entry;
    }

    // Renders the view from the store (as after any change of the sound).
    static void Render()
    {
        WaveNeedsRedraw = true;
        MainForm->PaintWave();
    }

    static QRgb Colour(int Index) { return plat::ToQColor(DisplayColours[Index]).rgb() & 0xFFFFFF; }
    static QRgb Pixel(int X, int Y) { return MainForm->WaveImage.pixel(X, Y) & 0xFFFFFF; }
    static int ViewW() { return MainForm->WaveView->width(); }
    static int ViewH() { return MainForm->WaveView->height(); }

    // Rows of column X (1..H-2) that hold Colour.
    static std::vector<int> RowsOf(int X, QRgb Wanted)
    {
        std::vector<int> Rows;
        for (int Y = 1; Y < ViewH() - 1; ++Y) {
            if (Pixel(X, Y) == Wanted)
                Rows.push_back(Y);
        }
        return Rows;
    }

    // The render's column of a byte position, computed here on its own.
    static int ExpectedColumn(qint64 Position)
    {
        const double Exact = double(Position - ViewStart) / ViewLength * (ViewW() - 2);
        return int(std::nearbyint(Exact)) + 1;
    }

    static std::vector<qint16> Silence(size_t Samples) { return std::vector<qint16>(Samples, 0); }

    // Enabled points at Positions, all above the sensitivity threshold, so each is a segment boundary.
    static void SetBoundaries(const std::vector<qint32>& Positions)
    {
        SensitivityThreshold = 10;
        SlicePointCount = qint32(Positions.size());
        for (size_t K = 0; K < Positions.size(); ++K) {
            TSlicePoint& P = SlicePoints[K + 1];
            P = TSlicePoint();
            P.Position = Positions[K];
            P.Level = 100;
            P.Enabled = 1;
            P.Channel = 1;
        }
        SlicePoints[Positions.size() + 1].Position = SampleDataLength;
    }
};
