#pragma once
// TCoolWindowPopup: the base of the main window's drop-down menus. Each menu describes its items in a
// table of TCoolItem rows, in menu order, and builds itself from it; an item's command is one call of
// the main window through MainForm.
//
// Main thread only. A menu is owned by the main window, which creates it in FormCreate and frees it in
// FormDestroy. Check marks change only in the commands: a click on a checkable item reaches its
// command with the check mark as it was.
//
// Shortcuts work while the menu is closed: every item with a shortcut is also an action of the main
// window. An item hidden at start that has a shortcut is left out of the menu rather than made
// invisible (an invisible action has neither a working shortcut nor a readable enabled state), so it
// keeps its shortcut and its enabling; the other hidden items are invisible actions of the menu.

#include <QKeyCombination>
#include <QMenu>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <span>
#include <vector>

class QActionGroup;

enum TCoolItemFlag : quint16 {
    ciDisabled = 0x0001,           // disabled at start
    ciHidden = 0x0002,             // hidden at start
    ciCheckable = 0x0004,
    ciChecked = 0x0008,            // check mark on at start (implies ciCheckable)
    ciRadio = 0x0010,              // one of the menu's radio items (group 1)
    ciBusyGuard = 0x0020,          // does nothing while the main window is busy
    ciSeparatorAfter = 0x0040,
    ciCutSeparatorAfter = 0x0080,  // a separator after it in the cut edition only
    ciFullEdition = 0x0100,        // the cut edition has no such item
    ciSubmenu = 0x0200,            // opens another drop-down menu instead of running a command
};
// An item that stays disabled until a document or a selection enables it.
constexpr quint16 ciOff = ciDisabled | ciBusyGuard;

// One row of a menu's table. Command is null while the command it calls does not exist: the item is
// then present, with its shortcut, and stays disabled.
template <class TPopup>
struct TCoolItem {
    QAction* TPopup::*Field;  // the menu's member that holds the item; null for none
    const char* Name;
    const char* Caption;
    QKeyCombination Shortcut;  // Qt::Key_unknown: none
    quint16 Flags;
    void (*Command)(TPopup& Menu, QAction* Item);
    int Tag = 0;
};

inline constexpr QKeyCombination NoShortcut{Qt::Key_unknown};

class TCoolWindowPopup : public QMenu {
    Q_OBJECT
public:
    struct TEntry {
        QAction* Action = nullptr;
        QString Name;
        quint16 Flags = 0;
        bool Wired = false;                 // a command or a submenu is behind it
        bool InMenu = true;                 // false: hidden by being left out of the menu
        std::function<void(QAction*)> Run;  // the command
    };

    // The items in menu order (the rows of the table this edition has).
    const std::vector<TEntry>& Items() const { return FItems; }
    // The item of that name; null when this edition's menu has none.
    QAction* Item(QStringView Name) const;
    const TEntry* Entry(const QAction* Action) const;

    // What a click on Item does: nothing when the item is disabled, has no command yet or is guarded
    // while the main window is busy; otherwise runs its command. True when the command ran.
    bool Click(QAction* Item);

    // Sets the item's enabled state; an item without a command stays disabled.
    void EnableItem(QStringView Name, bool Enabled);

protected:
    TCoolWindowPopup(QWidget* Owner, const QString& Name);

    // Builds the items of Rows, skipping those the current edition lacks, and fills Self's fields.
    template <class TPopup>
    void AddItems(TPopup& Self, std::span<const TCoolItem<TPopup>> Rows)
    {
        for (const TCoolItem<TPopup>& Row : Rows) {
            std::function<void(QAction*)> Run;
            if (Row.Command != nullptr)
                Run = [&Self, Command = Row.Command](QAction* Item) { Command(Self, Item); };
            QAction* Action = AddItem(QString::fromLatin1(Row.Name), QString::fromLatin1(Row.Caption),
                                      Row.Shortcut, Row.Flags, Row.Tag, std::move(Run));
            if (Row.Field != nullptr)
                Self.*(Row.Field) = Action;
        }
    }

private:
    // Null when the edition lacks the item.
    QAction* AddItem(const QString& Name, const QString& Caption, QKeyCombination Shortcut, quint16 Flags,
                     int Tag, std::function<void(QAction*)> Run);
    void Triggered(QAction* Item, bool Checked);

    std::vector<TEntry> FItems;
    QActionGroup* FRadioGroup = nullptr;
};

// Whether this program is the full edition (the cut edition lacks some Edit menu items).
bool FullEditionMenus();
