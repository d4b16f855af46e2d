#pragma once
// Delphi colour values and colour texts. A TColor is a 32-bit value 0x00BBGGRR for a plain colour;
// 0x80000000 or'ed with a system colour index (COLOR_BTNFACE = 15, ...) for a system colour; clNone
// and clDefault are special values. Settings keep colours as colour texts: the name where the colour
// has one ("clBlack"), else "$" and eight upper-case hexadecimal digits ("$00804000").
// Pure functions; callable from any thread. The mapping to QColor is in platform/ui/QtColors.h.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace plat {

using TColor = qint32;

constexpr TColor MakeColor(quint32 Bits) { return static_cast<TColor>(Bits); }
// Plain colour from its components.
constexpr TColor RGB(int R, int G, int B)
{
    return MakeColor((quint32(R) & 0xFF) | ((quint32(G) & 0xFF) << 8) | ((quint32(B) & 0xFF) << 16));
}

constexpr TColor clSystemColor = MakeColor(0x80000000u);

// Standard colours.
constexpr TColor clBlack = MakeColor(0x000000);
constexpr TColor clMaroon = MakeColor(0x000080);
constexpr TColor clGreen = MakeColor(0x008000);
constexpr TColor clOlive = MakeColor(0x008080);
constexpr TColor clNavy = MakeColor(0x800000);
constexpr TColor clPurple = MakeColor(0x800080);
constexpr TColor clTeal = MakeColor(0x808000);
constexpr TColor clGray = MakeColor(0x808080);
constexpr TColor clSilver = MakeColor(0xC0C0C0);
constexpr TColor clRed = MakeColor(0x0000FF);
constexpr TColor clLime = MakeColor(0x00FF00);
constexpr TColor clYellow = MakeColor(0x00FFFF);
constexpr TColor clBlue = MakeColor(0xFF0000);
constexpr TColor clFuchsia = MakeColor(0xFF00FF);
constexpr TColor clAqua = MakeColor(0xFFFF00);
constexpr TColor clLtGray = clSilver;  // alias: no name of its own in the colour texts
constexpr TColor clDkGray = clGray;    // alias
constexpr TColor clWhite = MakeColor(0xFFFFFF);
constexpr TColor clMoneyGreen = MakeColor(0xC0DCC0);
constexpr TColor clSkyBlue = MakeColor(0xF0CAA6);
constexpr TColor clCream = MakeColor(0xF0FBFF);
constexpr TColor clMedGray = MakeColor(0xA4A0A0);
constexpr TColor clNone = MakeColor(0x1FFFFFFF);
constexpr TColor clDefault = MakeColor(0x20000000);

// System colours: clSystemColor or'ed with the Windows COLOR_* index.
constexpr TColor clScrollBar = MakeColor(0x80000000u | 0);
constexpr TColor clBackground = MakeColor(0x80000000u | 1);
constexpr TColor clActiveCaption = MakeColor(0x80000000u | 2);
constexpr TColor clInactiveCaption = MakeColor(0x80000000u | 3);
constexpr TColor clMenu = MakeColor(0x80000000u | 4);
constexpr TColor clWindow = MakeColor(0x80000000u | 5);
constexpr TColor clWindowFrame = MakeColor(0x80000000u | 6);
constexpr TColor clMenuText = MakeColor(0x80000000u | 7);
constexpr TColor clWindowText = MakeColor(0x80000000u | 8);
constexpr TColor clCaptionText = MakeColor(0x80000000u | 9);
constexpr TColor clActiveBorder = MakeColor(0x80000000u | 10);
constexpr TColor clInactiveBorder = MakeColor(0x80000000u | 11);
constexpr TColor clAppWorkSpace = MakeColor(0x80000000u | 12);
constexpr TColor clHighlight = MakeColor(0x80000000u | 13);
constexpr TColor clHighlightText = MakeColor(0x80000000u | 14);
constexpr TColor clBtnFace = MakeColor(0x80000000u | 15);
constexpr TColor clBtnShadow = MakeColor(0x80000000u | 16);
constexpr TColor clGrayText = MakeColor(0x80000000u | 17);
constexpr TColor clBtnText = MakeColor(0x80000000u | 18);
constexpr TColor clInactiveCaptionText = MakeColor(0x80000000u | 19);
constexpr TColor clBtnHighlight = MakeColor(0x80000000u | 20);
constexpr TColor cl3DDkShadow = MakeColor(0x80000000u | 21);
constexpr TColor cl3DLight = MakeColor(0x80000000u | 22);
constexpr TColor clInfoText = MakeColor(0x80000000u | 23);
constexpr TColor clInfoBk = MakeColor(0x80000000u | 24);

constexpr bool IsSystemColor(TColor Color) { return (static_cast<quint32>(Color) & 0xFF000000u) == 0x80000000u; }
// The COLOR_* index of a system colour.
constexpr int SystemColorIndex(TColor Color) { return static_cast<int>(static_cast<quint32>(Color) & 0xFF); }

// Components of a plain colour (the low three bytes).
constexpr int GetRValue(TColor Color) { return static_cast<int>(static_cast<quint32>(Color) & 0xFF); }
constexpr int GetGValue(TColor Color) { return static_cast<int>((static_cast<quint32>(Color) >> 8) & 0xFF); }
constexpr int GetBValue(TColor Color) { return static_cast<int>((static_cast<quint32>(Color) >> 16) & 0xFF); }

// Name of a colour that has one ("clBlack"; aliases such as clLtGray give the main name).
bool ColorToIdent(TColor Color, QString& Ident);
// Colour of a name, compared without case ("CLRED" is clRed).
bool IdentToColor(const QString& Ident, TColor& Color);
// The name, else "$" + eight upper-case hexadecimal digits of the 32 bits.
QString ColorToString(TColor Color);
// A name, else the text as an integer (StrToInt: "$00804000", "0x...", decimal). Throws EConvertError.
TColor StringToColor(const QString& Text);
// Every colour name, in Delphi's order.
QStringList ColorNames();

}  // namespace plat
