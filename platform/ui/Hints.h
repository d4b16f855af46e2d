#pragma once
// Delphi's hint texts "Short|Long": the short part is the tooltip, the long part goes to status panel 0.

#include <QString>

class QAction;
class QWidget;

namespace plat {

// The text before the first "|"; the whole hint when it has none.
QString GetShortHint(const QString& Hint);
// The text after the first "|"; the whole hint when it has none.
QString GetLongHint(const QString& Hint);

// Gives a control or a menu item the hint: the short part as its tooltip, the long part as its status tip.
void SetHint(QWidget* Control, const QString& Hint);
void SetHint(QAction* Item, const QString& Hint);

}  // namespace plat
