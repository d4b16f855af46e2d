// The Edit menu's items and their enabling, and the main window's Undo item as the engine host sets it.
// Main thread.

#include "shell/EditMenu.h"

#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "shell/MainWindow.h"
#include "shell/MouseTools.h"
#include "shell/WaveView.h"

#include <QToolButton>

#include <cmath>

TCoolEditOstrelPopup* CoolEditOstrelPopup = nullptr;

namespace {

using TRow = TCoolItem<TCoolEditOstrelPopup>;
using P = TCoolEditOstrelPopup;
constexpr quint16 Off = ciDisabled | ciBusyGuard;

void ToggleCheck(P&, QAction* Item)
{
    Item->setChecked(!Item->isChecked());
}

void Cut(P&, QAction* Item)
{
    if (P::ChannelTestPasses())
        MainForm->mnuCutclick(Item);
}

void Crop(P&, QAction* Item)
{
    if (P::ChannelTestPasses())
        MainForm->CropRegion1Click(Item);
}

void Paste(P&, QAction* Item)
{
    MainForm->mnuPasteAllKeepClick(Item);
}

// The selection becomes Start..End with both channels.
void Select(qint32 Start, qint32 End)
{
    MainForm->SetupSelections(Start, End);
    MainForm->ChannelMode = 3;
    WaveNeedsRedraw = true;
    MainForm->RequestRepaint();
}

// Silence and Reverse from the keyboard: on the selection while a range is highlighted or the region
// tool is down, otherwise on the segment under the pointer (in the pointer's lane of a stereo sound with
// separate channels). A highlighted range wins over the tool: the edit acts on what the user sees.
void SilenceOrReverse(void (TMainForm::*OnSelection)(QObject*), void (TMainForm::*OnSegment)(QObject*),
                      QAction* Item)
{
    if (!FileLoaded || SampleDataLength <= 0)
        return;
    const double Width = MainForm->WaveView != nullptr ? MainForm->WaveView->width() : 0;
    ClickSoundX = static_cast<qint32>(std::nearbyint(double(ViewLength) / SampleDataLength * SegmentPickX
                                                     + double(ViewStart) / SampleDataLength * Width));
    SegmentChannel = ChannelCount == 2 && !LinkedChannels && PointerInUpperHalf(*MainForm) ? 2 : 1;
    const bool RegionTool = MainForm->SelectRegionButton != nullptr && MainForm->SelectRegionButton->isChecked();
    const bool RangeShown = MainForm->SelectionList.size() >= 4;
    const bool OnRegion = FullEditionMenus() && (RegionTool || RangeShown);
    (MainForm->*(OnRegion ? OnSelection : OnSegment))(Item);
}

// Lock All, Unlock All and Snap To act while busy as well.
const TRow Rows[] = {
    {&P::mnuUndo, "mnuUndo", "&Undo", Qt::CTRL | Qt::Key_Z, Off | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->mnuUndoClick(Item); }},
    {&P::Editexternally1, "Editexternally1", "Edit Externally...", NoShortcut, Off | ciSeparatorAfter,
     [](P&, QAction* Item) { MainForm->Editexternally1Click(Item); }},
    {&P::Cut1, "Cut1", "Cut", Qt::CTRL | Qt::Key_X, Off | ciFullEdition, Cut},
    {&P::mnuCopyAll, "mnuCopyAll", "&Copy", Qt::CTRL | Qt::Key_C, Off,
     [](P&, QAction* Item) { MainForm->mnuCopyAllClick(Item); }},
    {&P::mnuPasteAllKeep, "mnuPasteAllKeep", "Paste And &Keep", Qt::CTRL | Qt::Key_V, Off, Paste},
    {&P::mnuPasteNew, "mnuPasteNew", "Paste And Find &New", NoShortcut, Off, Paste},
    {&P::PasteToNewItem, "PasteToNewItem", "Paste To New", NoShortcut, Off,
     [](P&, QAction* Item) {
         MainForm->QuerySaveThen(Item, [](QObject* Sender) { MainForm->mnuPasteToNewClick(Sender); });
     }},
    {&P::CropRegion1, "CropRegion1", "Crop / Trim Region", Qt::CTRL | Qt::Key_T, Off | ciCutSeparatorAfter, Crop},
    {&P::ClearItem, "ClearItem", "Clear / Delete", NoShortcut, Off | ciFullEdition, Cut},
    {&P::SelectAllItem, "SelectAllItem", "Select All", Qt::CTRL | Qt::Key_A, Off | ciFullEdition,
     [](P&, QAction*) { Select(0, SampleDataLength); }},
    {&P::SelectLoopItem, "SelectLoopItem", "Select Loop", Qt::CTRL | Qt::Key_Q,
     Off | ciFullEdition | ciSeparatorAfter,
     [](P&, QAction*) { Select(static_cast<qint32>(LoopStart), static_cast<qint32>(LoopEnd)); }},
    {&P::popupaddcur, "popupaddcur", "Add At Current Length", NoShortcut, ciBusyGuard,
     [](P&, QAction* Item) { MainForm->PopUpAddCurClick(Item); }},
    {&P::SnapItem, "SnapItem", "Snap To", NoShortcut, ciCheckable | ciFullEdition, ToggleCheck},
    {&P::mnuLockAll, "mnuLockAll", "&Lock All", Qt::CTRL | Qt::Key_L, ciDisabled,
     [](P&, QAction* Item) { MainForm->mnuLockAllClick(Item); }},
    {&P::mnuUnlockAll, "mnuUnlockAll", "&Unlock All", Qt::CTRL | Qt::Key_U, ciDisabled,
     [](P&, QAction* Item) { MainForm->mnuUnlockAllClick(Item); }},
    {&P::SilenceItem, "SilenceItem", "Silence", Qt::Key_Delete, ciHidden | ciBusyGuard,
     [](P&, QAction* Item) { SilenceOrReverse(&TMainForm::SilenceSelectionClick, &TMainForm::mnuSilenceClick, Item); }},
    {&P::ReverseItem, "ReverseItem", "Reverse", Qt::Key_Insert, ciHidden | ciBusyGuard,
     [](P&, QAction* Item) { SilenceOrReverse(&TMainForm::ReverseSelectionClick, &TMainForm::mnuReverseClick, Item); }},
    {&P::SensItem, "SensItem", "Show Sensitivity", Qt::CTRL | Qt::Key_Y, ciHidden | ciBusyGuard,
     [](P&, QAction* Item) { MainForm->SensItemClick(Item); }},
    {&P::TempoItem, "TempoItem", "Show Tempo", NoShortcut, ciHidden | ciBusyGuard,
     [](P&, QAction* Item) { MainForm->TempoItemClick(Item); }},
};

}  // namespace

TCoolEditOstrelPopup::TCoolEditOstrelPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolEditOstrelPopup"))
{
    AddItems<P>(*this, Rows);
    connect(this, &QMenu::aboutToShow, this, [] { MainForm->EditMenuPopup(); });
    if (MainForm != nullptr && MainForm->CoolMainEdit != nullptr)
        MainForm->CoolMainEdit->setMenu(this);
}

bool TCoolEditOstrelPopup::ChannelTestPasses()
{
    if (ChannelCount == 1 || MainForm->ChannelMode == 3)
        return true;
    plat::MessageDlg(QStringLiteral("You cannot cut data from a single channel in a stereo file!\r\n\r\n"
                                    "Use the copy function to place data on the Clipboard."),
                     plat::mtWarning, plat::mbOK);
    return false;
}

// ---- the Undo item, as the engine host sets it --------------------------------------------------------

// Whether there is something to undo is kept apart from the item's enabled state: an item whose
// command is missing stays disabled.
void TMainForm::EnableUndoItem(bool Enabled)
{
    if (CoolEditOstrelPopup == nullptr)
        return;
    CoolEditOstrelPopup->UndoAvailable = Enabled;
    CoolEditOstrelPopup->mnuUndo->setEnabled(Enabled);
}

void TMainForm::SetUndoItemCaption(const QString& Caption)
{
    if (CoolEditOstrelPopup != nullptr)
        CoolEditOstrelPopup->mnuUndo->setText(Caption);
}

bool TMainForm::UndoItemEnabled() const
{
    return CoolEditOstrelPopup != nullptr && CoolEditOstrelPopup->UndoAvailable;
}

QString TMainForm::UndoItemCaption() const
{
    return CoolEditOstrelPopup != nullptr ? CoolEditOstrelPopup->mnuUndo->text() : QStringLiteral("&Undo");
}
