#pragma once
// TelComponentList: an ordered list of components (objects) of one owner. The list can be given as
// names, which are resolved to the owner's components of those names, and read back as names. A
// listed component that is destroyed leaves the list by itself. Main thread only.

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class TelComponentList : public QObject {
public:
    explicit TelComponentList(QObject* Owner);

    // The names of the listed components, in list order.
    QStringList Components() const;
    // Replaces the list with the owner's components (searched among all its descendants) of these
    // names; a name without such a component is skipped. Each insertion fires OnInsert.
    void SetComponents(const QStringList& Names);

    // After a component went into the list.
    std::function<void(QObject* Sender, QObject* Component)> OnInsert;

    // Index is kept inside 0..Count; fires OnInsert.
    virtual void Insert(int Index, QObject* Component);
    // Appends Component; fires OnInsert; returns its index.
    virtual int Add(QObject* Component);
    virtual void Clear();
    // Takes Component out of the list; nothing when it is not listed.
    virtual void Remove(QObject* Component);
    // Takes entry Index out; nothing outside 0..Count - 1.
    virtual void Delete(int Index);

    int Count() const { return FItems.size(); }
    // Entry Index; null outside 0..Count - 1.
    QObject* Item(int Index) const;
    int IndexOf(QObject* Component) const { return FItems.indexOf(Component); }

private:
    void Forget(QObject* Component);

    QList<QObject*> FItems;
};
