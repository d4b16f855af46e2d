/*
 * Keeps an ordered list of an owner's QObjects, which may hold the same object more than once.
 * Insert ties each entry's destroyed signal to Forget, which drops every entry of that object.
 * Delete cuts the connection only when no other entry still holds the object. SetComponents clears
 * the list, then resolves names among all the parent's descendants, skipping unknown names and the
 * list itself. It does nothing more without a parent.
 */
#include "shell/ComponentList.h"

TelComponentList::TelComponentList(QObject* Owner)
    : QObject(Owner)
{
}

QStringList TelComponentList::Components() const
{
    QStringList Names;
    for (QObject* Component : FItems)
        Names << Component->objectName();
    return Names;
}

void TelComponentList::SetComponents(const QStringList& Names)
{
    Clear();
    QObject* Owner = parent();
    if (Owner == nullptr)
        return;
    for (const QString& Name : Names)
        if (auto* Component = Owner->findChild<QObject*>(Name); Component != nullptr && Component != this)
            Add(Component);
}

void TelComponentList::Insert(int Index, QObject* Component)
{
    if (Component == nullptr)
        return;
    FItems.insert(qBound(0, Index, int(FItems.size())), Component);
    connect(Component, &QObject::destroyed, this, [this](QObject* Gone) { Forget(Gone); });
    if (OnInsert)
        OnInsert(this, Component);
}

int TelComponentList::Add(QObject* Component)
{
    Insert(FItems.size(), Component);
    // Null is never inserted, so adding null returns -1.
    return FItems.lastIndexOf(Component);
}

void TelComponentList::Clear()
{
    while (!FItems.isEmpty())
        Delete(FItems.size() - 1);
}

void TelComponentList::Remove(QObject* Component)
{
    Delete(FItems.indexOf(Component));
}

void TelComponentList::Delete(int Index)
{
    if (Index < 0 || Index >= FItems.size())
        return;
    QObject* Component = FItems.takeAt(Index);
    // A component listed twice stays connected until its last entry goes.
    if (!FItems.contains(Component))
        disconnect(Component, &QObject::destroyed, this, nullptr);
}

QObject* TelComponentList::Item(int Index) const
{
    return Index >= 0 && Index < FItems.size() ? FItems[Index] : nullptr;
}

void TelComponentList::Forget(QObject* Component)
{
    FItems.removeAll(Component);
}
