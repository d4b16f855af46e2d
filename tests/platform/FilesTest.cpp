// Temporary file names, the temporary folder, free space, file dates, the read-only test.

#include "platform/files/Files.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sets both the access time (first entry) and the modification time (second entry) to the same
// second and nanosecond; flag 0 follows symbolic links.
bool SetModified(const QString& Path, time_t Seconds, long Nanoseconds)
{
    const timespec Times[2] = {{Seconds, Nanoseconds}, {Seconds, Nanoseconds}};
    return utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), Times, 0) == 0;
}

TEST(Files, TempFileNameCreatesAnEmptyFileWithPrefixHexNumberAndTmp)
{
    const QString Folder = TestDir();
    const QString Name = plat::GetTempFileName(Folder, QStringLiteral("CVT"));
    ASSERT_FALSE(Name.isEmpty());
    EXPECT_EQ(QFileInfo(Name).absolutePath(), Folder);
    // The name is the prefix, then eight upper-case hex digits, then .tmp.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^CVT[0-9A-F]{8}\\.tmp$")).match(QFileInfo(Name).fileName()).hasMatch())
        << Name.toStdString();
    // The file is created empty, so the name is taken on disk and no other call can return it.
    EXPECT_TRUE(QFileInfo(Name).isFile());
    EXPECT_EQ(QFileInfo(Name).size(), 0);

    // A trailing '/' on the folder makes no difference.
    const QString Other = plat::GetTempFileName(Folder + QLatin1Char('/'), QStringLiteral("CVRND"));
    EXPECT_EQ(QFileInfo(Other).absolutePath(), Folder);
    EXPECT_TRUE(QFileInfo(Other).fileName().startsWith(QStringLiteral("CVRND")));
}

TEST(Files, TempFileNamesAreExclusiveAcrossThreads)
{
    const QString Folder = TestDir() + QStringLiteral("/many");
    ASSERT_TRUE(QDir().mkpath(Folder));
    std::mutex Lock;
    QStringList Names;
    std::vector<std::thread> Workers;
    // Eight threads each take 100 names in the same folder at once.
    for (int T = 0; T < 8; ++T) {
        Workers.emplace_back([&] {
            QStringList Mine;
            for (int I = 0; I < 100; ++I)
                Mine << plat::GetTempFileName(Folder, QStringLiteral("CVDX"));
            std::lock_guard<std::mutex> Guard(Lock);
            Names << Mine;
        });
    }
    for (std::thread& Worker : Workers)
        Worker.join();
    EXPECT_FALSE(Names.contains(QString()));
    // 8 * 100 = 800 distinct names, and 800 files on disk, show that each call made its own file
    // and no name was handed out twice.
    EXPECT_EQ(QSet<QString>(Names.begin(), Names.end()).size(), 800);
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files).size(), 800);
}

TEST(Files, TempFileNameFailsInAMissingFolder)
{
    EXPECT_TRUE(plat::GetTempFileName(TestDir() + QStringLiteral("/missing"), QStringLiteral("CVT")).isEmpty());
    // An empty folder name fails as well.
    EXPECT_TRUE(plat::GetTempFileName(QString(), QStringLiteral("CVT")).isEmpty());
}

TEST(Files, SystemTempFolderHonoursTmpdir)
{
    // The test support points TMPDIR into the test's folder.
    EXPECT_EQ(plat::SystemTempFolder(), TestDir() + QStringLiteral("/tmp"));
    const QByteArray Saved = qgetenv("TMPDIR");
    // Trailing slashes are dropped from the folder.
    qputenv("TMPDIR", QFile::encodeName(TestDir() + QStringLiteral("/tmp///")));
    EXPECT_EQ(plat::SystemTempFolder(), TestDir() + QStringLiteral("/tmp"));
    // A TMPDIR that names a folder that does not exist falls back to /tmp, as an unset one does.
    qputenv("TMPDIR", QFile::encodeName(TestDir() + QStringLiteral("/not-there")));
    EXPECT_EQ(plat::SystemTempFolder(), QStringLiteral("/tmp"));
    qunsetenv("TMPDIR");
    EXPECT_EQ(plat::SystemTempFolder(), QStringLiteral("/tmp"));
    qputenv("TMPDIR", Saved);
}

TEST(Files, DiskFreeSpaceOfAFolderAndOfAPathNotMadeYet)
{
    const qint64 Free = plat::DiskFreeSpace(TestDir());
    EXPECT_GT(Free, 0);
    // The path does not need to exist yet; free space is still reported for it.
    EXPECT_GT(plat::DiskFreeSpace(TestDir() + QStringLiteral("/not/made/yet.wav")), 0);
    EXPECT_GT(plat::DiskFreeSpace(QStringLiteral("/")), 0);
}

TEST(Files, ExistenceOfFilesAndFolders)
{
    const QString File = TestDir() + QStringLiteral("/a.wav");
    ASSERT_TRUE(WriteFileBytes(File, "RIFF"));
    EXPECT_TRUE(plat::FileExists(File));
    EXPECT_FALSE(plat::DirectoryExists(File));
    EXPECT_TRUE(plat::DirectoryExists(TestDir()));
    EXPECT_FALSE(plat::FileExists(TestDir()));
    EXPECT_FALSE(plat::FileExists(TestDir() + QStringLiteral("/b.wav")));
    EXPECT_FALSE(plat::DirectoryExists(TestDir() + QStringLiteral("/b")));
    EXPECT_FALSE(plat::FileExists(QString()));
}

TEST(Files, FileDatesNoticeAChangeAndCompareInvalidDatesEqual)
{
    const QString File = TestDir() + QStringLiteral("/doc.wav");
    const QString Missing = TestDir() + QStringLiteral("/missing.wav");
    EXPECT_FALSE(plat::FileDate(Missing).Valid);
    // Two invalid dates compare equal, and FileAge reports -1 for a missing file.
    EXPECT_EQ(plat::FileDate(Missing), plat::FileDate(Missing));
    EXPECT_EQ(plat::FileAge(Missing), -1);

    ASSERT_TRUE(WriteFileBytes(File, "x"));
    ASSERT_TRUE(SetModified(File, 1000000000, 100));
    const plat::TFileDate Before = plat::FileDate(File);
    EXPECT_TRUE(Before.Valid);
    // 1000000000 s and 100 ns give 1000000000 * 10^9 + 100 nanoseconds.
    EXPECT_EQ(Before.ModifiedNs, 1000000000LL * 1000000000LL + 100);
    EXPECT_NE(Before, plat::FileDate(Missing));
    // A change one microsecond later is a different date.
    ASSERT_TRUE(SetModified(File, 1000000000, 1100));
    // 1100 - 100 = 1000 ns apart, which must already compare unequal.
    EXPECT_NE(plat::FileDate(File), Before);
    EXPECT_EQ(plat::FileDate(File), plat::FileDate(File));
}

TEST(Files, FileAgeIsALocalDosDate)
{
    const QString File = TestDir() + QStringLiteral("/dated.wav");
    ASSERT_TRUE(WriteFileBytes(File, "x"));
    struct tm Local {};
    Local.tm_year = 2001 - 1900;
    Local.tm_mon = 1;
    Local.tm_mday = 3;
    Local.tm_hour = 4;
    Local.tm_min = 5;
    Local.tm_sec = 7;
    // -1 lets mktime decide whether daylight saving applies to this local time.
    Local.tm_isdst = -1;
    ASSERT_TRUE(SetModified(File, mktime(&Local), 0));
    // DOS years count from 1980, so 2001 - 1980 = 21 goes in bits 9 and up; month 2 (tm_mon is
    // zero-based) goes in bits 5 to 8; day 3 goes in bits 0 to 4.
    const quint32 Date = (21u << 9) | (2u << 5) | 3u;
    // The hour goes in bits 11 and up and the minute in bits 5 to 10; the 7 seconds are halved and
    // truncated to 3.
    const quint32 Time = (4u << 11) | (5u << 5) | 3u;  // seconds in 2-second steps
    // The date fills the high 16 bits and the time the low 16.
    EXPECT_EQ(static_cast<quint32>(plat::FileAge(File)), (Date << 16) | Time);
}

TEST(Files, ReadOnlyAttribute)
{
    const QString File = TestDir() + QStringLiteral("/ro.wav");
    ASSERT_TRUE(WriteFileBytes(File, "x"));
    EXPECT_FALSE(plat::IsReadOnly(File));
    ASSERT_TRUE(plat::SetReadOnly(File, true));
    EXPECT_TRUE(plat::IsReadOnly(File));
    // Setting read-only clears the write bits for owner, group and others.
    EXPECT_EQ(QFileInfo(File).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    ASSERT_TRUE(plat::SetReadOnly(File, false));
    EXPECT_FALSE(plat::IsReadOnly(File));
    // A missing file is not read-only and cannot be made read-only.
    EXPECT_FALSE(plat::IsReadOnly(TestDir() + QStringLiteral("/missing.wav")));
    EXPECT_FALSE(plat::SetReadOnly(TestDir() + QStringLiteral("/missing.wav"), true));
}

}  // namespace
