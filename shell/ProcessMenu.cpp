#include "shell/ProcessMenu.h"

#include "shell/LoopDivisionMenu.h"
#include "shell/MainWindow.h"

TCoolProcessPopup* CoolProcessPopup = nullptr;

namespace {

using TRow = TCoolItem<TCoolProcessPopup>;
using P = TCoolProcessPopup;
constexpr quint16 Off = ciDisabled | ciBusyGuard;

const TRow Rows[] = {
    {&P::Adjustsamplerate1, "Adjustsamplerate1", "&Adjust Sample Rate", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->Adjustsamplerate1Click(Item); }},
    {&P::Convert1, "Convert1", "&Convert Channels", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->Convert1Click(Item); }},
    {&P::Cuttosixteenths1, "Cuttosixteenths1", "&Cut Loop To", NoShortcut, ciDisabled | ciSubmenu, nullptr},
    {&P::Invert1, "Invert1", "&Invert", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->Invert1Click(Item); }},
    {&P::Normalise1, "Normalise1", "&Normalise", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->Normalise1Click(Item); }},
    {&P::Bitreduction1, "Bitreduction1", "&Quantise", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->Bitreduction1Click(Item); }},
    {&P::ReverseItem, "ReverseItem", "Reverse", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->ReverseSelectionClick(Item); }},
    {&P::SilenceItem, "SilenceItem", "Silence", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->SilenceSelectionClick(Item); }},
    {&P::StripSilence1, "StripSilence1", "Strip Silence...", NoShortcut, Off | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->StripSilence1Click(Item); }},
    {&P::Randomise1, "Randomise1", "R&andomise", NoShortcut, Off,
     [](P&, QAction* Item) { MainForm->Randomise1Click(Item); }},
    {&P::Randomise2, "Randomise2", "Ran&domise and keep points", Qt::CTRL | Qt::Key_N, Off,
     [](P&, QAction* Item) { MainForm->Randomise1Click(Item); }},
    {&P::Recut1, "Recut1", "&Re-cut", Qt::CTRL | Qt::Key_R, Off,
     [](P&, QAction* Item) { MainForm->Recut1Click(Item); }},
    {&P::Smooth1, "Smooth1", "Smooth", NoShortcut, ciChecked | ciBusyGuard,
     [](P&, QAction* Item) { MainForm->Smooth1Click(Item); }},
};

}  // namespace

TCoolProcessPopup::TCoolProcessPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolProcessPopup"))
{
    AddItems<P>(*this, Rows);
    if (MainForm != nullptr && MainForm->CoolMainProcess != nullptr)
        MainForm->CoolMainProcess->setMenu(this);
    if (CoolCutPopup != nullptr)
        Cuttosixteenths1->setMenu(CoolCutPopup);
}
