#pragma once
// TUpDown: an up-down control, two small arrow buttons that step a position between Min and Max.
// Main thread only; owned by its parent widget.

#include <QWidget>

#include <functional>

class QToolButton;

class TUpDown : public QWidget {
public:
    explicit TUpDown(QWidget* Parent = nullptr);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    void SetRange(int Min, int Max);  // the position is kept inside
    int Position() const { return FPosition; }
    // Sets the position, kept inside Min..Max; OnClick does not run.
    void SetPosition(int Value);

    // After an arrow was clicked and the position stepped (also when it stood at its limit already):
    // Up tells which arrow.
    std::function<void(bool Up)> OnClick;

    QToolButton* UpButton;
    QToolButton* DownButton;

    // What a click on an arrow does.
    void Step(bool Up);

private:
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
};
