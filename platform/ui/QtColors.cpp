/*
 * Maps Delphi colour values to Qt colours and back. Plain colours keep their red, green and blue.
 * System colours are looked up in the current application palette at the time of the call, so they
 * follow theme changes.
 */
#include "platform/ui/QtColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace plat {

namespace {

// Several Delphi indices share one palette role; inactive captions use the Inactive group, and
// gray text uses the Disabled group. An unknown index falls back to the window colour.
QColor SystemColor(int Index)
{
    const QPalette Palette = QGuiApplication::palette();
    switch (Index) {
    case 1:  // clBackground (the desktop)
    case 12:  // clAppWorkSpace
        return Palette.color(QPalette::Dark);
    case 2:  // clActiveCaption
    case 13:  // clHighlight
        return Palette.color(QPalette::Highlight);
    case 3:  // clInactiveCaption
        return Palette.color(QPalette::Inactive, QPalette::Highlight);
    case 9:  // clCaptionText
    case 14:  // clHighlightText
        return Palette.color(QPalette::HighlightedText);
    case 19:  // clInactiveCaptionText
        return Palette.color(QPalette::Inactive, QPalette::HighlightedText);
    case 5:  // clWindow
        return Palette.color(QPalette::Base);
    case 6:  // clWindowFrame
    case 21:  // cl3DDkShadow
        return Palette.color(QPalette::Shadow);
    case 7:  // clMenuText
        return Palette.color(QPalette::WindowText);
    case 8:  // clWindowText
        return Palette.color(QPalette::Text);
    case 0:  // clScrollBar
    case 10:  // clActiveBorder
    case 11:  // clInactiveBorder
    case 4:  // clMenu
        return Palette.color(QPalette::Window);
    case 15:  // clBtnFace
        return Palette.color(QPalette::Button);
    case 16:  // clBtnShadow
        return Palette.color(QPalette::Mid);
    case 17:  // clGrayText
        return Palette.color(QPalette::Disabled, QPalette::Text);
    case 18:  // clBtnText
        return Palette.color(QPalette::ButtonText);
    case 20:  // clBtnHighlight
        return Palette.color(QPalette::Light);
    case 22:  // cl3DLight
        return Palette.color(QPalette::Midlight);
    case 23:  // clInfoText
        return Palette.color(QPalette::ToolTipText);
    case 24:  // clInfoBk
        return Palette.color(QPalette::ToolTipBase);
    default:
        return Palette.color(QPalette::Window);
    }
}

}  // namespace

QColor ToQColor(TColor Color)
{
    // clNone becomes fully transparent, while clDefault becomes an invalid QColor so the widget
    // keeps its own colour.
    if (Color == clNone)
        return QColor(Qt::transparent);
    if (Color == clDefault)
        return QColor();
    if (IsSystemColor(Color))
        return SystemColor(SystemColorIndex(Color));
    // A plain colour is taken apart into its byte components.
    return QColor(GetRValue(Color), GetGValue(Color), GetBValue(Color));
}

TColor FromQColor(const QColor& Color)
{
    // Only red, green and blue are kept, so a system colour's palette value comes back as a plain
    // colour.
    return RGB(Color.red(), Color.green(), Color.blue());
}

}  // namespace plat
