/*
 * Builds the Units menu from a table of four radio rows, each tagged with a units value. Choosing
 * a row checks it, stores its tag as decimal text in entry 8 of the main window's RecentDirList
 * and refreshes the status read-out. Before each showing, the checks are set again from that
 * entry, so a value written elsewhere is shown. The two menu constructors link this menu under the
 * View menu's Units item, whichever of them runs second.
 */
#include "shell/UnitsMenu.h"

#include "shell/MainWindow.h"
#include "shell/ViewMenu.h"

TCoolUnitsPopup* CoolUnitsPopup = nullptr;

namespace {

using TUnitsRow = TCoolItem<TCoolUnitsPopup>;
using TUnitsMenu = TCoolUnitsPopup;
constexpr int UnitsEntry = 8;
constexpr quint16 Radio = ciRadio | ciBusyGuard;

void ChooseUnits(TUnitsMenu&, QAction* Item)
{
    Item->setChecked(true);
    // Stored as text such as "4"; CheckUnitsInForce reads it back with toInt.
    MainForm->RecentDirList[UnitsEntry] = QString::number(Item->data().toInt());
    MainForm->ShowSelectionInStatus();
}

const TUnitsRow UnitsRows[] = {
    {&TUnitsMenu::BytesItem, "BytesItem", "Bytes", NoShortcut, Radio, ChooseUnits, 4},
    {&TUnitsMenu::SamplesItem, "SamplesItem", "Samples", NoShortcut, Radio, ChooseUnits, 2},
    {&TUnitsMenu::SecondsItem, "SecondsItem", "Seconds", NoShortcut, Radio, ChooseUnits, 1},
    {&TUnitsMenu::TimeItem, "TimeItem", "Time", NoShortcut, Radio, ChooseUnits, 8},
};

}  // namespace

TCoolUnitsPopup::TCoolUnitsPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolUnitsPopup"))
{
    AddItems<TUnitsMenu>(*this, UnitsRows);
    connect(this, &QMenu::aboutToShow, this, &TCoolUnitsPopup::CheckUnitsInForce);
    if (CoolViewPopup != nullptr && CoolViewPopup->UnitsItem != nullptr)
        CoolViewPopup->UnitsItem->setMenu(this);
}

void TCoolUnitsPopup::CheckUnitsInForce()
{
    bool Valid = false;
    // Text that is not a number leaves Valid false, so no item is checked.
    const int Units = MainForm->RecentDirList[UnitsEntry].toInt(&Valid);
    for (const TEntry& Entry : Items())
        Entry.Action->setChecked(Valid && Entry.Action->data().toInt() == Units);
}
