#include "platform/ui/Hints.h"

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

}  // namespace plat
