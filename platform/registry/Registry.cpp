/*
 * Keeps each registry root as a text file in a config folder and gives TRegistry a key and value
 * interface over it. Reads go through ReadTree, which hands out a shared, immutable tree cached
 * per file and reloaded only when the file's identity (device, inode, size, modification and
 * change times) differs. Every change goes through Transact, which first takes the process mutex
 * StoreLock and then a flock on a sibling ".lock" file. It copies the tree, applies the change,
 * writes a temporary file, syncs it and renames it over the root. A file that fails to parse is
 * renamed aside, not overwritten, and RegistryFaults sets counters that make opens and commits
 * fail on demand.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/RegistryTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

using TTree = std::shared_ptr<const TRegKeyData>;

// ---- the file format ------------------------------------------------------------------------------

const QByteArray Header = QByteArrayLiteral("QUORVEL-REGISTRY 1");

// Text as it stands between the quotes of the file.
void AppendEscaped(QByteArray& Out, const QString& Text)
{
    static const char Hex[] = "0123456789ABCDEF";
    // A byte stays raw when it is printable ASCII or 0x80 and up (any byte of a multi-byte UTF-8
    // sequence); control bytes, DEL, the quote and the percent sign become %XX, so a tab is
    // written %09 and "%" is written %25.
    const auto Plain = [](char C) {
        const auto B = static_cast<unsigned char>(C);
        return B >= 0x20 && B != 0x7F && B != '"' && B != '%';
    };
    const QByteArray Bytes = Text.toUtf8();
    // Most names need no escape and are appended whole.
    if (std::all_of(Bytes.begin(), Bytes.end(), Plain)) {
        Out += Bytes;
        return;
    }
    for (char C : Bytes) {
        const auto B = static_cast<unsigned char>(C);
        if (Plain(C)) {
            Out += C;
        } else {
            Out += '%';
            // Two upper-case hex digits, high nibble first: a newline, byte 0x0A, gives "%0A".
            Out += Hex[B >> 4];
            Out += Hex[B & 15];
        }
    }
}

void AppendQuoted(QByteArray& Out, const QString& Text)
{
    Out += '"';
    AppendEscaped(Out, Text);
    Out += '"';
}

// EscapedPath: the key's path from the root as it stands in the file. "\" is written as it is, so a
// subkey's path is its parent's, "\" and its own name.
void WriteKey(QByteArray& Out, const TRegKeyData& Key, const QByteArray& EscapedPath)
{
    // Keys are written depth first, each parent before its subkeys, which Parse relies on when it
    // rejects a key whose parent it has not yet read.
    Out += "key \"";
    Out += EscapedPath;
    Out += "\"\n";
    for (const TRegValueData& Value : Key.Values()) {
        Out += "value ";
        AppendQuoted(Out, Value.Name);
        // Only REG_BINARY takes the binary form; any other type is written as sz with its Text.
        if (Value.Type == REG_BINARY) {
            Out += " binary \"";
            // Upper-case hex pairs inside quotes: bytes 01 AB give "01AB", which Parse reads back
            // with QuotedBytes and fromHex.
            Out += Value.Data.toHex().toUpper();
            Out += "\"\n";
        } else {
            Out += " sz ";
            AppendQuoted(Out, Value.Text);
            Out += '\n';
        }
    }
    for (const auto& Sub : Key.SubKeys()) {
        QByteArray SubPath = EscapedPath;
        // The root's path is empty, so its subkeys get no leading backslash: root child "A" is
        // "A", its child "B" is "A\B".
        if (!SubPath.isEmpty())
            SubPath += '\\';
        AppendEscaped(SubPath, Sub->Name);
        WriteKey(Out, *Sub, SubPath);
    }
}

QByteArray Serialise(const TRegKeyData& Root, const QString& RootName)
{
    QByteArray Out = Header + '\n';
    Out += "# Registry root " + RootName.toUtf8() + ", written by the Quorvel programs. Edit only while none runs.\n";
    WriteKey(Out, Root, QByteArray());
    Out += "end\n";
    return Out;
}

// One hex digit in either case, or -1: 'b' gives 11, 'g' gives -1.
int HexValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

// Reads one record of a line: bare words and quoted texts separated by single blanks.
class TLineReader {
public:
    // Holds a reference to Line, so the reader must not outlive it; FPos indexes the next unread
    // byte.
    explicit TLineReader(const QByteArray& Line)
        : FLine(Line)
    {
    }

    // A word runs to the next blank; it fails when empty, as two blanks in a row give, or when it
    // holds a quote, so a quoted text is never taken for a word.
    bool Word(QByteArray& Out)
    {
        if (!Separator())
            return false;
        const qsizetype Start = FPos;
        while (FPos < FLine.size() && FLine[FPos] != ' ')
            ++FPos;
        Out = FLine.mid(Start, FPos - Start);
        return !Out.isEmpty() && !Out.contains('"');
    }

    // A quoted text with its escapes decoded to raw bytes.
    bool QuotedBytes(QByteArray& Out)
    {
        if (!Separator() || FPos >= FLine.size() || FLine[FPos] != '"')
            return false;
        ++FPos;
        Out.clear();
        while (FPos < FLine.size() && FLine[FPos] != '"') {
            const auto B = static_cast<unsigned char>(FLine[FPos]);
            // Raw control bytes and DEL are refused because the writer always escapes them.
            if (B < 0x20 || B == 0x7F)
                return false;
            if (B == '%') {
                // Both hex digits must lie inside the line before they are read; "%41" decodes to
                // byte 0x41, while a line cut after "%4" fails here.
                if (FPos + 2 >= FLine.size())
                    return false;
                const int High = HexValue(FLine[FPos + 1]);
                const int Low = HexValue(FLine[FPos + 2]);
                if (High < 0 || Low < 0)
                    return false;
                Out += static_cast<char>(High * 16 + Low);
                FPos += 3;
            } else {
                Out += static_cast<char>(B);
                ++FPos;
            }
        }
        // The line ended before the closing quote.
        if (FPos >= FLine.size())
            return false;
        ++FPos;
        return true;
    }

    bool QuotedText(QString& Out)
    {
        QByteArray Bytes;
        if (!QuotedBytes(Bytes))
            return false;
        // A stateless decoder over one complete text; hasError makes bytes that are not valid
        // UTF-8, such as an escaped %FF, fail the parse instead of turning into replacement
        // characters.
        QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        Out = Decoder.decode(Bytes);
        return !Decoder.hasError();
    }

    // True only when every byte was consumed, so a trailing blank or an extra item makes the
    // record malformed.
    bool AtEnd() const { return FPos == FLine.size(); }

private:
    // Before every item but the first: exactly one blank.
    bool Separator()
    {
        // The first item starts at column 0 and needs no blank.
        if (FPos == 0)
            return true;
        if (FPos >= FLine.size() || FLine[FPos] != ' ')
            return false;
        ++FPos;
        return true;
    }

    const QByteArray& FLine;
    qsizetype FPos = 0;
};

// Parses a whole file; on failure returns null and says why.
std::unique_ptr<TRegKeyData> Parse(const QByteArray& Content, QString& Error)
{
    auto Root = std::make_unique<TRegKeyData>();
    // A file saved by a common editor may carry a UTF-8 byte-order mark and CRLF line ends; our own
    // writer never puts a raw CR into the file (texts escape it), so both are dropped here.
    QByteArray Text = Content;
    if (Text.startsWith("\xEF\xBB\xBF"))
        Text.remove(0, 3);
    // A file ending "end\n" splits into a final empty element, the only line accepted after "end".
    QList<QByteArray> Lines = Text.split('\n');
    for (QByteArray& Line : Lines)
        if (Line.endsWith('\r'))
            Line.chop(1);
    bool SawRoot = false;
    bool SawEnd = false;
    TRegKeyData* Current = nullptr;
    for (qsizetype Index = 0; Index < Lines.size(); ++Index) {
        const QByteArray& Line = Lines[Index];
        // Reports the line number counted from 1 and yields the null pointer the caller returns.
        auto Fail = [&](const char* Why) {
            Error = QStringLiteral("line %1: %2").arg(Index + 1).arg(QLatin1String(Why));
            return nullptr;
        };
        if (Index == 0) {
            if (Line != Header)
                return Fail("not a registry file (header missing)");
            continue;
        }
        if (SawEnd) {
            // Only the line end after "end" may follow.
            if (!(Index == Lines.size() - 1 && Line.isEmpty()))
                return Fail("text after \"end\"");
            continue;
        }
        // Blank lines and "#" comments may stand anywhere between the header and "end".
        if (Line.isEmpty() || Line.startsWith('#'))
            continue;
        TLineReader Reader(Line);
        QByteArray Kind;
        if (!Reader.Word(Kind))
            return Fail("malformed line");
        if (Kind == "end") {
            if (!Reader.AtEnd())
                return Fail("malformed end");
            SawEnd = true;
        } else if (Kind == "key") {
            QString Path;
            if (!Reader.QuotedText(Path) || !Reader.AtEnd())
                return Fail("malformed key");
            // The empty path is the root key: it must come once, before any other key, and it
            // takes the values that follow.
            if (Path.isEmpty()) {
                if (SawRoot)
                    return Fail("root key given twice");
                SawRoot = true;
                Current = Root.get();
                continue;
            }
            if (!SawRoot)
                return Fail("key before the root");
            // "A\B" gives parent path [A] and name B; an empty part, as from "A\\B" or a trailing
            // backslash, is refused.
            QStringList Parts = Path.split(QLatin1Char('\\'));
            if (Parts.contains(QString()))
                return Fail("empty key name");
            const QString Name = Parts.takeLast();
            // A null parent is reported as a key read before its parent, since WriteKey always
            // writes parents first.
            TRegKeyData* Parent = ChangeRegKey(*Root, Parts);
            if (!Parent)
                return Fail("key before its parent");
            if (Parent->FindSubKey(Name))
                return Fail("key given twice");
            // Following value records belong to this key until the next key record.
            Current = &Parent->SubKeyFor(Name);
        } else if (Kind == "value") {
            if (!Current)
                return Fail("value outside a key");
            TRegValueData Value;
            QByteArray Type;
            if (!Reader.QuotedText(Value.Name) || !Reader.Word(Type))
                return Fail("malformed value");
            if (Type == "sz") {
                Value.Type = REG_SZ;
                if (!Reader.QuotedText(Value.Text))
                    return Fail("malformed text value");
            } else if (Type == "binary") {
                Value.Type = REG_BINARY;
                QByteArray Hex;
                // Only an even count of hex digits is taken, so fromHex gets whole byte pairs:
                // "01AB" gives bytes 01 AB.
                if (!Reader.QuotedBytes(Hex) || Hex.size() % 2 != 0
                    || !std::all_of(Hex.begin(), Hex.end(), [](char C) { return HexValue(C) >= 0; }))
                    return Fail("malformed binary value");
                Value.Data = QByteArray::fromHex(Hex);
            } else {
                return Fail("unknown value type");
            }
            if (!Reader.AtEnd())
                return Fail("malformed value");
            // A value name may occur once per key.
            if (Current->FindValue(Value.Name))
                return Fail("value given twice");
            Current->ValueFor(Value.Name) = std::move(Value);
        } else {
            return Fail("unknown record");
        }
    }
    // A file with only the header, or one cut before "end", is rejected.
    if (!SawRoot || !SawEnd) {
        Error = QStringLiteral("file ends early (no \"end\")");
        return nullptr;
    }
    return Root;
}

// ---- the files ------------------------------------------------------------------------------------

QString RootName(RootKey Root)
{
    // Any root other than HKEY_LOCAL_MACHINE is named HKEY_CURRENT_USER, in the file name and in
    // the header comment alike.
    return Root == RootKey::HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

// Text of the current errno, so it must be called before anything else can change errno.
QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Tells whether a file changed without reading it: a rename over it changes the inode, an edit in
// place changes size or times; Exists is false, all else zero, when stat fails.
struct TIdentity {
    bool Exists = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    qint64 MTimeNs = 0;
    qint64 CTimeNs = 0;

    static TIdentity Of(const struct stat& Info)
    {
        TIdentity Id;
        Id.Exists = true;
        Id.Dev = Info.st_dev;
        Id.Ino = Info.st_ino;
        Id.Size = Info.st_size;
        // Nanoseconds, so two writes within one second still give different identities.
        Id.MTimeNs = qint64(Info.st_mtim.tv_sec) * 1000000000LL + Info.st_mtim.tv_nsec;
        Id.CTimeNs = qint64(Info.st_ctim.tv_sec) * 1000000000LL + Info.st_ctim.tv_nsec;
        return Id;
    }
    bool operator==(const TIdentity&) const = default;
};

// A missing file gives the default identity, equal to the one cached when LoadFile found no file,
// so a missing root is not reloaded on every read.
TIdentity IdentityOf(const QByteArray& Path)
{
    struct stat Info {};
    if (::stat(Path.constData(), &Info) != 0)
        return {};
    return TIdentity::Of(Info);
}

struct TLoaded {
    TIdentity Identity;
    std::unique_ptr<TRegKeyData> Tree;  // null when corrupt or unreadable
    QString Error;
};

// Missing file: empty tree, no error. Cannot open: null tree and error. Too large, unreadable
// after fstat, or failing to parse: null tree and error with the identity set, which callers take
// as a corrupt file.
TLoaded LoadFile(const QByteArray& Path)
{
    TLoaded Result;
    const int Fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        if (errno == ENOENT) {
            Result.Tree = std::make_unique<TRegKeyData>();
            return Result;
        }
        Result.Error = SystemError();
        return Result;
    }
    struct stat Info {};
    QByteArray Content;
    bool Ok = ::fstat(Fd, &Info) == 0;
    // Checked before allocating: an oversized file is never read and, having an identity, is
    // treated as corrupt and moved aside.
    if (Ok && Info.st_size > TRegistry::MaxFileBytes) {
        Result.Identity = TIdentity::Of(Info);
        Result.Error = QStringLiteral("%1 bytes, more than a registry file may hold").arg(qint64(Info.st_size));
        ::close(Fd);
        return Result;
    }
    if (Ok) {
        // Taken from the open descriptor, so it describes the file whose bytes are read even if
        // the path is replaced meanwhile.
        Result.Identity = TIdentity::Of(Info);
        Content.resize(static_cast<qsizetype>(Info.st_size));
        qsizetype Done = 0;
        while (Ok && Done < Content.size()) {
            const ssize_t N = ::read(Fd, Content.data() + Done, static_cast<size_t>(Content.size() - Done));
            if (N < 0 && errno == EINTR)
                continue;
            // End of file before st_size bytes, as when the file shrank, ends the read as a
            // failure.
            if (N <= 0)
                Ok = false;
            else
                Done += N;
        }
    }
    if (!Ok)
        Result.Error = SystemError();
    ::close(Fd);
    // Parse fills Error when it returns null.
    if (Ok)
        Result.Tree = Parse(Content, Result.Error);
    return Result;
}

// Registry faults and counts; guarded by StoreLock.
struct TFaults {
    // Opens still to fail; each OpenKey or CreateKey call consumes one.
    int FailOpens = 0;
    // Commit attempts numbered from 1; FailWriteAt and FailWritesFrom are compared with this
    // number.
    int WritesSeen = 0;
    int FailWriteAt = 0;    // 0: none
    int FailWritesFrom = 0;  // 0: none
    int Committed = 0;
};

// A tree and the identity of the file it came from or was written to; the entry is used only while
// stat still gives that identity.
struct TCached {
    TIdentity Identity;
    TTree Tree;
};

// Guards Cache and Faults and runs this process's transactions one at a time; it is always taken
// before a file lock.
std::mutex StoreLock;
// Trees are shared as const, so a reader's snapshot stays intact when a commit replaces the entry.
std::map<QString, TCached>& Cache()
{
    static std::map<QString, TCached> Instance;
    return Instance;
}
TFaults Faults;

// Holds the flock of a root's lock file.
class TFileLock {
public:
    // The lock is on a separate file because the registry file is replaced by rename, and a lock
    // on the old inode would not exclude a process that opened the new one.
    explicit TFileLock(const QByteArray& LockPath)
    {
        FFd = ::open(LockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd < 0)
            throw ERegistryException(QStringLiteral("cannot open the lock file: ") + SystemError());
        // Waits until the lock is free; a wait interrupted by a signal is retried.
        while (::flock(FFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const QString Why = SystemError();
                ::close(FFd);
                throw ERegistryException(QStringLiteral("cannot lock the registry: ") + Why);
            }
        }
    }
    ~TFileLock()
    {
        ::flock(FFd, LOCK_UN);
        ::close(FFd);
    }
    // Not copyable, so the descriptor is unlocked and closed exactly once.
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int FFd = -1;
};

// Under the file lock: moves a corrupt file aside so that it is never overwritten. Throws when it
// cannot be moved.
void SetAsideLocked(const QString& File, const QString& Why)
{
    // When the timestamped name is taken, "-2", "-3" and so on are appended until a free name is
    // found.
    QString Aside = File + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int N = 2; QFile::exists(Aside); ++N)
        Aside = File + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral("-%1").arg(N);
    // After the rename the root file is missing, so the next load starts from an empty tree while
    // the corrupt bytes stay under the new name.
    if (::rename(QFile::encodeName(File).constData(), QFile::encodeName(Aside).constData()) != 0) {
        throw ERegistryException(QStringLiteral("the registry file %1 is corrupt (%2) and cannot be moved aside: %3")
                                     .arg(File, Why, SystemError()));
    }
    qWarning("Registry file %s was corrupt (%s); it was renamed to %s and the root starts empty.",
             qPrintable(File), qPrintable(Why), qPrintable(Aside));
}

// Under StoreLock: the current tree of File, loaded when its identity changed. A corrupt file is moved
// aside under the file lock; when that fails the root reads as empty.
TTree Snapshot(const QString& File)
{
    const QByteArray Native = QFile::encodeName(File);
    const TIdentity Identity = IdentityOf(Native);
    auto Found = Cache().find(File);
    // One stat and no read when the file is the one cached.
    if (Found != Cache().end() && Found->second.Identity == Identity)
        return Found->second.Tree;
    TLoaded Loaded = LoadFile(Native);
    // Under the file lock the file is read again, as another process may have rewritten it
    // meanwhile, and only a file still corrupt is moved aside.
    if (!Loaded.Tree && Loaded.Identity.Exists) {
        try {
            TFileLock Lock(Native + ".lock");
            Loaded = LoadFile(Native);
            if (!Loaded.Tree && Loaded.Identity.Exists) {
                SetAsideLocked(File, Loaded.Error);
                Loaded = LoadFile(Native);
            }
        } catch (const ERegistryException& E) {
            // A lock or rename failure is only logged; the root then reads as empty below.
            qWarning("%s", qPrintable(E.Message()));
        }
    }
    if (!Loaded.Tree) {
        // Unreadable: empty for reading, not cached, so that the next call tries again.
        return std::make_shared<const TRegKeyData>();
    }
    TTree Tree(std::move(Loaded.Tree));
    // Cached with the identity read alongside it, so the next call compares against the file this
    // tree came from.
    Cache()[File] = {Loaded.Identity, Tree};
    return Tree;
}

TTree ReadTree(RootKey Root)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    return Snapshot(TRegistry::StorageFile(Root));
}

// Loops because write may take only part of the bytes; a zero count counts as failure so the loop
// cannot spin.
void WriteAll(int Fd, const QByteArray& Bytes)
{
    qsizetype Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t N = ::write(Fd, Bytes.constData() + Done, static_cast<size_t>(Bytes.size() - Done));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            throw ERegistryException(QStringLiteral("cannot write the registry file: ") + SystemError());
        Done += N;
    }
}

enum class TChange { None, Changed };

// One transaction on a root: lock, take the file's tree (read again when it changed), Change a copy,
// write a new file, fsync, rename. Returns whether
// anything was changed. Throws ERegistryException when the change cannot be committed.
bool Transact(RootKey Root, const std::function<TChange(TRegKeyData&)>& Change)
{
    // StoreLock first, then the file lock, the same order Snapshot uses.
    std::lock_guard<std::mutex> Guard(StoreLock);
    const QString Folder = TRegistry::StorageFolder();
    const QString File = TRegistry::StorageFile(Root);
    const QByteArray Native = QFile::encodeName(File);
    // The folder must exist before the lock file can be created in it.
    if (!QDir().mkpath(Folder))
        throw ERegistryException(QStringLiteral("cannot create the folder ") + Folder);
    TFileLock Lock(Native + ".lock");

    // The file is read again only when it is not the one in memory (another program replaced it).
    std::unique_ptr<TRegKeyData> Tree;
    const auto Cached = Cache().find(File);
    if (Cached != Cache().end() && Cached->second.Identity == IdentityOf(Native)) {
        // A copy, so the snapshot readers share is never changed and a failed commit leaves the
        // cache as it was.
        Tree = std::make_unique<TRegKeyData>(*Cached->second.Tree);
    } else {
        TLoaded Loaded = LoadFile(Native);
        // Already under the file lock, so a corrupt file is moved aside at once and the reload
        // starts from an empty tree.
        if (!Loaded.Tree && Loaded.Identity.Exists) {
            SetAsideLocked(File, Loaded.Error);
            Loaded = LoadFile(Native);
        }
        // Unreadable for another reason: nothing is changed.
        if (!Loaded.Tree)
            throw ERegistryException(QStringLiteral("cannot read the registry file %1: %2").arg(File, Loaded.Error));
        Tree = std::move(Loaded.Tree);
    }
    // A change that alters nothing writes nothing and is not counted as an attempt; a Change that
    // throws also leaves the file untouched.
    if (Change(*Tree) == TChange::None)
        return false;

    const QByteArray Content = Serialise(*Tree, RootName(Root));
    // With WritesSeen at 5, FailWrite(2) sets FailWriteAt to 7, so the second attempt from then
    // fails.
    const int Attempt = ++Faults.WritesSeen;
    const bool Injected = Attempt == Faults.FailWriteAt || (Faults.FailWritesFrom > 0 && Attempt >= Faults.FailWritesFrom);

    static int TempCounter = 0;
    // Process id and counter keep each call's temporary name apart; O_EXCL fails rather than reuse
    // an existing file.
    const QByteArray Temp = Native + ".tmp-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(++TempCounter);
    const int Fd = ::open(Temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Fd < 0)
        throw ERegistryException(QStringLiteral("cannot create a file beside the registry file: ") + SystemError());
    try {
        WriteAll(Fd, Content);
        // The file renamed into place already holds all its bytes on disk.
        if (::fsync(Fd) != 0)
            throw ERegistryException(QStringLiteral("cannot flush the registry file: ") + SystemError());
        if (::close(Fd) != 0) {
            ::unlink(Temp.constData());
            throw ERegistryException(QStringLiteral("cannot close the registry file: ") + SystemError());
        }
    } catch (...) {
        ::close(Fd);
        ::unlink(Temp.constData());
        throw;
    }
    // A forced failure comes after the temporary file is complete, so the root file stays as it
    // was.
    if (Injected) {
        ::unlink(Temp.constData());
        throw ERegistryException(QStringLiteral("write failed (test double)"));
    }
    // rename swaps the file in one step, so readers see the old file or the new one, never part of
    // either.
    if (::rename(Temp.constData(), Native.constData()) != 0) {
        const QString Why = SystemError();
        ::unlink(Temp.constData());
        throw ERegistryException(QStringLiteral("cannot replace the registry file: ") + Why);
    }
    ++Faults.Committed;
    // Caching the new file's identity with the tree just written spares the next read of this root
    // a parse.
    Cache()[File] = {IdentityOf(Native), TTree(std::move(Tree))};
    return true;
}

// Each call within the count FailNextOpen set makes one OpenKey or CreateKey return false.
bool ConsumeOpenFault()
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    if (Faults.FailOpens <= 0)
        return false;
    --Faults.FailOpens;
    return true;
}

// Creates the keys of Path that are missing.
TChange CreatePath(TRegKeyData& Root, const QStringList& Path)
{
    TChange Result = TChange::None;
    TRegKeyData* Current = &Root;
    for (const QString& Part : Path) {
        // Changed once any key of the path is missing: with A present, [A, B] creates B and
        // reports Changed; with both present nothing is written.
        if (!Current->FindSubKey(Part))
            Result = TChange::Changed;
        Current = &Current->SubKeyFor(Part);
    }
    return Result;
}

QString SetDataFailed(const QString& Name, const QString& Why)
{
    return QStringLiteral("Failed to set data for '%1': %2").arg(Name, Why);
}

QString InvalidType(const QString& Name)
{
    return QStringLiteral("Invalid data type for '%1'").arg(Name);
}

}  // namespace

// ---- TRegistry ------------------------------------------------------------------------------------

struct TRegistry::TValueRef {
    RegValueType Type = REG_NONE;
    QString Text;
    QByteArray Data;
};

TRegistry::TRegistry() = default;

TRegistry::TRegistry(plat::RootKey Root)
    : RootKey(Root)
{
}

TRegistry::~TRegistry() = default;

QString TRegistry::StorageFolder()
{
    // QUORVEL_CONFIG_DIR as given, else an absolute XDG_CONFIG_HOME plus "/quorvel", else
    // ~/.config/quorvel; a relative XDG_CONFIG_HOME is ignored.
    const QString Own = qEnvironmentVariable("QUORVEL_CONFIG_DIR");
    if (!Own.isEmpty())
        return Own;
    const QString Xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!Xdg.isEmpty() && QDir::isAbsolutePath(Xdg))
        return Xdg + QStringLiteral("/quorvel");
    return QDir::homePath() + QStringLiteral("/.config/quorvel");
}

QString TRegistry::StorageFile(plat::RootKey Root)
{
    return StorageFolder() + QLatin1Char('/') + RootName(Root) + QStringLiteral(".reg");
}

bool TRegistry::IsOpen() const
{
    // Open only for the root it was opened under; once RootKey differs the key counts as closed.
    return FOpen && FOpenRoot == RootKey;
}

bool TRegistry::HasCurrentKey() const
{
    return IsOpen();
}

QString TRegistry::CurrentPath() const
{
    return IsOpen() ? FPath.join(QLatin1Char('\\')) : QString();
}

QStringList TRegistry::Resolve(const QString& Key) const
{
    // Empty parts are dropped, so doubled or trailing backslashes are ignored. Without a leading
    // backslash the key is relative to the open one: open at [Software], "X" gives [Software, X],
    // "\X" gives [X].
    const QStringList Parts = Key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!Key.startsWith(QLatin1Char('\\')) && IsOpen())
        return FPath + Parts;
    return Parts;
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate)
{
    if (ConsumeOpenFault())
        return false;
    const QStringList Path = Resolve(Key);
    // An existing key is opened from a snapshot with no transaction.
    const TTree Tree = ReadTree(RootKey);
    if (!FindRegKey(*Tree, Path)) {
        if (!CanCreate)
            return false;
        try {
            Transact(RootKey, [&](TRegKeyData& Root) { return CreatePath(Root, Path); });
        } catch (const ERegistryException& E) {
            qWarning("Registry key %s cannot be created: %s", qPrintable(Path.join(QLatin1Char('\\'))), qPrintable(E.Message()));
            return false;
        }
    }
    // Replaces any earlier open key; FReadOnly is cleared here and OpenKeyReadOnly sets it again
    // afterwards.
    FOpen = true;
    FReadOnly = false;
    FOpenRoot = RootKey;
    FPath = Path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& Key)
{
    if (!OpenKey(Key, false))
        return false;
    FReadOnly = true;
    return true;
}

bool TRegistry::CreateKey(const QString& Key)
{
    if (ConsumeOpenFault())
        return false;
    const QStringList Path = Resolve(Key);
    try {
        // Creates missing keys without opening them; true also when every key already existed.
        Transact(RootKey, [&](TRegKeyData& Root) { return CreatePath(Root, Path); });
    } catch (const ERegistryException&) {
        return false;
    }
    return true;
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FReadOnly = false;
    FPath.clear();
}

bool TRegistry::KeyExists(const QString& Key)
{
    const TTree Tree = ReadTree(RootKey);
    return FindRegKey(*Tree, Resolve(Key)) != nullptr;
}

bool TRegistry::DeleteKey(const QString& Key)
{
    const QStringList Path = Resolve(Key);
    // An empty path names the root, which cannot be deleted.
    if (Path.isEmpty())
        return false;
    try {
        return Transact(RootKey, [&](TRegKeyData& Root) {
            TRegKeyData* Parent = ChangeRegKey(Root, Path.mid(0, Path.size() - 1));
            // False, and nothing written, when the parent or the key is missing.
            return Parent && Parent->DeleteSubKey(Path.last()) ? TChange::Changed : TChange::None;
        });
    } catch (const ERegistryException& E) {
        qWarning("Registry key %s cannot be deleted: %s", qPrintable(Path.join(QLatin1Char('\\'))), qPrintable(E.Message()));
        return false;
    }
}

bool TRegistry::HasSubKeys()
{
    if (!IsOpen())
        return false;
    const TTree Tree = ReadTree(RootKey);
    const TRegKeyData* Key = FindRegKey(*Tree, FPath);
    return Key && !Key->SubKeys().empty();
}

QStringList TRegistry::GetKeyNames()
{
    QStringList Names;
    if (!IsOpen())
        return Names;
    const TTree Tree = ReadTree(RootKey);
    if (const TRegKeyData* Key = FindRegKey(*Tree, FPath)) {
        for (const auto& Sub : Key->SubKeys())
            Names << Sub->Name;
    }
    // Case-insensitive; stable, so names differing only in case keep the tree's order.
    std::stable_sort(Names.begin(), Names.end(), [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    return Names;
}

QStringList TRegistry::GetValueNames()
{
    QStringList Names;
    if (!IsOpen())
        return Names;
    const TTree Tree = ReadTree(RootKey);
    if (const TRegKeyData* Key = FindRegKey(*Tree, FPath)) {
        // Unsorted, in the tree's order.
        for (const TRegValueData& Value : Key->Values())
            Names << Value.Name;
    }
    return Names;
}

bool TRegistry::LookupValue(const QString& Name, TValueRef& Value)
{
    if (!IsOpen())
        return false;
    const TTree Tree = ReadTree(RootKey);
    const TRegKeyData* Key = FindRegKey(*Tree, FPath);
    if (!Key)
        return false;
    const TRegValueData* Found = Key->FindValue(Name);
    if (!Found)
        return false;
    // Copied out, so nothing refers to the snapshot once it is released.
    Value.Type = Found->Type;
    Value.Text = Found->Text;
    Value.Data = Found->Data;
    return true;
}

bool TRegistry::ValueExists(const QString& Name)
{
    TValueRef Value;
    return LookupValue(Name, Value);
}

RegValueType TRegistry::GetValueType(const QString& Name)
{
    TValueRef Value;
    return LookupValue(Name, Value) ? Value.Type : REG_NONE;
}

TRegDataType TRegistry::GetDataType(const QString& Name)
{
    // A missing value gives REG_NONE and so rdUnknown.
    switch (GetValueType(Name)) {
    case REG_SZ:
        return TRegDataType::rdString;
    case REG_BINARY:
        return TRegDataType::rdBinary;
    case REG_NONE:
        break;
    }
    return TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const QString& Name)
{
    TValueRef Value;
    if (!LookupValue(Name, Value))
        return -1;
    // UTF-8 bytes plus one for a terminator: "abc" gives 4, "é" (two bytes) gives 3; a missing
    // value gives -1.
    if (Value.Type == REG_SZ)
        return static_cast<int>(Value.Text.toUtf8().size()) + 1;
    return static_cast<int>(Value.Data.size());
}

QString TRegistry::ReadString(const QString& Name)
{
    TValueRef Value;
    if (!LookupValue(Name, Value))
        return {};
    // A missing value reads as an empty string; only an existing value of another type throws.
    if (Value.Type != REG_SZ)
        throw ERegistryException(InvalidType(Name));
    return Value.Text;
}

QByteArray TRegistry::ReadBinaryData(const QString& Name)
{
    TValueRef Value;
    if (!LookupValue(Name, Value))
        return {};
    if (Value.Type != REG_BINARY)
        throw ERegistryException(InvalidType(Name));
    return Value.Data;
}

int TRegistry::ReadBinaryData(const QString& Name, void* Buffer, int BufSize)
{
    TValueRef Value;
    if (!LookupValue(Name, Value))
        return 0;
    // Data longer than BufSize throws without copying; otherwise the byte count is returned, 0
    // also for a missing value.
    if (Value.Type != REG_BINARY || Value.Data.size() > BufSize)
        throw ERegistryException(InvalidType(Name));
    if (!Value.Data.isEmpty())
        std::memcpy(Buffer, Value.Data.constData(), static_cast<size_t>(Value.Data.size()));
    return static_cast<int>(Value.Data.size());
}

void TRegistry::WriteValue(const QString& Name, RegValueType Type, const QString& Text, const QByteArray& Data)
{
    if (!IsOpen())
        throw ERegistryException(SetDataFailed(Name, QStringLiteral("no key is open")));
    if (FReadOnly)
        throw ERegistryException(SetDataFailed(Name, QStringLiteral("the key is open for reading only")));
    try {
        // Always Changed, so every write commits a new file even when the value is the same.
        Transact(RootKey, [&](TRegKeyData& Root) {
            TRegKeyData* Key = ChangeRegKey(Root, FPath);
            // The open key may have been deleted since it was opened; throwing inside Change
            // aborts before anything is written.
            if (!Key)
                throw ERegistryException(QStringLiteral("the key has been deleted"));
            TRegValueData& Value = Key->ValueFor(Name);
            Value.Type = Type;
            Value.Text = Text;
            Value.Data = Data;
            return TChange::Changed;
        });
    } catch (const ERegistryException& E) {
        // Every failure, from the lambda or the commit, comes out as a set-data failure naming the
        // value.
        throw ERegistryException(SetDataFailed(Name, E.Message()));
    }
}

void TRegistry::WriteString(const QString& Name, const QString& Value)
{
    WriteValue(Name, REG_SZ, Value, QByteArray());
}

void TRegistry::WriteBinaryData(const QString& Name, const QByteArray& Data)
{
    WriteValue(Name, REG_BINARY, QString(), Data);
}

void TRegistry::WriteBinaryData(const QString& Name, const void* Buffer, int BufSize)
{
    WriteBinaryData(Name, QByteArray(static_cast<const char*>(Buffer), BufSize));
}

bool TRegistry::DeleteValue(const QString& Name)
{
    // Not open or read-only gives false without touching the file; an absent value also gives
    // false.
    if (!IsOpen() || FReadOnly)
        return false;
    try {
        return Transact(RootKey, [&](TRegKeyData& Root) {
            TRegKeyData* Key = ChangeRegKey(Root, FPath);
            return Key && Key->DeleteValue(Name) ? TChange::Changed : TChange::None;
        });
    } catch (const ERegistryException& E) {
        qWarning("Registry value %s cannot be deleted: %s", qPrintable(Name), qPrintable(E.Message()));
        return false;
    }
}

// ---- RegistryFaults -------------------------------------------------------------------------------

void RegistryFaults::FailNextOpen(int Count)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    // Replaces any count still pending rather than adding to it.
    Faults.FailOpens = Count;
}

void RegistryFaults::FailWrite(int N)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    // Relative to the attempts seen so far: N = 1 fails only the next commit attempt.
    Faults.FailWriteAt = Faults.WritesSeen + N;
}

void RegistryFaults::FailWritesFrom(int N)
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    // Every attempt from the N-th on fails, until Reset.
    Faults.FailWritesFrom = Faults.WritesSeen + N;
}

void RegistryFaults::Reset()
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    // Clears the counts too, so attempt numbers and CommittedWrites start again from zero.
    Faults = TFaults();
}

int RegistryFaults::CommittedWrites()
{
    std::lock_guard<std::mutex> Guard(StoreLock);
    return Faults.Committed;
}

}  // namespace plat
