#pragma once
// The registry: two roots (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER), each a tree of keys holding typed
// values (REG_SZ text, REG_BINARY bytes), reached through TRegistry in the manner of Delphi's class.
//
// Names: key paths use "\" separators ("SOFTWARE\Quorvel Software\Ostrel\1\Config"). Key and value
// names are compared without case and kept with the case they were created with; the empty value name
// is the key's default value. GetValueNames lists values in the order they were first written;
// GetKeyNames lists subkeys sorted without case, as the Windows registry does.
//
// Storage: one file per root, "HKEY_LOCAL_MACHINE.reg" and "HKEY_CURRENT_USER.reg", in
// $QUORVEL_CONFIG_DIR when set, else $XDG_CONFIG_HOME/quorvel, else ~/.config/quorvel (looked up at
// every call, so a test may point it elsewhere at any time). Each change (a value written or deleted, a
// key created or deleted) is one transaction: take an flock on "<file>.lock", take the file's tree,
// change it, write the whole tree to a new file beside it, fsync, rename it over the old one. A failed
// write leaves the old file as it was. Reads take no lock (the rename makes every file they see
// complete). Reads and transactions use a copy of the tree kept in memory, which is read again from the
// file only when the file's identity (device, inode, size, modification and change times) differs
// from the one it was loaded from or written with; reading and writing cost time in proportion to
// the file's size.
//
// File format (UTF-8 text, one record a line, "\n" line ends):
//     QUORVEL-REGISTRY 1
//     key ""                                   the root; every key follows its parent
//     value "name" sz "text"                   values of the key above, in their order
//     key "SOFTWARE"
//     key "SOFTWARE\Quorvel Software"
//     value "Profile 1" binary "0001FF"        upper-case hexadecimal, two digits a byte
//     end
// Quoted texts hold any character except '"', '%' and control characters, which are written as "%"
// and two hexadecimal digits of their UTF-8 bytes ("%22", "%25", "%0D%0A"). Lines beginning with "#"
// and empty lines are ignored. A file is loaded whole and checked: a file larger than MaxFileBytes
// (not read at all), a malformed line, a duplicate key or value, a key whose parent is missing, or a
// missing "end" makes it corrupt. A corrupt file is never overwritten and never lost: it is renamed
// to "<file>.corrupt-<yyyyMMdd-hhmmss>" (a warning names it, once), and the root then starts empty.
// When it cannot be renamed, the root reads as empty and every write fails.
//
// Threads: every call may be made from any thread; one TRegistry object is used by one thread at a time.

#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace plat {

enum class RootKey { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };
inline constexpr RootKey HKEY_LOCAL_MACHINE = RootKey::HKEY_LOCAL_MACHINE;
inline constexpr RootKey HKEY_CURRENT_USER = RootKey::HKEY_CURRENT_USER;

// Value types, with the Windows numbers.
enum RegValueType : quint32 { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3 };
// Delphi's names for them.
enum class TRegDataType { rdUnknown, rdString, rdBinary };

// A write that failed ("Failed to set data for 'name'"), or a read of a value of the wrong type
// ("Invalid data type for 'name'").
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class TRegistry {
public:
    // Root HKEY_CURRENT_USER, as Delphi's TRegistry.Create.
    TRegistry();
    explicit TRegistry(plat::RootKey Root);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The root that the next OpenKey uses. Changing it closes the open key (the next call sees none).
    plat::RootKey RootKey = plat::RootKey::HKEY_CURRENT_USER;

    // Makes Key the current key. A path beginning with "\" starts at the root; any other is relative
    // to the current key when one is open, else to the root. With CanCreate a missing key is created
    // (with its missing parents; a failed write gives false). False when the key does not exist and
    // CanCreate is off, or when a test double makes the open fail.
    bool OpenKey(const QString& Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString& Key);
    // Creates Key (same path rules) without opening it; true when it exists afterwards.
    bool CreateKey(const QString& Key);
    void CloseKey();
    // Path of the current key from the root, without a leading "\"; empty when none is open.
    QString CurrentPath() const;
    bool HasCurrentKey() const;

    bool KeyExists(const QString& Key);
    // Deletes Key with its subkeys and values; false when it does not exist or the write failed.
    bool DeleteKey(const QString& Key);
    bool HasSubKeys();
    QStringList GetKeyNames();
    QStringList GetValueNames();

    bool ValueExists(const QString& Name);
    RegValueType GetValueType(const QString& Name);  // REG_NONE when missing
    TRegDataType GetDataType(const QString& Name);   // rdUnknown when missing
    // Bytes of the value's data: UTF-8 bytes of the text + 1 (its terminating zero) for REG_SZ, the
    // byte count for REG_BINARY; -1 when missing.
    int GetDataSize(const QString& Name);

    // The text of a REG_SZ value; empty when the value or the key is missing. Throws
    // ERegistryException when the value is of another type.
    QString ReadString(const QString& Name);
    // Writes a REG_SZ value (replacing a value of any type, keeping its place in the order). Throws
    // ERegistryException when no key is open, the key is read-only or gone, or the write fails.
    void WriteString(const QString& Name, const QString& Value);

    // The bytes of a REG_BINARY value; empty when missing. Throws ERegistryException for another type.
    QByteArray ReadBinaryData(const QString& Name);
    // Delphi's form: copies the bytes into Buffer and returns their count; 0 when missing. Throws
    // ERegistryException when the value is of another type or larger than BufSize.
    int ReadBinaryData(const QString& Name, void* Buffer, int BufSize);
    void WriteBinaryData(const QString& Name, const QByteArray& Data);
    void WriteBinaryData(const QString& Name, const void* Buffer, int BufSize);

    // False when the value does not exist or the write failed.
    bool DeleteValue(const QString& Name);

    // A file larger than this is not read: it is set aside as a corrupt one is.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

    // The folder that holds the files, and the file of a root.
    static QString StorageFolder();
    static QString StorageFile(plat::RootKey Root);

private:
    struct TValueRef;
    bool IsOpen() const;
    QStringList Resolve(const QString& Key) const;
    bool LookupValue(const QString& Name, TValueRef& Value);
    void WriteValue(const QString& Name, RegValueType Type, const QString& Text, const QByteArray& Data);

    bool FOpen = false;
    bool FReadOnly = false;
    plat::RootKey FOpenRoot = plat::RootKey::HKEY_CURRENT_USER;
    QStringList FPath;  // components of the current key
};

// Test double: makes registry calls fail on purpose. Counts are shared by every TRegistry of the
// process; Reset() (done by the test support before every test) clears them.
class RegistryFaults {
public:
    // The next OpenKey / OpenKeyReadOnly / CreateKey fails (Count of them, in a row).
    static void FailNextOpen(int Count = 1);
    // The N-th write from now (1 = the next) fails after its new file was written and before the
    // rename, as a full disk would: the old file stays, the new one is removed. A write is any change:
    // a value written or deleted, a key created or deleted (opening an existing key writes nothing).
    static void FailWrite(int N);
    // Every write from the N-th on fails.
    static void FailWritesFrom(int N);
    static void Reset();
    // Writes committed since the last Reset.
    static int CommittedWrites();
};

}  // namespace plat
