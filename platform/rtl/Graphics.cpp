/*
 * Converts colour values to and from names and colour texts through one fixed table of value and
 * name pairs, searched linearly. ColorToString and StringToColor build on ColorToIdent and
 * IdentToColor. When no name matches, they fall back to hexadecimal output and to integer parsing,
 * and ColorNames lists the table's names in order.
 */
#include "platform/rtl/Graphics.h"

#include "platform/rtl/SysUtils.h"

#include <iterator>

namespace plat {

namespace {

struct ColorName {
    TColor Color;
    const char* Name;
};

// Delphi's colour map, in its order; the first entry of a value gives its name.
constexpr ColorName Names[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

}  // namespace

bool ColorToIdent(TColor Color, QString& Ident)
{
    // The first matching entry wins. Aliases such as clLtGray have no entry of their own, so their
    // value gives the main name, here clSilver.
    for (const ColorName& Entry : Names) {
        if (Entry.Color == Color) {
            Ident = QString::fromLatin1(Entry.Name);
            return true;
        }
    }
    return false;
}

bool IdentToColor(const QString& Ident, TColor& Color)
{
    for (const ColorName& Entry : Names) {
        // Only names in the table match, so "clLtGray" is not found here.
        if (Ident.compare(QLatin1String(Entry.Name), Qt::CaseInsensitive) == 0) {
            Color = Entry.Color;
            return true;
        }
    }
    return false;
}

QString ColorToString(TColor Color)
{
    QString Ident;
    if (ColorToIdent(Color, Ident))
        return Ident;
    // The cast to quint32 keeps exactly 32 bits, so a negative TColor prints as eight digits
    // rather than sixteen; RGB(0, 64, 128) = 0x804000 gives "$00804000".
    return QStringLiteral("$") + IntToHex(static_cast<quint32>(Color), 8);
}

TColor StringToColor(const QString& Text)
{
    TColor Color = clBlack;
    if (IdentToColor(Text, Color))
        return Color;
    // Text that is neither a name nor an integer throws EConvertError from StrToInt; "$00804000"
    // gives 0x804000.
    return StrToInt(Text);
}

QStringList ColorNames()
{
    QStringList Result;
    Result.reserve(static_cast<qsizetype>(std::size(Names)));
    for (const ColorName& Entry : Names)
        Result << QString::fromLatin1(Entry.Name);
    return Result;
}

}  // namespace plat
