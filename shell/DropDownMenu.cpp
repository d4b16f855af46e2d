/*
 * Builds popup menus whose entries carry a name, flags, a tag and an optional command. AddItem
 * skips full-edition items in other editions. A hidden item with a shortcut lives outside the menu
 * but on the main window, so its key still works. An item without a command is kept disabled. A
 * trigger goes through Triggered, which puts back a plain checkable item's mark, and then Click.
 * Click runs the command only when the item is enabled and has a command, and, for busy-guarded
 * items, only while the window is not busy.
 */
#include "shell/DropDownMenu.h"

#include "platform/threads/MainThread.h"
#include "shell/Edition.h"
#include "shell/MainWindow.h"

#include <QActionGroup>
#include <QKeySequence>

bool FullEditionMenus()
{
    // The editions are compared by address, so only the OstrelEdition object itself counts as
    // full.
    return &CurrentEdition() == &OstrelEdition;
}

TCoolWindowPopup::TCoolWindowPopup(QWidget* Owner, const QString& Name)
    : QMenu(Owner)
{
    setObjectName(Name);
}

QAction* TCoolWindowPopup::AddItem(const QString& Name, const QString& Caption, QKeyCombination Shortcut,
                                   quint16 Flags, int Tag, std::function<void(QAction*)> Run)
{
    const bool Full = FullEditionMenus();
    if ((Flags & ciFullEdition) && !Full)
        return nullptr;

    TEntry Entry;
    Entry.Name = Name;
    Entry.Flags = Flags;
    Entry.Wired = Run != nullptr || (Flags & ciSubmenu);
    Entry.Run = std::move(Run);

    const bool HasShortcut = Shortcut.key() != Qt::Key_unknown;
    // An item leaves the menu only when it is hidden and has a shortcut to reach it by. A hidden
    // item without a shortcut stays in the menu, invisible.
    Entry.InMenu = !((Flags & ciHidden) && HasShortcut);
    QAction* Action = Entry.InMenu ? addAction(Caption) : new QAction(Caption, this);
    Entry.Action = Action;
    Action->setObjectName(Name);
    Action->setData(Tag);
    if (Flags & (ciCheckable | ciChecked | ciRadio)) {
        Action->setCheckable(true);
        Action->setChecked(Flags & ciChecked);
    }
    if (Flags & ciRadio) {
        if (FRadioGroup == nullptr)
            FRadioGroup = new QActionGroup(this);
        FRadioGroup->addAction(Action);
    }
    if (HasShortcut) {
        Action->setShortcut(QKeySequence(Shortcut));
        // Added to the main window so the shortcut works even when the menu is not open.
        if (MainForm != nullptr)
            MainForm->addAction(Action);
    }
    Action->setEnabled(Entry.Wired && !(Flags & ciDisabled));
    if (Entry.InMenu && (Flags & ciHidden))
        Action->setVisible(false);
    // A cut separator appears only outside the full edition.
    if ((Flags & ciSeparatorAfter) || ((Flags & ciCutSeparatorAfter) && !Full))
        addSeparator();

    connect(Action, &QAction::triggered, this, [this, Action](bool Checked) { Triggered(Action, Checked); });
    // An item without a command cannot be enabled.
    if (!Entry.Wired)
        connect(Action, &QAction::enabledChanged, Action, [Action](bool Enabled) {
            if (Enabled)
                Action->setEnabled(false);
        });
    FItems.push_back(std::move(Entry));
    return Action;
}

QAction* TCoolWindowPopup::Item(QStringView Name) const
{
    for (const TEntry& Entry : FItems)
        if (Entry.Name == Name)
            return Entry.Action;
    return nullptr;
}

const TCoolWindowPopup::TEntry* TCoolWindowPopup::Entry(const QAction* Action) const
{
    for (const TEntry& Entry : FItems)
        if (Entry.Action == Action)
            return &Entry;
    return nullptr;
}

void TCoolWindowPopup::EnableItem(QStringView Name, bool Enabled)
{
    if (QAction* Action = Item(Name))
        Action->setEnabled(Enabled);
}

// Qt has already moved the check mark of a plain checkable item; it goes back, so that the command
// finds it as the user saw it. A radio item keeps its mark: its command checks it anyway.
void TCoolWindowPopup::Triggered(QAction* Item, bool Checked)
{
    const TEntry* Found = Entry(Item);
    if (Found != nullptr && Item->isCheckable() && !(Found->Flags & ciRadio))
        Item->setChecked(!Checked);
    Click(Item);
}

bool TCoolWindowPopup::Click(QAction* Item)
{
    Q_ASSERT(plat::IsMainThread());
    const TEntry* Found = Entry(Item);
    // Click can be called directly, so it checks the item's state itself. It returns false without
    // running anything for an unknown, disabled or command-less item.
    if (Found == nullptr || !Item->isEnabled() || !Found->Run)
        return false;
    if ((Found->Flags & ciBusyGuard) && MainForm != nullptr && MainForm->IsBusy())
        return false;
    // The command is copied before it runs, so it still runs intact if it adds items to this menu.
    const std::function<void(QAction*)> Run = Found->Run;
    Run(Item);
    return true;
}
