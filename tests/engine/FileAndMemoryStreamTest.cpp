/*
 * Tests the store that keeps sound data either in memory or in a file. A parameter runs the same
 * reads, writes, seeks, size changes and copies over both kinds and also checks the 2 GiB limit.
 * Separate tests cover what only a file store does: create truncates, reset, freeing the stream
 * and deleting temporary files. Others show that loading and saving files act only on a memory
 * store. Every file store here lives in the test folder, mostly as CVT1.tmp.
 */
#include "engine/FileAndMemoryStream.h"
#include "tests/engine/ByteStaircase.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Rewinds and reads everything. ReadBuffer throws on a short read, so a size that disagrees with
// the contents fails the test rather than returning padding.
QByteArray ReadAll(plat::TStream& Stream)
{
    Stream.SetPosition(0);
    QByteArray Bytes(Stream.GetSize(), '\0');
    Stream.ReadBuffer(Bytes.data(), Bytes.size());
    return Bytes;
}

class StoreTest : public ::testing::Test {
protected:
    QString Path(const char* Name) const { return QDir(TestDir()).filePath(QString::fromLatin1(Name)); }
    std::unique_ptr<TFileAndMemoryStream> MakeStore(bool InMemory)
    {
        // A memory store gets an empty name. Every file store made here opens CVT1.tmp with
        // fmCreate.
        return std::make_unique<TFileAndMemoryStream>(InMemory, plat::fmCreate, InMemory ? QString() : Path("CVT1.tmp"));
    }
};

// The parameter is true for the memory store and false for the file store, as the names at
// instantiation show.
class StoreBothKindsTest : public StoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoreBothKindsTest, ReadsWritesSeeksAndSizesLikeOneStream)
{
    auto Store = MakeStore(GetParam());
    const QByteArray Data = ByteStaircase(70000);
    EXPECT_EQ(Store->Write(Data.constData(), Data.size()), Data.size());
    EXPECT_EQ(Store->GetPosition(), 70000);
    EXPECT_EQ(Store->GetSize(), 70000);

    // Seek from each origin, then a read that runs into the end returns only what is there.
    EXPECT_EQ(Store->Seek(100, plat::soFromBeginning), 100);
    // 100 back 50 is 50; 10 before the end of 70,000 is 69,990, so only 10 bytes remain for the
    // 32-byte read.
    EXPECT_EQ(Store->Seek(-50, plat::soFromCurrent), 50);
    EXPECT_EQ(Store->Seek(-10, plat::soFromEnd), 69990);
    char Tail[32];
    EXPECT_EQ(Store->Read(Tail, sizeof Tail), 10);
    EXPECT_EQ(QByteArray(Tail, 10), Data.right(10));
    EXPECT_EQ(Store->Read(Tail, sizeof Tail), 0);
    // Read reports the short count, while ReadBuffer at the end throws.
    EXPECT_THROW(Store->ReadBuffer(Tail, 1), plat::EReadError);
    EXPECT_THROW(Store->Seek(-1, plat::soFromBeginning), plat::EStreamError);

    // Overwrite in the middle, keep the size.
    Store->SetPosition(1000);
    Store->WriteBuffer("\xFF\xFE", 2);
    QByteArray Expected = Data;
    Expected[1000] = '\xFF';
    Expected[1001] = '\xFE';
    EXPECT_EQ(ReadAll(*Store), Expected);

    // Shrink, then grow again: the regrown bytes are zero, not the old contents.
    Store->SetStreamSize(500);
    EXPECT_EQ(Store->GetSize(), 500);
    Store->SetSize(600);
    // Growing from 500 to 600 adds 100 zero bytes even though bytes 500 to 599 once held data.
    EXPECT_EQ(ReadAll(*Store), Data.left(500) + QByteArray(100, '\0'));

    Store->Clear();
    EXPECT_EQ(Store->GetSize(), 0);
    EXPECT_EQ(Store->GetPosition(), 0);
}

TEST_P(StoreBothKindsTest, CopyFromCopiesCountFromPositionOrAllFromStart)
{
    plat::TMemoryStream Source;
    const QByteArray Data = ByteStaircase(200000, 7);
    Source.WriteBuffer(Data.constData(), Data.size());

    auto Store = MakeStore(GetParam());
    Source.SetPosition(150000);
    // CopyFrom starts at the source's current position, 150,000, and takes 30,000 bytes.
    EXPECT_EQ(Store->CopyFrom(Source, 30000), 30000);
    EXPECT_EQ(ReadAll(*Store), Data.mid(150000, 30000));

    // Count 0: the whole source from its start, wherever its position was.
    Store->Clear();
    Source.SetPosition(123);
    EXPECT_EQ(Store->CopyFrom(Source, 0), 200000);
    EXPECT_EQ(ReadAll(*Store), Data);

    // More than the source still holds: a short read is an error, not a silent partial copy.
    Source.SetPosition(199000);
    // 199,000 plus 2,000 asks for 1,000 bytes more than the source's 200,000.
    EXPECT_THROW(Store->CopyFrom(Source, 2000), plat::EReadError);
}

TEST_P(StoreBothKindsTest, RefusesToGrowPast2GiBWithoutWriting)
{
    auto Store = MakeStore(GetParam());
    // A seek past the end is allowed and does not grow the store. 0x7FFFFFF0 plus 17 bytes would
    // end at 0x80000001, beyond the largest qint32.
    constexpr qint32 NearLimit = 0x7FFFFFF0;
    EXPECT_EQ(Store->Seek(NearLimit, plat::soFromBeginning), NearLimit);
    const QByteArray Block = ByteStaircase(17);
    try {
        Store->Write(Block.constData(), Block.size());
        FAIL() << "a write ending past 2 GiB was accepted";
    } catch (const plat::EStreamError& Error) {
        EXPECT_EQ(Error.Message().toStdString(), "Sound data would exceed 2 GB");
    }
    EXPECT_EQ(Store->GetSize(), 0);
    // With the position still 0x7FFFFFF0, 16 more reaches 0x80000000, one past the largest qint32
    // position, so Seek throws.
    EXPECT_THROW(Store->Seek(16, plat::soFromCurrent), plat::EStreamError);
    if (!GetParam()) {
        // The refused write never reached the file.
        EXPECT_EQ(QFileInfo(Path("CVT1.tmp")).size(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, StoreBothKindsTest, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Memory" : "File"; });

TEST_F(StoreTest, FileStoreWritesThroughToItsFileAndCreateTruncates)
{
    // A stale file already exists, so the zero size below proves fmCreate truncated it.
    ASSERT_TRUE(WriteFileBytes(Path("CVT1.tmp"), "stale contents"));
    auto Store = MakeStore(false);
    EXPECT_EQ(Store->GetSize(), 0);
    const QByteArray Data = ByteStaircase(5000);
    Store->WriteBuffer(Data.constData(), Data.size());
    EXPECT_EQ(ReadFileBytes(Path("CVT1.tmp")), Data);
    EXPECT_EQ(Store->FileName(), Path("CVT1.tmp"));

    // Destroying the store closes the file and leaves it in place.
    Store.reset();
    EXPECT_EQ(ReadFileBytes(Path("CVT1.tmp")), Data);
}

TEST_F(StoreTest, WriteUpToTheLastByteBelow2GiBIsAccepted)
{
    // Sparse: only 15 bytes are really written.
    auto Store = MakeStore(false);
    // 0x7FFFFFF0 plus 15 bytes ends exactly at 0x7FFFFFFF, the largest size a qint32 holds, so one
    // byte more is refused.
    Store->SetPosition(0x7FFFFFF0);
    const QByteArray Block = ByteStaircase(15);
    EXPECT_EQ(Store->Write(Block.constData(), Block.size()), 15);
    EXPECT_EQ(Store->GetSize(), 0x7FFFFFFF);
    EXPECT_THROW(Store->WriteBuffer("x", 1), plat::EStreamError);
    // Shrinking keeps the sparse file from staying nearly 2 GiB long in the test folder.
    Store->SetSize(0);
}

TEST_F(StoreTest, FileStoreOnAFileThatCannotBeMadeRaisesCreateError)
{
    // Both a missing folder and an empty name fail at construction.
    EXPECT_THROW(TFileAndMemoryStream(false, plat::fmCreate, Path("no-such-folder/CVT1.tmp")), plat::EFCreateError);
    EXPECT_THROW(TFileAndMemoryStream(false, plat::fmCreate, QString()), plat::EFCreateError);
}

TEST_F(StoreTest, WriteOnAFullDeviceRaises)
{
    // /dev/full reports no space on every write, so a real write error can be checked; systems
    // without it skip the test.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    TFileAndMemoryStream Store(false, plat::fmOpenReadWrite, QStringLiteral("/dev/full"));
    const QByteArray Block = ByteStaircase(4096);
    EXPECT_THROW(Store.Write(Block.constData(), Block.size()), plat::EWriteError);
}

TEST_F(StoreTest, ResetLeavesAnEmptyFileOfTheSameNameAndAUsableStore)
{
    auto Store = MakeStore(false);
    const QByteArray Data = ByteStaircase(3000);
    Store->WriteBuffer(Data.constData(), Data.size());
    Store->Reset();
    EXPECT_TRUE(QFileInfo::exists(Path("CVT1.tmp")));
    EXPECT_EQ(QFileInfo(Path("CVT1.tmp")).size(), 0);
    EXPECT_EQ(Store->GetSize(), 0);
    Store->WriteBuffer("abcd", 4);
    EXPECT_EQ(ReadFileBytes(Path("CVT1.tmp")), QByteArray("abcd"));

    // Reset also brings back a store whose stream was freed.
    Store->FreeStream();
    EXPECT_THROW(Store->GetSize(), plat::EStreamError);
    Store->Reset();
    EXPECT_EQ(Store->GetSize(), 0);
    EXPECT_EQ(QFileInfo(Path("CVT1.tmp")).size(), 0);

    auto Memory = MakeStore(true);
    Memory->WriteBuffer(Data.constData(), Data.size());
    Memory->Reset();
    EXPECT_EQ(Memory->GetSize(), 0);
    EXPECT_EQ(Memory->GetPosition(), 0);
}

TEST_F(StoreTest, FreeStreamClosesWithoutDeletingAndFreeTempStoreDeletes)
{
    auto Kept = std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, Path("CVRND1.tmp"));
    Kept->WriteBuffer("data", 4);
    // FreeStream closes the file but leaves it and its contents on disk; later writes throw.
    Kept->FreeStream();
    EXPECT_EQ(ReadFileBytes(Path("CVRND1.tmp")), QByteArray("data"));
    EXPECT_THROW(Kept->WriteBuffer("x", 1), plat::EStreamError);

    auto Temp = std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, Path("CVDX1.tmp"));
    Temp->WriteBuffer("data", 4);
    // FreeTempStore deletes the file and clears the file stream, and reads then throw even for a
    // count of 0.
    FreeTempStore(Temp.get());
    EXPECT_FALSE(QFileInfo::exists(Path("CVDX1.tmp")));
    EXPECT_EQ(Temp->FileStream(), nullptr);
    EXPECT_THROW(Temp->Read(nullptr, 0), plat::EStreamError);
}

TEST_F(StoreTest, FreeTempStoreIsSilentOnAMissingFileAReleasedStoreAndNull)
{
    auto Store = MakeStore(false);
    // The file is removed underneath the store. A second call on the released store and a call on
    // null must also pass quietly.
    ASSERT_TRUE(QFile::remove(Path("CVT1.tmp")));
    EXPECT_NO_THROW(FreeTempStore(Store.get()));
    EXPECT_NO_THROW(FreeTempStore(Store.get()));
    EXPECT_NO_THROW(FreeTempStore(nullptr));

    auto Memory = MakeStore(true);
    Memory->WriteBuffer("abc", 3);
    EXPECT_NO_THROW(FreeTempStore(Memory.get()));
    // On a memory store it releases the memory stream.
    EXPECT_EQ(Memory->MemoryStream(), nullptr);
}

TEST_F(StoreTest, LoadAndSaveFileActOnlyOnAMemoryStore)
{
    const QByteArray Data = ByteStaircase(1234, 3);
    auto Memory = MakeStore(true);
    Memory->WriteBuffer(Data.constData(), Data.size());
    Memory->SaveToFile(Path("points.cvp"));
    EXPECT_EQ(ReadFileBytes(Path("points.cvp")), Data);

    auto Loaded = MakeStore(true);
    Loaded->WriteBuffer("old contents that are longer", 28);
    // The load replaces the longer old contents entirely rather than overwriting their start.
    Loaded->LoadFromFile(Path("points.cvp"));
    EXPECT_EQ(ReadAll(*Loaded), Data);
    // A failed load leaves the earlier contents as they were.
    EXPECT_THROW(Loaded->LoadFromFile(Path("missing.cvp")), plat::EStreamError);
    EXPECT_EQ(ReadAll(*Loaded), Data);

    auto File = MakeStore(false);
    File->WriteBuffer("abc", 3);
    // On a file store both calls leave the store unchanged and create no file.
    File->LoadFromFile(Path("points.cvp"));
    File->SaveToFile(Path("other.cvp"));
    EXPECT_EQ(ReadAll(*File), QByteArray("abc"));
    EXPECT_FALSE(QFileInfo::exists(Path("other.cvp")));
}

TEST_F(StoreTest, SaveToFileReplacesAnExistingFileAndReportsAFileItCannotMake)
{
    auto Memory = MakeStore(true);
    Memory->WriteBuffer("new", 3);
    // A file that cannot be made is reported as a stream error. Once the file exists, saving
    // replaces its contents.
    EXPECT_THROW(Memory->SaveToFile(Path("no-such-folder/points.cvp")), plat::EStreamError);

    ASSERT_TRUE(WriteFileBytes(Path("points.cvp"), "old"));
    Memory->SaveToFile(Path("points.cvp"));
    EXPECT_EQ(ReadFileBytes(Path("points.cvp")), QByteArray("new"));
}

}  // namespace
