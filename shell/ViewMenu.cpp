#include "shell/ViewMenu.h"

#include "shell/MainWindow.h"
#include "shell/UnitsMenu.h"

#include <QToolBar>

TCoolViewPopup* CoolViewPopup = nullptr;

namespace {

using TRow = TCoolItem<TCoolViewPopup>;
using P = TCoolViewPopup;
constexpr quint16 On = ciChecked | ciBusyGuard;

const TRow Rows[] = {
    {&P::ViewFTItem, "ViewFTItem", "&File Toolbar", NoShortcut, On,
     [](P&, QAction* Item) { MainForm->ViewFTItemClick(Item); }},
    {&P::ViewETItem, "ViewETItem", "&Edit Toolbar", NoShortcut, On,
     [](P&, QAction* Item) { MainForm->ViewETItemClick(Item); }},
    {&P::ViewVTItem, "ViewVTItem", "&View Toolbar", NoShortcut, On, [](P&, QAction*) { MainForm->ViewPopClick(); }},
    {&P::SelectionBar1, "SelectionBar1", "Selection Bar", NoShortcut, On,
     [](P&, QAction* Item) { MainForm->SelectionBar1Click(Item); }},
    {&P::Regionbar1, "Regionbar1", "Region Bar", NoShortcut, On | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->Regionbar1Click(Item); }},
    {&P::LeftChannel, "LeftChannel", "&Left Channel", Qt::CTRL | Qt::Key_1, On | ciDisabled,
     [](P&, QAction* Item) { MainForm->LeftChannelClick(Item); }},
    {&P::RightChannel, "RightChannel", "Right Channel", Qt::CTRL | Qt::Key_2, On | ciDisabled | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->RightChannelClick(Item); }},
    {&P::ControlPanel1, "ControlPanel1", "Soun&dcard Control Panel...", NoShortcut, ciBusyGuard | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->ControlPanel1Click(Item); }},
    {&P::UnitsItem, "UnitsItem", "Units", NoShortcut, ciSubmenu, nullptr},
};

}  // namespace

TCoolViewPopup::TCoolViewPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolViewPopup"))
{
    AddItems<P>(*this, Rows);
    // The toolbar marks follow the toolbars (a restored layout may have hidden some); the bar marks
    // follow the settings that keep them.
    connect(this, &QMenu::aboutToShow, this, [this] {
        ViewFTItem->setChecked(!MainForm->FileToolbar->isHidden());
        ViewETItem->setChecked(!MainForm->EditToolbar->isHidden());
        ViewVTItem->setChecked(!MainForm->ViewToolbar->isHidden());
        SelectionBar1->setChecked(MainForm->SelectionBarChecked);
        Regionbar1->setChecked(MainForm->RegionBarChecked);
    });
    if (MainForm != nullptr && MainForm->CoolMainView != nullptr)
        MainForm->CoolMainView->setMenu(this);
    if (CoolUnitsPopup != nullptr)
        UnitsItem->setMenu(CoolUnitsPopup);
}
