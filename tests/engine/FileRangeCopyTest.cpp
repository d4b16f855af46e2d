#include "engine/FileRangeCopy.h"
#include "tests/engine/ByteStaircase.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

class FileRangeCopyTest : public ::testing::Test {
protected:
    QString Path(const char* Name) const { return QDir(TestDir()).filePath(QString::fromLatin1(Name)); }
    static QByteArray Contents(const QString& Name)
    {
        QFile File(Name);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }
};

// A range copied between two files lands whole at its place in the target, whatever the offsets and
// however many pieces it takes; a range running past the end of the source copies what is there.
TEST_F(FileRangeCopyTest, CopiesTheRangeToItsPlaceInPieces)
{
    struct TCase {
        const char* Name;
        qint64 InOffset;
        qint64 OutOffset;
        qint64 Count;
        qint64 Expected;
    };
    const qint32 SourceSize = 1300001;
    const TCase Cases[] = {
        {"one small piece", 0, 0, 1000, 1000},
        {"unaligned over several pieces", 17, 44, 1200000, 1200000},
        {"past the end of the source", 1000000, 3, 400000, SourceSize - 1000000},
        {"the whole source behind a header", 0, 44, SourceSize, SourceSize},
    };
    const QByteArray Source = ByteStaircase(SourceSize);
    QFile In(Path("in.raw"));
    ASSERT_TRUE(In.open(QIODevice::WriteOnly) && In.write(Source) == SourceSize);
    In.close();
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QFile Out(Path("out.raw"));
        ASSERT_TRUE(Out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_TRUE(Out.write(QByteArray(int(Case.OutOffset), 'h')) == Case.OutOffset);
        Out.flush();
        EXPECT_EQ(CopyFileRange(In.handle(), Case.InOffset, Out.handle(), Case.OutOffset, Case.Count), Case.Expected);
        EXPECT_EQ(::lseek(In.handle(), 0, SEEK_CUR), 0);
        Out.close();
        EXPECT_TRUE(Contents(Out.fileName())
                    == QByteArray(int(Case.OutOffset), 'h') + Source.mid(int(Case.InOffset), int(Case.Expected)));
    }
}

// Nothing is copied that would take the target past what its stream holds, nor from a file not open.
TEST_F(FileRangeCopyTest, RefusesATargetPastTheStreamLimitAndClosedFiles)
{
    QFile In(Path("in.raw"));
    ASSERT_TRUE(In.open(QIODevice::ReadWrite) && In.write(ByteStaircase(4096)) == 4096);
    In.flush();
    QFile Out(Path("out.raw"));
    ASSERT_TRUE(Out.open(QIODevice::ReadWrite));
    EXPECT_EQ(CopyFileRange(In.handle(), 0, Out.handle(), plat::MaxStreamSize - 100, 4096), 0);
    EXPECT_EQ(CopyFileRange(-1, 0, Out.handle(), 0, 4096), 0);
    EXPECT_EQ(CopyFileRange(In.handle(), 0, -1, 0, 4096), 0);
    EXPECT_EQ(Out.size(), 0);
}

}  // namespace
