#include "shell/UnitsMenu.h"

#include "shell/MainWindow.h"
#include "shell/ViewMenu.h"

TCoolUnitsPopup* CoolUnitsPopup = nullptr;

namespace {

using TRow = TCoolItem<TCoolUnitsPopup>;
using P = TCoolUnitsPopup;
constexpr int UnitsEntry = 8;
constexpr quint16 Radio = ciRadio | ciBusyGuard;

void ChooseUnits(P&, QAction* Item)
{
    Item->setChecked(true);
    MainForm->RecentDirList[UnitsEntry] = QString::number(Item->data().toInt());
    MainForm->ShowSelectionInStatus();
}

const TRow Rows[] = {
    {&P::BytesItem, "BytesItem", "Bytes", NoShortcut, Radio, ChooseUnits, 4},
    {&P::SamplesItem, "SamplesItem", "Samples", NoShortcut, Radio, ChooseUnits, 2},
    {&P::SecondsItem, "SecondsItem", "Seconds", NoShortcut, Radio, ChooseUnits, 1},
    {&P::TimeItem, "TimeItem", "Time", NoShortcut, Radio, ChooseUnits, 8},
};

}  // namespace

TCoolUnitsPopup::TCoolUnitsPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolUnitsPopup"))
{
    AddItems<P>(*this, Rows);
    connect(this, &QMenu::aboutToShow, this, &TCoolUnitsPopup::CheckUnitsInForce);
    if (CoolViewPopup != nullptr && CoolViewPopup->UnitsItem != nullptr)
        CoolViewPopup->UnitsItem->setMenu(this);
}

void TCoolUnitsPopup::CheckUnitsInForce()
{
    bool Valid = false;
    const int Units = MainForm->RecentDirList[UnitsEntry].toInt(&Valid);
    for (const TEntry& Entry : Items())
        Entry.Action->setChecked(Valid && Entry.Action->data().toInt() == Units);
}
