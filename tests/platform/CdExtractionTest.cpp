// CD extraction over an image drive: the drive list, the table of contents in both address forms,
// the CDDB identifier, plain and verified reads against the image's own bytes, the refusal past the
// lead-out and the sectors named bad.

#include "platform/cdrom/CdExtraction.h"
#include "tests/peers/cdimage/CdImage.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace plat;

// Cuts a fixed-size character field at its first zero byte, or at Size when it has none; strnlen
// never reads past Size, so a field that fills its whole array is handled too.
QByteArray Text(const char* Field, std::size_t Size)
{
    return QByteArray(Field, qsizetype(strnlen(Field, Size)));
}

class CdExtractionTest : public ::testing::Test {
protected:
    // Three tracks: 4 s, 2 s 50 frames, 2 s.
    cdimage::TCdImage Image{{300, 200, 150}};

    void SetUp() override
    {
        // Writes the image and its cue sheet into the test's folder, and the environment variable
        // makes that cue sheet a drive; clearing the bad-sector list keeps one test's setting from
        // reaching the next.
        Cue = Image.Write(TestDir(), QStringLiteral("disc"));
        ASSERT_FALSE(Cue.isEmpty());
        qputenv("QUORVEL_CD_IMAGES", Cue.toUtf8());
        qunsetenv("QUORVEL_CD_BAD_SECTORS");
    }
    void TearDown() override
    {
        // Only a handle that OpenImage stored is closed; a test that closes its own handle sets
        // Handle back to 0 so it is not closed twice.
        if (Handle != 0)
            CloseCDHandle(Handle);
        qunsetenv("QUORVEL_CD_IMAGES");
        qunsetenv("QUORVEL_CD_BAD_SECTORS");
    }

    // Opens the image drive, which is the last of the list.
    HCDROM OpenImage()
    {
        TCDList List;
        // Uses EXPECT checks because gtest's fatal ASSERT macros can only be used in functions
        // that return void.
        EXPECT_EQ(GetCDList(List), SS_COMP);
        EXPECT_GE(List.Num, 1);
        const TCDDriveRec& Rec = List.Cd[List.Num - 1];
        TCDHandleParams Params;
        Params.HostAdapter = Rec.HostAdapter;
        Params.Target = Rec.Target;
        Params.Lun = Rec.Lun;
        // The handle is kept in the fixture so that TearDown closes it.
        Handle = GetCDHandle(Params);
        return Handle;
    }

    int Read(qint32 First, qint32 Count, QByteArray& Out, bool Verified = false)
    {
        // The buffer holds 27 frames, so any Count above 27 must be refused; the 3-frame Overlap
        // buffer is used only by the verified read.
        PTrackBuf Buffer = NewTrackBuffer(27);
        PTrackBuf Overlap = NewTrackBuffer(3);
        Buffer->StartFrame = First;
        Buffer->FrameCount = Count;
        const int Result = Verified ? ReadCDAudioLBAEx(Handle, *Buffer, *Overlap) : ReadCDAudioLBA(Handle, *Buffer);
        // Only the valid audio part is copied out, so a failed read leaves Out empty, which the
        // refusal cases check.
        const auto Audio = Buffer->ValidAudio();
        Out = QByteArray(reinterpret_cast<const char*>(Audio.data()), qsizetype(Audio.size()));
        return Result;
    }

    QString Cue;
    HCDROM Handle = 0;
};

TEST_F(CdExtractionTest, ImageDriveIsListedLastWithItsNameAndOpens)
{
    TCDList List;
    ASSERT_EQ(GetCDList(List), SS_COMP);
    ASSERT_GE(List.Num, 1);
    const TCDDriveRec& Rec = List.Cd[List.Num - 1];
    EXPECT_EQ(Text(Rec.Vendor.data(), Rec.Vendor.size()), "Image");
    EXPECT_EQ(Text(Rec.ProductId.data(), Rec.ProductId.size()), "disc");
    EXPECT_EQ(Text(Rec.Revision.data(), Rec.Revision.size()), "CUE");
    EXPECT_NE(OpenImage(), 0);

    // A list with room for none fills none; a drive that is not in the list does not open.
    TCDList Empty;
    // Max limits how many drives GetCDList may fill in; with 0 it still reports success and lists
    // nothing.
    Empty.Max = 0;
    EXPECT_EQ(GetCDList(Empty), SS_COMP);
    EXPECT_EQ(Empty.Num, 0);
    TCDHandleParams Missing;
    // No listed drive has MaxCdDrives as its adapter number, so GetCDHandle returns the null
    // handle 0.
    Missing.HostAdapter = MaxCdDrives;
    EXPECT_EQ(GetCDHandle(Missing), 0);
}

TEST_F(CdExtractionTest, TableOfContentsInBothAddressForms)
{
    ASSERT_NE(OpenImage(), 0);
    // 75 frames make one second, which is the base of the minute, second and frame addresses
    // below.
    EXPECT_EQ(QueryCDParms(Handle, CDP_FRAMES_PER_SECOND), 75u);

    TCDToc Toc;
    // With CDP_MSF at 1, each address is minute, second and frame bytes with the 150-frame lead-in
    // added; with 0, it is a four-byte big-endian block number.
    ASSERT_EQ(ModifyCDParms(Handle, CDP_MSF, 1), SS_COMP);
    ASSERT_EQ(ReadTOC(Handle, Toc), SS_COMP);
    EXPECT_EQ(Toc.FirstTrack, 1);
    EXPECT_EQ(Toc.LastTrack, 3);
    // The length is two header bytes plus eight bytes for each of the four entries: three tracks
    // and the lead-out.
    EXPECT_EQ(Toc.TocLength, 2 + 8 * 4);
    struct {
        quint8 Track;
        std::array<quint8, 4> Msf;
        std::array<quint8, 4> Block;
    } const Expected[] = {
        {1, {0, 0, 2, 0}, {0, 0, 0, 0}},        // block 0 is 0:02:00
        {2, {0, 0, 6, 0}, {0, 0, 1, 44}},       // block 300
        {3, {0, 0, 8, 50}, {0, 0, 1, 244}},     // block 500
        {LeadOutTrack, {0, 0, 10, 50}, {0, 0, 2, 138}},  // block 650
    };
    // For example, block 300 plus 150 lead-in frames is 450 frames, which at 75 per second is
    // 0:06:00; as a block number it is 1 * 256 + 44.
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(Toc.Tracks[I].TrackNumber, Expected[I].Track) << I;
        EXPECT_EQ(Toc.Tracks[I].Address, Expected[I].Msf) << I;
        // Bit 0x04 of the control field marks a data track, so all three audio tracks must have it
        // clear.
        EXPECT_EQ(Toc.Tracks[I].AdrControl & 0x04, 0) << "audio track " << I;
    }
    ASSERT_EQ(ModifyCDParms(Handle, CDP_MSF, 0), SS_COMP);
    ASSERT_EQ(ReadTOC(Handle, Toc), SS_COMP);
    for (int I = 0; I < 4; ++I)
        EXPECT_EQ(Toc.Tracks[I].Address, Expected[I].Block) << I;
}

TEST_F(CdExtractionTest, CddbIdentifierOfTheDisc)
{
    ASSERT_NE(OpenImage(), 0);
    // Start seconds 2, 6 and 8 (digit sum 16); lead-out at 10 s, so the disc lasts 8 s; 3 tracks.
    std::vector<quint32> Words(6, 0xDEADBEEF);
    // Every word starts as a filler value, so the check proves that GetCDDBDiskID writes all six.
    ASSERT_EQ(GetCDDBDiskID(Handle, Words), SS_COMP);
    // The first word holds 16 in its top byte, 8 s in the middle 16 bits and 3 tracks in the low
    // byte; then come the track count, each track's start frame with the 150-frame lead-in (0+150,
    // 300+150, 500+150) and the lead-out in seconds.
    EXPECT_EQ(Words, (std::vector<quint32>{0x10000803, 3, 150, 450, 650, 10}));
    // Three tracks need 1 + 1 + 3 + 1 = 6 words, so five are refused.
    std::vector<quint32> Short(5);
    EXPECT_EQ(GetCDDBDiskID(Handle, Short), SS_ERR);
}

TEST_F(CdExtractionTest, ReadsDeliverTheImageAndStopAtTheLeadOut)
{
    ASSERT_NE(OpenImage(), 0);
    struct {
        qint32 First;
        qint32 Count;
        bool Readable;
    } const Cases[] = {
        {0, 27, true},
        {290, 23, true},    // across the start of track 2
        {627, 23, true},    // ends at the last frame
        {628, 23, false},   // one frame past the lead-out
        {650, 1, false},
        {-1, 2, false},
        {0, 28, false},     // more than the buffer holds
    };
    // Each case runs as a plain read and as a verified read; 627 + 23 = 650 covers frames 627 to
    // 649 and passes, while 628 + 23 would need frame 650, the lead-out.
    for (bool Verified : {false, true}) {
        for (const auto& Case : Cases) {
            QByteArray Audio;
            const int Result = Read(Case.First, Case.Count, Audio, Verified);
            if (Case.Readable) {
                EXPECT_EQ(Result, SS_COMP) << Case.First << " verified " << Verified;
                // Image.Bytes gives the expected samples for the same frames, taken straight from
                // the image.
                EXPECT_TRUE(Audio == Image.Bytes(Case.First, Case.Count)) << Case.First << " verified " << Verified;
            } else {
                EXPECT_EQ(Result, SS_ERR) << Case.First << " verified " << Verified;
                EXPECT_TRUE(Audio.isEmpty());
            }
        }
    }
}

TEST_F(CdExtractionTest, VerifiedReadsGoOnAndSeekBack)
{
    ASSERT_NE(OpenImage(), 0);
    QByteArray Whole;
    // 650 / 25 = 26 verified reads in a row, and the last one, 625 to 649, ends exactly at the
    // lead-out.
    for (qint32 First = 0; First < 650; First += 25) {
        QByteArray Block;
        ASSERT_EQ(Read(First, 25, Block, true), SS_COMP) << First;
        Whole += Block;
    }
    EXPECT_TRUE(Whole == Image.Bytes(0, 650));
    QByteArray Again;
    // After the reads reach the end, a verified read back at frame 100 must still return that
    // frame's bytes.
    ASSERT_EQ(Read(100, 10, Again, true), SS_COMP);
    EXPECT_TRUE(Again == Image.Bytes(100, 10));
}

TEST_F(CdExtractionTest, BadSectorsFailEveryReadThatTouchesThem)
{
    // Frame 40 and frames 100 to 101 are marked bad; the variable is set before the drive is
    // opened.
    qputenv("QUORVEL_CD_BAD_SECTORS", "40,100-101");
    ASSERT_NE(OpenImage(), 0);
    QByteArray Audio;
    for (bool Verified : {false, true}) {
        // 30 + 11 covers frames 30 to 40 and so includes frame 40, and the read from 101 starts on
        // a bad frame.
        EXPECT_EQ(Read(30, 11, Audio, Verified), SS_ERR) << Verified;
        EXPECT_EQ(Read(101, 5, Audio, Verified), SS_ERR) << Verified;
        // Frames 41 to 60 lie between the bad frames; Audio keeps this read's bytes for the check
        // that follows.
        EXPECT_EQ(Read(41, 20, Audio, Verified), SS_COMP) << Verified;
        EXPECT_TRUE(Audio == Image.Bytes(41, 20));
    }
}

TEST_F(CdExtractionTest, BadSectorsNearTheVerifiedFramesLeaveTheirReadWhole)
{
    // The verifier reads around the frames asked for, some of its reads without a buffer.
    const cdimage::TCdImage TwoTracks({60, 40});
    qputenv("QUORVEL_CD_IMAGES", TwoTracks.Write(TestDir(), QStringLiteral("two")).toUtf8());
    // In the 100-frame image, frames 0 to 5 and frame 40 are bad.
    qputenv("QUORVEL_CD_BAD_SECTORS", "0-5,40");
    ASSERT_NE(OpenImage(), 0);
    QByteArray Audio;
    // Frames 28 and 29 are neither bad nor next to a bad frame, so the verified read succeeds
    // whatever the verifier reads around them.
    ASSERT_EQ(Read(28, 2, Audio, true), SS_COMP);
    EXPECT_TRUE(Audio == TwoTracks.Bytes(28, 2));
    // 39 + 2 reaches frame 40, and 5 + 2 starts on frame 5, the last bad one; 6 + 20 starts just
    // after it and succeeds.
    EXPECT_EQ(Read(39, 2, Audio, true), SS_ERR);
    EXPECT_EQ(Read(5, 2, Audio, true), SS_ERR);
    ASSERT_EQ(Read(6, 20, Audio, true), SS_COMP);
    EXPECT_TRUE(Audio == TwoTracks.Bytes(6, 20));
}

TEST_F(CdExtractionTest, DataTrackIsMarkedAndNeverReadAsAudio)
{
    // A data track first, as on a mixed-mode disc, then two audio tracks.
    const cdimage::TCdImage Mixed({160, 200, 150}, {0});
    // The second constructor argument lists track indexes, and here index 0 is the track the TOC
    // then marks as data.
    qputenv("QUORVEL_CD_IMAGES", Mixed.Write(TestDir(), QStringLiteral("mixed")).toUtf8());
    ASSERT_NE(OpenImage(), 0);
    TCDToc Toc;
    ASSERT_EQ(ReadTOC(Handle, Toc), SS_COMP);
    EXPECT_EQ(Toc.Tracks[0].AdrControl & 0x04, 0x04);
    EXPECT_EQ(Toc.Tracks[1].AdrControl & 0x04, 0);
    EXPECT_EQ(Toc.Tracks[2].AdrControl & 0x04, 0);
    QByteArray Audio;
    for (bool Verified : {false, true}) {
        EXPECT_EQ(Read(0, 20, Audio, Verified), SS_ERR) << Verified;
        // Frames 150 to 169 hold the last ten data frames and the first ten audio frames, and the
        // whole read fails.
        EXPECT_EQ(Read(150, 20, Audio, Verified), SS_ERR) << "the last data frames with audio " << Verified;
        EXPECT_TRUE(Audio.isEmpty());
        // The audio starts at frame 160, so this read contains only audio.
        EXPECT_EQ(Read(160, 20, Audio, Verified), SS_COMP) << Verified;
        EXPECT_TRUE(Audio == Mixed.Bytes(160, 20)) << Verified;
    }
}

TEST_F(CdExtractionTest, NoHandleAndClosedHandlesFail)
{
    TCDToc Toc;
    // Handle 0 is no handle: each call fails, QueryCDParms answers 0 and CloseCDHandle reports
    // false.
    EXPECT_EQ(ReadTOC(0, Toc), SS_ERR);
    EXPECT_EQ(ModifyCDParms(0, CDP_MSF, 1), SS_ERR);
    EXPECT_EQ(QueryCDParms(0, CDP_FRAMES_PER_SECOND), 0u);
    QByteArray Audio;
    EXPECT_EQ(Read(0, 1, Audio), SS_ERR);
    EXPECT_FALSE(CloseCDHandle(0));

    const HCDROM Opened = OpenImage();
    ASSERT_NE(Opened, 0);
    EXPECT_TRUE(CloseCDHandle(Opened));
    // Reset so that TearDown does not close this handle a second time.
    Handle = 0;
    // A closed handle is refused like 0, and closing it again fails.
    EXPECT_EQ(ReadTOC(Opened, Toc), SS_ERR);
    EXPECT_FALSE(CloseCDHandle(Opened));

    // An image that is gone does not open.
    qputenv("QUORVEL_CD_IMAGES", (TestDir() + QStringLiteral("/none.cue")).toUtf8());
    EXPECT_EQ(OpenImage(), 0);
}

}  // namespace
