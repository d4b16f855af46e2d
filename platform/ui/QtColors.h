#pragma once
// Delphi colours (platform/rtl/Graphics.h) as Qt colours. Main thread (reads the application palette).

#include "platform/rtl/Graphics.h"

#include <QColor>

namespace plat {

// A plain colour by its components; a system colour by the application palette's equivalent role
// (clWindow -> Base, clBtnFace -> Button, clHighlight -> Highlight, ...); clNone -> transparent;
// clDefault -> an invalid QColor (the widget's own colour).
QColor ToQColor(TColor Color);

// A plain TColor with the components of Color (alpha dropped).
TColor FromQColor(const QColor& Color);

}  // namespace plat
