#pragma once
// TLedLadder: a level meter drawn as a row or column of LEDs, lit from the first LED up in proportion
// to Position / Max; the top tenth is red, the tenth below it orange, the rest green. Every property
// change repaints. Main thread only.

#include <QWidget>

class QPainter;

enum class TLadderOrientation { Horizontal, Vertical };
enum class TLadderBorder { None, Single };

class TLedLadder : public QWidget {
public:
    // 30 x 200 pixels, vertical, 10 LEDs, single border, 3D frames, spacing 2, range 0 to 10, Position 0.
    explicit TLedLadder(QWidget* Parent = nullptr);

    TLadderOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TLadderOrientation Value);
    int LedCount() const { return FLedCount; }
    // Values below 1 become 1.
    void SetLedCount(int Value);
    TLadderBorder BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TLadderBorder Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    // Pixels between two LEDs.
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    int Min() const { return FMin; }
    void SetMin(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Position() const { return FPosition; }
    void SetPosition(int Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void SetAndRepaint(int& Field, int Value);
    void PaintLEDs(QPainter& Canvas) const;

    TLadderOrientation FOrientation = TLadderOrientation::Vertical;
    int FLedCount = 10;
    TLadderBorder FBorderStyle = TLadderBorder::Single;
    bool FCtl3D = true;
    int FSpacing = 2;
    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
};
