#pragma once
// The tree of one registry root in memory: keys holding typed values and subkeys. Both are kept in
// the order they were added, with the case they were given, and found by name without case in
// constant time, so that reading or changing a root costs time in proportion to its size.
//
// A copy of a key shares its subkeys with the original; a subkey reached for a change through the
// copy is copied first (only the keys on the path to a change are), so a changed tree costs little
// beside the one it came from, which stays as it was. Trees are changed by one thread at a time; an
// unchanged tree may be read by any number of threads.

#include "platform/registry/Registry.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace plat {

// The form a name takes for comparing without case: two names are the same name exactly when their
// forms are equal.
QString RegistryNameKey(const QString& Name);

struct TRegValueData {
    QString Name;
    RegValueType Type = REG_SZ;
    QString Text;     // REG_SZ
    QByteArray Data;  // REG_BINARY
};

class TRegKeyData {
public:
    QString Name;

    const std::vector<TRegValueData>& Values() const { return FValues; }
    const std::vector<std::shared_ptr<TRegKeyData>>& SubKeys() const { return FSubKeys; }

    // Null when there is none of that name.
    TRegValueData* FindValue(const QString& ValueName);
    const TRegValueData* FindValue(const QString& ValueName) const;
    // The value of that name, added last (with no data) when there is none.
    TRegValueData& ValueFor(const QString& ValueName);
    // False when there was none.
    bool DeleteValue(const QString& ValueName);

    const TRegKeyData* FindSubKey(const QString& KeyName) const;
    // The subkey of that name, open to changes (copied first when another tree shares it); null
    // when there is none.
    TRegKeyData* ChangeSubKey(const QString& KeyName);
    // The same, added last (empty) when there is none.
    TRegKeyData& SubKeyFor(const QString& KeyName);
    bool DeleteSubKey(const QString& KeyName);

private:
    std::vector<TRegValueData> FValues;
    QHash<QString, std::size_t> FValueIndex;  // name key -> place in FValues
    std::vector<std::shared_ptr<TRegKeyData>> FSubKeys;
    QHash<QString, std::size_t> FSubKeyIndex;  // name key -> place in FSubKeys
};

// The key at Path (components from Root); null when a component is missing.
const TRegKeyData* FindRegKey(const TRegKeyData& Root, const QStringList& Path);
// The same, open to changes: every key on the path is copied first when another tree shares it.
TRegKeyData* ChangeRegKey(TRegKeyData& Root, const QStringList& Path);

}  // namespace plat
