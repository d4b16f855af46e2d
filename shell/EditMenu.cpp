// The Edit menu's items and their enabling, and the main window's Undo item as the engine host sets it.
// Main thread.

#include "shell/EditMenu.h"

#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "shell/MainWindow.h"
#include "shell/MouseTools.h"
#include "shell/WaveView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QToolButton>

#include <cmath>

TCoolEditOstrelPopup* CoolEditOstrelPopup = nullptr;

namespace {

using TEditRow = TCoolItem<TCoolEditOstrelPopup>;
using TEditMenu = TCoolEditOstrelPopup;

// Flips the check mark on each run; Snap To is its only row.
void ToggleCheck(TEditMenu&, QAction* Item)
{
    Item->setChecked(!Item->isChecked());
}

void Cut(TEditMenu&, QAction* Item)
{
    // Cut and Clear / Delete both run here. When the test fails, it has already shown its warning
    // and nothing is cut.
    if (TEditMenu::ChannelTestPasses())
        MainForm->mnuCutclick(Item);
}

// Crop uses the same channel test as Cut.
void Crop(TEditMenu&, QAction* Item)
{
    if (TEditMenu::ChannelTestPasses())
        MainForm->CropRegion1Click(Item);
}

// Both Paste And Keep and Paste And Find New run this same handler, each passing its own item as
// the sender.
void Paste(TEditMenu&, QAction* Item)
{
    MainForm->mnuPasteAllKeepClick(Item);
}

// The selection becomes Start..End with both channels.
void Select(qint32 Start, qint32 End)
{
    // Sets the selection first, then ChannelMode 3, the value ChannelTestPasses accepts as both
    // channels. Because of that, Cut works right after Select All on a stereo file.
    MainForm->SetupSelections(Start, End);
    MainForm->ChannelMode = 3;
    // Set before the repaint is asked for, so the repaint draws the wave again rather than the old
    // image.
    WaveNeedsRedraw = true;
    MainForm->RequestRepaint();
}

// Silence and Reverse from the keyboard: on the selection while a range is highlighted or the region
// tool is down, otherwise on the segment under the pointer (in the pointer's lane of a stereo sound with
// separate channels). A highlighted range wins over the tool: the edit acts on what the user sees.
void SilenceOrReverse(void (TMainForm::*OnSelection)(QObject*), void (TMainForm::*OnSegment)(QObject*),
                      QAction* Item)
{
    // Also guards the division by SampleDataLength on the next lines.
    if (!FileLoaded || SampleDataLength <= 0)
        return;
    // Width is 0 without a wave view, which drops the second term of ClickSoundX.
    const double Width = MainForm->WaveView != nullptr ? MainForm->WaveView->width() : 0;
    // Example: ViewLength 1000, SampleDataLength 4000, SegmentPickX 200, ViewStart 2000 and Width
    // 800 give 0.25 × 200 + 0.5 × 800 = 450.
    ClickSoundX = static_cast<qint32>(std::nearbyint(double(ViewLength) / SampleDataLength * SegmentPickX
                                                     + double(ViewStart) / SampleDataLength * Width));
    // PointerInUpperHalf is only asked for an unlinked stereo sound; every other case takes lane
    // 1.
    SegmentChannel = ChannelCount == 2 && !LinkedChannels && PointerInUpperHalf(*MainForm) ? 2 : 1;
    const bool RegionTool = MainForm->SelectRegionButton != nullptr && MainForm->SelectRegionButton->isChecked();
    // The selection counts as shown only when SelectionList holds at least four entries.
    const bool RangeShown = MainForm->SelectionList.size() >= 4;
    // Outside the full edition menus, the segment handler always runs, whatever the tool or the
    // highlight.
    const bool OnRegion = FullEditionMenus() && (RegionTool || RangeShown);
    (MainForm->*(OnRegion ? OnSelection : OnSegment))(Item);
}

// Lock All, Unlock All and Snap To act while busy as well.
const TEditRow EditRows[] = {
    {&TEditMenu::mnuUndo, "mnuUndo", "&Undo", Qt::CTRL | Qt::Key_Z, ciOff | ciSeparatorAfter,
     [](TEditMenu&, QAction* Item) { MainForm->mnuUndoClick(Item); }},
    {&TEditMenu::Editexternally1, "Editexternally1", "Edit Externally...", NoShortcut, ciOff | ciSeparatorAfter,
     [](TEditMenu&, QAction* Item) { MainForm->Editexternally1Click(Item); }},
    {&TEditMenu::Cut1, "Cut1", "Cut", Qt::CTRL | Qt::Key_X, ciOff | ciFullEdition, Cut},
    {&TEditMenu::mnuCopyAll, "mnuCopyAll", "&Copy", Qt::CTRL | Qt::Key_C, ciOff,
     [](TEditMenu&, QAction* Item) { MainForm->mnuCopyAllClick(Item); }},
    {&TEditMenu::mnuPasteAllKeep, "mnuPasteAllKeep", "Paste And &Keep", Qt::CTRL | Qt::Key_V, ciOff, Paste},
    {&TEditMenu::mnuPasteNew, "mnuPasteNew", "Paste And Find &New", NoShortcut, ciOff, Paste},
    {&TEditMenu::PasteToNewItem, "PasteToNewItem", "Paste To New", NoShortcut, ciOff,
     [](TEditMenu&, QAction* Item) {
         // Paste To New first asks to save unsaved changes; it does nothing while the window is
         // busy, and after Cancel the paste never runs.
         MainForm->QuerySaveThen(Item, [](QObject* Sender) { MainForm->mnuPasteToNewClick(Sender); });
     }},
    {&TEditMenu::CropRegion1, "CropRegion1", "Crop / Trim Region", Qt::CTRL | Qt::Key_T, ciOff | ciCutSeparatorAfter,
     Crop},
    {&TEditMenu::ClearItem, "ClearItem", "Clear / Delete", NoShortcut, ciOff | ciFullEdition, Cut},
    {&TEditMenu::SelectAllItem, "SelectAllItem", "Select All", Qt::CTRL | Qt::Key_A, ciOff | ciFullEdition,
     [](TEditMenu&, QAction*) { Select(0, SampleDataLength); }},
    {&TEditMenu::SelectLoopItem, "SelectLoopItem", "Select Loop", Qt::CTRL | Qt::Key_Q,
     ciOff | ciFullEdition | ciSeparatorAfter,
     [](TEditMenu&, QAction*) { Select(static_cast<qint32>(LoopStart), static_cast<qint32>(LoopEnd)); }},
    {&TEditMenu::popupaddcur, "popupaddcur", "Add At Current Length", NoShortcut, ciBusyGuard,
     [](TEditMenu&, QAction* Item) { MainForm->PopUpAddCurClick(Item); }},
    {&TEditMenu::SnapItem, "SnapItem", "Snap To", NoShortcut, ciCheckable | ciFullEdition, ToggleCheck},
    {&TEditMenu::mnuLockAll, "mnuLockAll", "&Lock All", Qt::CTRL | Qt::Key_L, ciDisabled,
     [](TEditMenu&, QAction* Item) { MainForm->mnuLockAllClick(Item); }},
    {&TEditMenu::mnuUnlockAll, "mnuUnlockAll", "&Unlock All", Qt::CTRL | Qt::Key_U, ciDisabled,
     [](TEditMenu&, QAction* Item) { MainForm->mnuUnlockAllClick(Item); }},
    {&TEditMenu::SilenceItem, "SilenceItem", "Silence", Qt::Key_Delete, ciHidden | ciBusyGuard,
     [](TEditMenu&, QAction* Item) {
         // The first member is run on the selection, the second on the segment under the pointer.
         SilenceOrReverse(&TMainForm::SilenceSelectionClick, &TMainForm::mnuSilenceClick, Item);
     }},
    {&TEditMenu::ReverseItem, "ReverseItem", "Reverse", Qt::Key_Insert, ciHidden | ciBusyGuard,
     [](TEditMenu&, QAction* Item) {
         SilenceOrReverse(&TMainForm::ReverseSelectionClick, &TMainForm::mnuReverseClick, Item);
     }},
    {&TEditMenu::SensItem, "SensItem", "Show Sensitivity", Qt::CTRL | Qt::Key_Y, ciHidden | ciBusyGuard,
     [](TEditMenu&, QAction* Item) { MainForm->SensItemClick(Item); }},
    {&TEditMenu::TempoItem, "TempoItem", "Show Tempo", NoShortcut, ciHidden | ciBusyGuard,
     [](TEditMenu&, QAction* Item) { MainForm->TempoItemClick(Item); }},
};

}  // namespace

TCoolEditOstrelPopup::TCoolEditOstrelPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolEditOstrelPopup"))
{
    // Builds the items from EditRows in table order, with their captions, shortcuts and flags.
    AddItems<TEditMenu>(*this, EditRows);
    // EditMenuPopup runs every time the menu is about to open, before it is drawn.
    connect(this, &QMenu::aboutToShow, this, [] { MainForm->EditMenuPopup(); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [] {
        // The clipboard can change while no main window exists, so MainForm is checked each time.
        if (MainForm != nullptr)
            MainForm->UpdateEditItems();
    });
    // The menu is attached to the Edit button only when the window and the button already exist at
    // construction.
    if (MainForm != nullptr && MainForm->CoolMainEdit != nullptr)
        MainForm->CoolMainEdit->setMenu(this);
}

bool TCoolEditOstrelPopup::ChannelTestPasses()
{
    // Passes for a mono sound or with both channels chosen; a stereo sound with one channel chosen
    // gets a modal warning, then false.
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
    // Before the menu exists, the call is dropped and UndoAvailable keeps no record of it.
    if (CoolEditOstrelPopup == nullptr)
        return;
    // The flag is stored apart from the item, and UndoItemEnabled reads the flag, not isEnabled.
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
    // False when the menu does not exist.
    return CoolEditOstrelPopup != nullptr && CoolEditOstrelPopup->UndoAvailable;
}

QString TMainForm::UndoItemCaption() const
{
    // Without a menu, returns the caption the Undo row and CloseDocument use.
    return CoolEditOstrelPopup != nullptr ? CoolEditOstrelPopup->mnuUndo->text() : QStringLiteral("&Undo");
}
