#pragma once
// The three 15 x 16 icons of the wave view's marker layer. Pixels with alpha 0 are transparent.

#include <QImage>

QImage SegmentBoundaryIcon();  // a point that is a segment boundary
QImage LockedPointIcon();      // a locked point
QImage DisabledPointIcon();    // a disabled point

constexpr int PointIconWidth = 15;
constexpr int PointIconHeight = 16;
