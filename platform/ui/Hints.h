#pragma once
// Delphi's hint texts "Short|Long": the short part is the tooltip, the long part goes to status panel 0.

#include <QString>

namespace plat {

// The text before the first "|"; the whole hint when it has none.
QString GetShortHint(const QString& Hint);
// The text after the first "|"; the whole hint when it has none.
QString GetLongHint(const QString& Hint);

}  // namespace plat
