/*
 * A vertical pair of fixed-size arrow buttons with no margins or spacing. Each click, repeated
 * while an arrow is held, steps the clamped position by one and then calls OnClick. SetRange and
 * SetPosition clamp too, but never call OnClick.
 */
#include "shell/UpDownControl.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ArrowWidth = 15;
constexpr int ArrowHeight = 10;

QToolButton* MakeArrow(QWidget* Parent, Qt::ArrowType Arrow)
{
    auto* Button = new QToolButton(Parent);
    Button->setArrowType(Arrow);
    Button->setFixedSize(ArrowWidth, ArrowHeight);
    // Holding an arrow fires clicked again and again, and each click is one Step.
    Button->setAutoRepeat(true);
    // The arrows never take keyboard focus, so focus stays on the control that had it.
    Button->setFocusPolicy(Qt::NoFocus);
    return Button;
}

}  // namespace

TUpDown::TUpDown(QWidget* Parent)
    : QWidget(Parent)
    , UpButton(MakeArrow(this, Qt::UpArrow))
    , DownButton(MakeArrow(this, Qt::DownArrow))
{
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(UpButton);
    Layout->addWidget(DownButton);
    connect(UpButton, &QToolButton::clicked, this, [this] { Step(true); });
    connect(DownButton, &QToolButton::clicked, this, [this] { Step(false); });
}

void TUpDown::SetRange(int Min, int Max)
{
    FMin = Min;
    // A Max below Min is raised to Min, so SetRange(5, 2) gives the range 5..5 and moves the
    // position to 5.
    FMax = std::max(Min, Max);
    FPosition = std::clamp(FPosition, FMin, FMax);
}

void TUpDown::SetPosition(int Value)
{
    FPosition = std::clamp(Value, FMin, FMax);
}

void TUpDown::Step(bool Up)
{
    // At a limit the clamp leaves the position as it was, and OnClick still runs.
    SetPosition(Up ? FPosition + 1 : FPosition - 1);
    if (OnClick)
        OnClick(Up);
}
