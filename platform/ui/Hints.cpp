/*
 * Splits a hint of the form short|long at its first bar: the part before the bar goes to the tool
 * tip and the part after it to the status tip. A hint without a bar gives its whole text to both.
 */
#include "platform/ui/Hints.h"

#include <QAction>
#include <QWidget>

namespace plat {

QString GetShortHint(const QString& Hint)
{
    const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
    return Bar < 0 ? Hint : Hint.left(Bar);
}

QString GetLongHint(const QString& Hint)
{
    const qsizetype Bar = Hint.indexOf(QLatin1Char('|'));
    return Bar < 0 ? Hint : Hint.mid(Bar + 1);
}

void SetHint(QWidget* Control, const QString& Hint)
{
    Control->setToolTip(GetShortHint(Hint));
    Control->setStatusTip(GetLongHint(Hint));
}

void SetHint(QAction* Item, const QString& Hint)
{
    Item->setToolTip(GetShortHint(Hint));
    Item->setStatusTip(GetLongHint(Hint));
}

}  // namespace plat
