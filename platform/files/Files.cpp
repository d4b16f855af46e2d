/*
 * Wraps POSIX file calls behind Qt strings: each query stats the encoded path and reads the stat
 * fields, so an empty or missing path counts as absent. Temporary files get random hexadecimal
 * names created with O_EXCL, and RemoveOrphanedTempFiles deletes them later, relying on each live
 * store holding an flock on its file.
 */
#include "platform/files/Files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QRandomGenerator>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat {

namespace {

QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
}

bool StatPath(const QString& Path, struct stat& Info)
{
    return !Path.isEmpty() && ::stat(Native(Path).constData(), &Info) == 0;
}

QString JoinPath(const QString& Folder, const QString& Name)
{
    // Avoids a doubled slash: "/" and "x" give "/x", "/tmp" and "x" give "/tmp/x".
    if (Folder.endsWith(QLatin1Char('/')))
        return Folder + Name;
    return Folder + QLatin1Char('/') + Name;
}

}  // namespace

QString GetTempFileName(const QString& Folder, const QString& Prefix, unsigned Mode)
{
    if (!DirectoryExists(Folder))
        return {};
    quint32 Number = QRandomGenerator::global()->generate();
    // A clash moves on to the next number; a full folder of clashes is not worth more attempts.
    for (int Attempt = 0; Attempt < 1000; ++Attempt, ++Number) {
        // Only the number is upper-cased, so 0x1a2b gives Prefix + "00001A2B.tmp", the form
        // RemoveOrphanedTempFiles matches; the quint32 wraps from 0xFFFFFFFF to 0.
        const QString Name =
            JoinPath(Folder, Prefix + QStringLiteral("%1").arg(Number, 8, 16, QLatin1Char('0')).toUpper() + QStringLiteral(".tmp"));
        // O_EXCL fails with EEXIST when the name exists, and that is what reserves it; only the
        // permission bits of Mode reach open.
        const int Fd = ::open(Native(Name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(Mode & 0777));
        if (Fd >= 0) {
            ::close(Fd);
            return Name;
        }
        // A failure other than a clash, such as no permission, would repeat for every name, so it
        // ends the search.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

int RemoveOrphanedTempFiles(const QString& Folder, const QString& Prefix)
{
    // The glob below allows anything between Prefix and ".tmp"; this anchored pattern keeps only
    // names GetTempFileName makes, with Prefix escaped so it matches literally.
    const QRegularExpression NamePattern(
        QStringLiteral("^%1[0-9A-F]{8}\\.tmp$").arg(QRegularExpression::escape(Prefix)));
    const QStringList Names =
        QDir(Folder).entryList({Prefix + QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    const time_t SettledBefore = ::time(nullptr) - TempFileSettleSeconds;
    int Removed = 0;
    for (const QString& Name : Names) {
        if (!NamePattern.match(Name).hasMatch())
            continue;
        const QByteArray Path = Native(JoinPath(Folder, Name));
        // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps a FIFO under that name from
        // blocking; the checks below then work on this descriptor.
        const int Fd = ::open(Path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0)
            continue;
        // The checks stop at the first failure: a regular file of this user, older than the settle
        // time, locked by nobody, and still named by Path (same device and inode, seen with
        // lstat).
        struct stat Held {}, Named {};
        // The lock is kept until the file is gone, so no store can take it over in between.
        if (::fstat(Fd, &Held) == 0 && S_ISREG(Held.st_mode) && Held.st_uid == ::geteuid()
            && Held.st_mtime < SettledBefore && ::flock(Fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(Path.constData(), &Named) == 0 && Named.st_dev == Held.st_dev && Named.st_ino == Held.st_ino
            && ::unlink(Path.constData()) == 0)
            ++Removed;
        ::close(Fd);
    }
    return Removed;
}

QString SystemTempFolder()
{
    QString Folder = qEnvironmentVariable("TMPDIR");
    while (Folder.size() > 1 && Folder.endsWith(QLatin1Char('/')))
        Folder.chop(1);
    if (!Folder.isEmpty() && DirectoryExists(Folder))
        return Folder;
    return QStringLiteral("/tmp");
}

QString UserDataFolder()
{
    QString Xdg = qEnvironmentVariable("XDG_DATA_HOME");
    while (Xdg.size() > 1 && Xdg.endsWith(QLatin1Char('/')))
        Xdg.chop(1);
    if (!Xdg.isEmpty() && Xdg.startsWith(QLatin1Char('/')))
        return Xdg + QStringLiteral("/quorvel");
    return QDir::homePath() + QStringLiteral("/.local/share/quorvel");
}

qint64 DiskFreeSpace(const QString& Path)
{
    QString Probe = Path.isEmpty() ? QStringLiteral(".") : Path;
    struct stat Info {};
    // Walk up to the nearest existing parent (a file about to be written, a folder not made yet).
    while (!StatPath(Probe, Info)) {
        if (Probe == QLatin1String("/") || Probe == QLatin1String("."))
            return -1;
        const qsizetype Slash = Probe.lastIndexOf(QLatin1Char('/'));
        // Each pass drops the last component: "/a/b/f.txt" tries "/a/b", "/a", then "/"; "rel/f"
        // tries "rel", then "."; a failure at "/" or "." gives -1.
        Probe = Slash < 0 ? QStringLiteral(".") : Slash == 0 ? QStringLiteral("/") : Probe.left(Slash);
    }
    struct statvfs Fs {};
    if (::statvfs(Native(Probe).constData(), &Fs) != 0)
        return -1;
    return static_cast<qint64>(Fs.f_bavail) * static_cast<qint64>(Fs.f_frsize);
}

bool DirectoryExists(const QString& Path)
{
    struct stat Info {};
    return StatPath(Path, Info) && S_ISDIR(Info.st_mode);
}

bool FileExists(const QString& Path)
{
    struct stat Info {};
    return StatPath(Path, Info) && !S_ISDIR(Info.st_mode);
}

TFileDate FileDate(const QString& Path)
{
    struct stat Info {};
    if (!StatPath(Path, Info))
        return {};
    TFileDate Date;
    Date.Valid = true;
    Date.ModifiedNs = static_cast<qint64>(Info.st_mtim.tv_sec) * 1000000000LL + Info.st_mtim.tv_nsec;
    return Date;
}

qint32 FileAge(const QString& Path)
{
    struct stat Info {};
    if (!StatPath(Path, Info) || S_ISDIR(Info.st_mode))
        return -1;
    const time_t Seconds = Info.st_mtim.tv_sec;
    struct tm Local {};
    // tm_year counts from 1900 and the DOS year field starts at 80 of that, so earlier times
    // cannot be encoded and give -1.
    if (!localtime_r(&Seconds, &Local) || Local.tm_year < 80)
        return -1;
    // Seconds are halved to fit five bits, so 14:30:41 packs hour 14, minute 30 and 20.
    const quint32 DosTime = (quint32(Local.tm_hour) << 11) | (quint32(Local.tm_min) << 5) | (quint32(Local.tm_sec) / 2);
    const quint32 DosDate = (quint32(Local.tm_year - 80) << 9) | (quint32(Local.tm_mon + 1) << 5) | quint32(Local.tm_mday);
    return static_cast<qint32>((DosDate << 16) | DosTime);
}

bool IsReadOnly(const QString& Path)
{
    struct stat Info {};
    if (!StatPath(Path, Info))
        return false;
    // No write bit for anyone means read-only at once; otherwise access decides, so a 0644 file of
    // another user is read-only to this process.
    if ((Info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(Native(Path).constData(), W_OK) != 0;
}

bool SetReadOnly(const QString& Path, bool ReadOnly)
{
    struct stat Info {};
    if (!StatPath(Path, Info))
        return false;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits;
    // 0644 becomes 0444 when set, and 0444 becomes 0644 when cleared.
    mode_t Mode = Info.st_mode & 07777;
    if (ReadOnly)
        Mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        Mode |= S_IWUSR;
    return ::chmod(Native(Path).constData(), Mode) == 0;
}

}  // namespace plat
