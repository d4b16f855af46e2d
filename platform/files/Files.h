#pragma once
// Files and folders: temporary file names, the system temporary folder, free space, file dates and
// the read-only test. Paths are '/' paths; folders are returned without a trailing '/'.
// Callable from any thread.

#include <QString>
#include <QtGlobal>

namespace plat {

// Makes a new empty file Folder/Prefix + hexadecimal number + ".tmp", created exclusively (O_EXCL, with
// Mode less the process's umask: private by default), so that no other caller, thread or process can
// get the same name; returns its full path. A file that is to become a user's file beside the others
// is made with NewFileMode, so that it gets the mode any new file of the user gets.
// The number is random and eight upper-case digits long; on a name clash the next number is tried.
// Returns an empty text when Folder does not exist or the file cannot be created.
inline constexpr unsigned NewFileMode = 0666;
QString GetTempFileName(const QString& Folder, const QString& Prefix, unsigned Mode = 0600);

// Deletes the files GetTempFileName made in Folder with Prefix that nobody holds any more: a file is
// left alone while a process holds an flock on it (a live store keeps one for its whole life), while it
// belongs to another user, and while it was changed less than TempFileSettleSeconds ago (its name is made
// before its store takes the lock). Returns how many files were deleted.
inline constexpr int TempFileSettleSeconds = 10;
int RemoveOrphanedTempFiles(const QString& Folder, const QString& Prefix);

// $TMPDIR when it is set and names an existing folder, else "/tmp". No trailing '/'.
QString SystemTempFolder();

// The folder of the user's own data files of the programs (the effects' large presets):
// $XDG_DATA_HOME/quorvel when $XDG_DATA_HOME is an absolute path, else ~/.local/share/quorvel. It may
// not exist yet. No trailing '/'.
QString UserDataFolder();

// Bytes available to an unprivileged user on the file system that holds Path; when Path does not
// exist, on the file system of its nearest existing parent. -1 when nothing can be asked.
qint64 DiskFreeSpace(const QString& Path);

// An existing folder (following symbolic links).
bool DirectoryExists(const QString& Path);
// An existing file that is not a folder (following symbolic links).
bool FileExists(const QString& Path);

// A file's modification time. A file that cannot be found gives an invalid date; two invalid dates
// compare equal (as two failed date queries did in the system), a valid and an invalid one differ.
struct TFileDate {
    bool Valid = false;
    qint64 ModifiedNs = 0;  // nanoseconds since 1970-01-01 UTC

    friend bool operator==(const TFileDate& A, const TFileDate& B)
    {
        return A.Valid == B.Valid && (!A.Valid || A.ModifiedNs == B.ModifiedNs);
    }
    friend bool operator!=(const TFileDate& A, const TFileDate& B) { return !(A == B); }
};
TFileDate FileDate(const QString& Path);

// Delphi's FileAge: the modification time as a 32-bit DOS date (local time, 2-second steps), -1 when
// the file cannot be found. Coarse: prefer FileDate to notice a change.
qint32 FileAge(const QString& Path);

// The read-only attribute: true when the file has no write permission bit at all, or when this process
// may not write it. False for a file that does not exist.
bool IsReadOnly(const QString& Path);
// Sets (clears every write bit) or clears (adds the owner's write bit) the read-only attribute.
bool SetReadOnly(const QString& Path, bool ReadOnly);

}  // namespace plat
