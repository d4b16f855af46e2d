/*
 * Implements the in-memory tree of one registry root: each key keeps its values and subkeys in
 * vectors in the order they were added, with hashes from the folded name to the place in the
 * vector. Every lookup, insertion and deletion folds the name with RegistryNameKey, and every
 * removal renumbers the hash to keep the two in step. Reads go through FindSubKey and FindRegKey;
 * changes go through ChangeSubKey, SubKeyFor and ChangeRegKey, which copy any shared key on the
 * way down.
 */
#include "platform/registry/RegistryTree.h"

#include <QChar>

namespace plat {

namespace {

// Removes the entry at Place of Items and renumbers the places after it in Index.
template <typename Item>
void EraseAt(std::vector<Item>& Items, QHash<QString, std::size_t>& Index, const QString& Key, std::size_t Place)
{
    // Erasing shifts every later entry down by one, so each stored place above Place is
    // decremented; otherwise the hash would point one entry past the right one. The loop visits
    // the whole hash, so a removal costs time in proportion to the entry count.
    Items.erase(Items.begin() + std::ptrdiff_t(Place));
    Index.remove(Key);
    for (auto It = Index.begin(); It != Index.end(); ++It) {
        if (It.value() > Place)
            --It.value();
    }
}

}  // namespace

// Simple case folding of each code point, as QString::compare without case folds them.
QString RegistryNameKey(const QString& Name)
{
    QString Key;
    Key.reserve(Name.size());
    for (qsizetype I = 0; I < Name.size(); ++I) {
        char32_t Code = Name[I].unicode();
        // A valid surrogate pair is folded as one supplementary code point, and a lone surrogate
        // is folded by itself. For example, "Config" and "CONFIG" both give "config".
        if (QChar::isHighSurrogate(Code) && I + 1 < Name.size() && Name[I + 1].isLowSurrogate()) {
            Code = QChar::surrogateToUcs4(Name[I].unicode(), Name[I + 1].unicode());
            ++I;
        }
        const char32_t Folded = QChar::toCaseFolded(Code);
        if (QChar::requiresSurrogates(Folded)) {
            Key += QChar(QChar::highSurrogate(Folded));
            Key += QChar(QChar::lowSurrogate(Folded));
        } else {
            Key += QChar(char16_t(Folded));
        }
    }
    return Key;
}

TRegValueData* TRegKeyData::FindValue(const QString& ValueName)
{
    const auto Found = FValueIndex.constFind(RegistryNameKey(ValueName));
    return Found == FValueIndex.cend() ? nullptr : &FValues[Found.value()];
}

const TRegValueData* TRegKeyData::FindValue(const QString& ValueName) const
{
    return const_cast<TRegKeyData*>(this)->FindValue(ValueName);
}

TRegValueData& TRegKeyData::ValueFor(const QString& ValueName)
{
    const QString Key = RegistryNameKey(ValueName);
    const auto Found = FValueIndex.constFind(Key);
    if (Found != FValueIndex.cend())
        return FValues[Found.value()];
    // The current size is the place the new value will take, so it is recorded before the value is
    // added.
    FValueIndex.insert(Key, FValues.size());
    FValues.emplace_back();
    FValues.back().Name = ValueName;
    return FValues.back();
}

bool TRegKeyData::DeleteValue(const QString& ValueName)
{
    const QString Key = RegistryNameKey(ValueName);
    const auto Found = FValueIndex.constFind(Key);
    if (Found == FValueIndex.cend())
        return false;
    EraseAt(FValues, FValueIndex, Key, Found.value());
    return true;
}

const TRegKeyData* TRegKeyData::FindSubKey(const QString& KeyName) const
{
    const auto Found = FSubKeyIndex.constFind(RegistryNameKey(KeyName));
    return Found == FSubKeyIndex.cend() ? nullptr : FSubKeys[Found.value()].get();
}

// A subkey held by this key alone may be changed in place; one that another tree holds too is
// replaced by a copy first. (Only the thread that changes this tree adds holders of its subkeys.)
TRegKeyData* TRegKeyData::ChangeSubKey(const QString& KeyName)
{
    const auto Found = FSubKeyIndex.constFind(RegistryNameKey(KeyName));
    if (Found == FSubKeyIndex.cend())
        return nullptr;
    std::shared_ptr<TRegKeyData>& Sub = FSubKeys[Found.value()];
    // Only this key's pointer is replaced. The copy still shares its own subkeys, so a later
    // change deeper down copies only the keys on its path.
    if (Sub.use_count() > 1)
        Sub = std::make_shared<TRegKeyData>(*Sub);
    return Sub.get();
}

TRegKeyData& TRegKeyData::SubKeyFor(const QString& KeyName)
{
    if (TRegKeyData* Existing = ChangeSubKey(KeyName))
        return *Existing;
    FSubKeyIndex.insert(RegistryNameKey(KeyName), FSubKeys.size());
    FSubKeys.push_back(std::make_shared<TRegKeyData>());
    FSubKeys.back()->Name = KeyName;
    return *FSubKeys.back();
}

bool TRegKeyData::DeleteSubKey(const QString& KeyName)
{
    const QString Key = RegistryNameKey(KeyName);
    const auto Found = FSubKeyIndex.constFind(Key);
    if (Found == FSubKeyIndex.cend())
        return false;
    EraseAt(FSubKeys, FSubKeyIndex, Key, Found.value());
    return true;
}

const TRegKeyData* FindRegKey(const TRegKeyData& Root, const QStringList& Path)
{
    const TRegKeyData* Current = &Root;
    for (const QString& Part : Path) {
        Current = Current->FindSubKey(Part);
        if (!Current)
            return nullptr;
    }
    return Current;
}

TRegKeyData* ChangeRegKey(TRegKeyData& Root, const QStringList& Path)
{
    // Root must be held by the caller alone. Each step unshares the next key, so the key returned
    // and all its ancestors belong to this tree. An empty Path gives Root, and a missing component
    // gives null after the keys before it have already been copied.
    TRegKeyData* Current = &Root;
    for (const QString& Part : Path) {
        Current = Current->ChangeSubKey(Part);
        if (!Current)
            return nullptr;
    }
    return Current;
}

}  // namespace plat
