// The CD extraction thread on an image drive: track files against cd-paranoia's rip of the same image
// in every reading mode, the whole disc as WAV and AIFF of 8 and 16 bits read back by sox, the import
// into a store, a read failure, a cancel and a file that cannot be made.

#include "effects/CdAudioHeaders.h"
#include "effects/RipThread.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/ProgressState.h"
#include "engine/FileAndMemoryStream.h"
#include "tests/effects/CdDriveFixture.h"
#include "tests/support/ScriptedMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <memory>

#include <sys/stat.h>

namespace {

// The text of the error box for a failed CD read; the read-failure test and the empty-drive case
// script it.
const QString ReadError = QStringLiteral("An error occured whilst reading the CD.\r\n\r\nThe CD may be damaged or dirty.");

// Reads a 32-bit little-endian field, as WAV headers store them, at a byte offset.
quint32 Le32At(const QByteArray& Bytes, int Offset)
{
    return qFromLittleEndian<quint32>(Bytes.constData() + Offset);
}

// Reads a 32-bit big-endian field, as AIFF headers store them, at a byte offset.
quint32 Be32At(const QByteArray& Bytes, int Offset)
{
    return qFromBigEndian<quint32>(Bytes.constData() + Offset);
}

// A WAV file of ours: its RIFF and data sizes count exactly the bytes present; returns the samples.
QByteArray WavSamples(const QByteArray& File)
{
    EXPECT_GE(File.size(), 44);
    // Both the RIFF size at offset 4 and the data size at offset 40 have to match the bytes
    // actually in the file, so a header that counts samples never written fails here.
    EXPECT_EQ(Le32At(File, 4), quint32(File.size() - 8));
    EXPECT_EQ(File.mid(36, 4), "data");
    EXPECT_EQ(Le32At(File, 40), quint32(File.size() - 44));
    return File.mid(44);
}

class RipThreadTest : public CdDriveFixture {
protected:
    // The tests read a rip's outcome from this window's CancelRequested and PlugInError, and
    // setting CancelRequested stops a rip.
    THeadlessDocumentWindow Window;
    QStringList Statuses;

    void SetUp() override
    {
        CdDriveFixture::SetUp();
        // Each test starts with the image drive open in Drive. The tests that change the drive's
        // environment close it and open it again.
        OpenImageDrive();
    }

    // Builds one entry per image track, with the frame range from its start to start plus its
    // frame count and a name such as "Track2" for the second track.
    std::vector<TCDTrackInfo> DiscTracks() const
    {
        std::vector<TCDTrackInfo> Tracks;
        for (int T = 0; T < Image.TrackCount(); ++T)
            Tracks.push_back({Image.TrackStart(T), Image.TrackStart(T) + Image.TrackFrames(T), 0, 0,
                              QStringLiteral("Track%1").arg(T + 1)});
        return Tracks;
    }

    // Runs a thread to its end on the main thread, as the dialog would start it.
    void Run(TRipThread& Thread)
    {
        Thread.Drive = Drive;
        Thread.OnShowStatus = [this](const QString& Text) {
            Statuses << Text;
            // With CancelAtStatus 2, the abort flag is set when the second track's status is
            // shown, so the first track is already complete by then.
            if (CancelAtStatus == Statuses.size())
                Window.CancelRequested = true;
        };
        // Start followed by WaitFor blocks the test until the rip has ended, so every check sees
        // finished files.
        Thread.Start();
        Thread.WaitFor();
    }

    void RipTracks(const QString& Folder, quint8 Mode)
    {
        const auto Tracks = DiscTracks();
        // The third constructor argument is 0 in the track rips, 2 where one named file holds
        // every range, and 1 where a store is given.
        TRipThread Thread(Tracks.data(), quint8(Tracks.size()), 0, Folder, nullptr, Mode);
        Run(Thread);
    }

    void RipDisc(const QString& File, int Bits, quint8 Mode = 1)
    {
        const TCDTrackInfo Disc{0, Image.LeadOut(), 0, 0, File};
        TRipThread Thread(&Disc, 1, 2, QString(), nullptr, Mode);
        // OutputBits chooses 8- or 16-bit samples for the single output file.
        Thread.OutputBits = quint8(Bits);
        Run(Thread);
    }

    int CancelAtStatus = 0;  // the status shown this many times sets the abort flag
};

TEST_F(RipThreadTest, TrackFilesEqualTheReferenceRipInEveryMode)
{
    QList<QByteArray> Reference;
    for (int T = 1; T <= 3; ++T)
        Reference << WavSamples(ReferenceRip(T));
    // Track 2 is 200 frames of 2352 bytes each, 470400 bytes in all.
    ASSERT_EQ(Reference[1].size(), 200 * 2352);
    // The image's own tracks are what cd-paranoia reads from it, so the other tests may compare with them.
    for (int T = 0; T < 3; ++T)
        ASSERT_TRUE(Reference[T] == Image.Bytes(Image.TrackStart(T), Image.TrackFrames(T))) << "track " << T + 1;

    // A rip folder given without its final '/' still receives the tracks; the parent keeps its own.
    const QByteArray Unrelated("not a rip");
    // This file sits in the parent of every rip folder and must still hold its own bytes at the
    // end. That shows a folder given without its final '/' does not make the rip write beside it.
    ASSERT_TRUE(WriteFileBytes(TestDir() + QStringLiteral("/Track1.wav"), Unrelated));
    for (quint8 Mode : {0, 1, 2}) {
        const QString Folder = TestDir() + QStringLiteral("/mode%1").arg(Mode);
        ASSERT_TRUE(QDir().mkpath(Folder));
        Statuses.clear();
        RipTracks(Folder, Mode);
        for (int T = 1; T <= 3; ++T) {
            const QByteArray Samples = WavSamples(ReadFileBytes(Folder + QStringLiteral("/Track%1.wav").arg(T)));
            EXPECT_TRUE(Samples == Reference[T - 1]) << "mode " << int(Mode) << " track " << T;
        }
        EXPECT_EQ(Statuses, (QStringList{"Ripping CD track... (1 of 3)", "Ripping CD track... (2 of 3)",
                                         "Ripping CD track... (3 of 3)"}));
        EXPECT_FALSE(Window.CancelRequested);
        EXPECT_FALSE(Window.PlugInError);
        // Exactly three files means no temporary or partial file is left beside the tracks.
        EXPECT_EQ(QDir(Folder).entryList(QDir::Files).size(), 3) << "no file left beside the tracks";
    }
    EXPECT_EQ(ReadFileBytes(TestDir() + QStringLiteral("/Track1.wav")), Unrelated);
}

TEST_F(RipThreadTest, WholeDiscReadBackBySox)
{
    const QByteArray Disc = Image.Bytes(0, Image.LeadOut());
    ASSERT_TRUE(WavSamples(ReferenceRip(QStringLiteral("1-3"))) == Disc) << "cd-paranoia's rip of the whole disc";
    // Each 16-bit sample divided by 256, truncated toward zero as C++ does, gives the 8-bit
    // reference: 300 becomes 1 and -300 becomes -1.
    QByteArray Narrow(Disc.size() / 2, '\0');
    for (qsizetype K = 0; K < Narrow.size(); ++K)
        Narrow[K] = char(qFromLittleEndian<qint16>(Disc.constData() + 2 * K) / 256);
    // Only the last extension counts, whatever its case: "disc8.AIF" is expected as AIFF and
    // "disc.aif.wav" as WAV.
    struct {
        const char* Name;
        int Bits;
        bool Aiff;
    } const Cases[] = {
        {"disc.aif", 16, true}, {"disc8.AIF", 8, true}, {"disc.wav", 16, false}, {"disc8.wav", 8, false},
        {"disc.aif.wav", 16, false},
    };
    for (const auto& Case : Cases) {
        const QString File = TestDir() + QLatin1Char('/') + QLatin1String(Case.Name);
        RipDisc(File, Case.Bits);
        const QByteArray Bytes = ReadFileBytes(File);
        EXPECT_EQ(Bytes.left(4), Case.Aiff ? "FORM" : "RIFF") << Case.Name;
        const QByteArray Samples = SoxSamples(File, Case.Bits);
        EXPECT_TRUE(Samples == (Case.Bits == 16 ? Disc : Narrow)) << Case.Name;
    }
}

TEST_F(RipThreadTest, WholeDiscRipJoinsItsRangesInOneFile)
{
    // Tracks 1 and 3, as the audio around a data track 2 would be given.
    const auto Tracks = DiscTracks();
    // The ranges leave track 2 out. Only the first entry's Name is used, as the single output
    // file.
    TCDTrackInfo Ranges[] = {Tracks[0], Tracks[2]};
    Ranges[0].Name = TestDir() + QStringLiteral("/joined.aif");
    // The expected bytes are frames 0..299 and 500..649, with track 2's 200 frames skipped.
    const QByteArray Expected = Image.Bytes(0, 300) + Image.Bytes(500, 150);
    for (quint8 Mode : {0, 1, 2}) {
        TRipThread Thread(Ranges, 2, 2, QString(), nullptr, Mode);
        Run(Thread);
        const QByteArray File = ReadFileBytes(Ranges[0].Name);
        // The big-endian FORM size must also count both joined ranges, which is the file size
        // minus 8.
        EXPECT_EQ(Be32At(File, 4), quint32(File.size() - 8)) << int(Mode);
        EXPECT_TRUE(SoxSamples(Ranges[0].Name, 16) == Expected) << int(Mode);
    }
}

TEST_F(RipThreadTest, AiffHeaderOfAThousandFrames)
{
    plat::TMemoryStream Stream;
    // 1000 CD frames are 2352000 bytes of 16-bit stereo PCM.
    WriteAudioHeader(Stream, QStringLiteral("x.aif"), 16, 1000 * 2352);
    const QByteArray Header(Stream.Memory(), Stream.GetSize());
    ASSERT_EQ(Header.size(), 54);
    // The header is 54 bytes. The FORM size counts the 46 header bytes after the size field plus
    // the data: 46 + 2352000 = 2352046.
    EXPECT_EQ(Be32At(Header, 4), 2352046u);
    // The sample frame count at offset 22 is 2352000 / 4 = 588000.
    EXPECT_EQ(Be32At(Header, 22), 588000u);
    EXPECT_EQ(Header.mid(28, 10).toHex(), "400eac44000000000000");
    // The SSND size at offset 42 counts the data plus the 8 bytes of offset and block size that
    // follow it: 2352008.
    EXPECT_EQ(Be32At(Header, 42), 2352008u);
}

TEST_F(RipThreadTest, ImportFillsTheStoreWithExactlyTheTrack)
{
    // The store already holds other bytes, so the comparison below checks that the import replaced
    // them in size as well as content.
    TFileAndMemoryStream Store(true, 0, QString());
    const QByteArray Old("old contents");
    Store.WriteBuffer(Old.constData(), qint32(Old.size()));
    for (quint8 Mode : {0, 1, 2}) {
        // Track 3 and a range shorter than one block.
        for (const TCDTrackInfo& Entry : {DiscTracks()[2], TCDTrackInfo{310, 320, 0, 0, {}}}) {
            TRipThread Thread(&Entry, 1, 1, QString(), &Store, Mode);
            Run(Thread);
            const QByteArray Got(Store.MemoryStream()->Memory(), Store.GetSize());
            EXPECT_TRUE(Got == Image.Bytes(Entry.StartFrame, Entry.EndFrame - Entry.StartFrame)) << int(Mode);
            EXPECT_FALSE(Window.CancelRequested);
        }
        // Mode 0 leaves ProcessProgress at 0, and the other modes end it at 100.
        EXPECT_EQ(ProcessProgress.Position(), Mode == 0 ? 0 : 100) << int(Mode);
    }
}

TEST_F(RipThreadTest, ReadFailureShowsOneBoxAndLeavesAConsistentFile)
{
    plat::CloseCDHandle(Drive);
    qputenv("QUORVEL_CD_BAD_SECTORS", "350");  // in track 2, frame 50
    // The drive is opened again after the bad-sector variable is set.
    OpenImageDrive();
    for (quint8 Mode : {0, 1, 2}) {
        const QString Folder = TestDir() + QStringLiteral("/mode%1").arg(Mode);
        ASSERT_TRUE(QDir().mkpath(Folder));
        {
            ScriptedMessages Boxes;
            Boxes.Expect(ReadError, plat::mtError, plat::mbOK, plat::mrOk);
            RipTracks(Folder, Mode);
        }
        // A read failure sets CancelRequested but not PlugInError, because the box has already
        // reported it.
        EXPECT_TRUE(Window.CancelRequested);
        EXPECT_FALSE(Window.PlugInError) << "the box said it";
        Window.CancelRequested = false;
        EXPECT_TRUE(WavSamples(ReadFileBytes(Folder + QStringLiteral("/Track1.wav"))) == Image.Bytes(0, 300));
        // The blocks before the bad frame, with a header that counts them.
        const QByteArray Partial = WavSamples(ReadFileBytes(Folder + QStringLiteral("/Track2.wav")));
        // Only the whole blocks read before frame 50 of track 2 are kept. With 23-frame blocks
        // that is 50 / 23 * 23 = 46 frames; with 27-frame blocks it is 27 frames.
        const int Block = Mode == 0 ? 27 : 23;
        EXPECT_TRUE(Partial == Image.Bytes(300, 50 / Block * Block)) << int(Mode);
        // The rip stops at the failing track, so Track3.wav is never made.
        EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/Track3.wav")));
    }
}

TEST_F(RipThreadTest, CancelStopsAfterTheBlockInHand)
{
    // This folder has its final '/', so the file names below are appended without a separator.
    const QString Folder = TestDir() + QStringLiteral("/rips/");
    ASSERT_TRUE(QDir().mkpath(Folder));
    CancelAtStatus = 2;
    // The cancel comes as track 2 begins. Track 1 is whole, track 2 keeps just the block in hand
    // (23 frames in mode 1), and track 3 is never made.
    RipTracks(Folder, 1);
    EXPECT_TRUE(WavSamples(ReadFileBytes(Folder + QStringLiteral("Track1.wav"))) == Image.Bytes(0, 300));
    EXPECT_TRUE(WavSamples(ReadFileBytes(Folder + QStringLiteral("Track2.wav"))) == Image.Bytes(300, 23));
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("Track3.wav")));

    // A whole-disc AIFF stopped after one block says so in its header.
    Window.CancelRequested = false;
    CancelAtStatus = 0;
    const TCDTrackInfo Disc{0, Image.LeadOut(), 0, 0, Folder + QStringLiteral("disc.aif")};
    TRipThread Thread(&Disc, 1, 2, QString(), nullptr, 1);
    Thread.Drive = Drive;
    Thread.OnShowStatus = {};
    // The flag is set before the thread starts. Since it is seen only after the first block, one
    // block of 23 frames is written: 54 + 23 * 2352 = 54150 bytes.
    Window.CancelRequested = true;  // seen after the first block
    Thread.Start();
    Thread.WaitFor();
    const QByteArray Aiff = ReadFileBytes(Disc.Name);
    EXPECT_EQ(Aiff.size(), 54 + 23 * 2352);
    EXPECT_EQ(Be32At(Aiff, 4), quint32(Aiff.size() - 8));
    // Each CD frame is 2352 / 4 = 588 sample frames, so the count is 23 * 588 = 13524.
    EXPECT_EQ(Be32At(Aiff, 22), 23u * 588);
    // The SSND size is the file size minus 46: its 8 bytes of offset and block size plus the data.
    EXPECT_EQ(Be32At(Aiff, 42), quint32(Aiff.size() - 46));
}

TEST_F(RipThreadTest, RippedFilesGetTheModeTheUmaskGivesANewFile)
{
    for (const mode_t Mask : {mode_t(022), mode_t(027)}) {
        const QString Folder = TestDir() + QStringLiteral("/umask%1/").arg(Mask, 3, 8, QLatin1Char('0'));
        ASSERT_TRUE(QDir().mkpath(Folder));
        // The umask is changed only around the rips and restored before the checks.
        const mode_t Saved = ::umask(Mask);
        RipTracks(Folder, 1);
        RipDisc(Folder + QStringLiteral("disc.aif"), 16);
        ::umask(Saved);
        for (const char* Name : {"Track1.wav", "Track3.wav", "disc.aif"}) {
            struct stat Info {};
            ASSERT_EQ(::stat(QFile::encodeName(Folder + QLatin1String(Name)).constData(), &Info), 0) << Name;
            // The expected mode is 0666 without the masked bits: 0644 for 022 and 0640 for 027.
            EXPECT_EQ(Info.st_mode & 0777, 0666 & ~Mask) << Name << " with umask " << std::oct << Mask;
        }
    }
}

TEST_F(RipThreadTest, FileThatCannotBeMadeIsAFailureWithoutABox)
{
    // The folder does not exist. Both flags are set and no box is scripted, so the failure is
    // reported only through the flags.
    RipTracks(TestDir() + QStringLiteral("/missing/folder"), 1);
    EXPECT_TRUE(Window.PlugInError);
    EXPECT_TRUE(Window.CancelRequested);

    Window.PlugInError = false;
    Window.CancelRequested = false;
    // A whole-disc file in a missing folder fails the same way and sets PlugInError.
    RipDisc(TestDir() + QStringLiteral("/missing/disc.wav"), 16);
    EXPECT_TRUE(Window.PlugInError);

    // A drive that reads nothing: one box, and a file whose header counts no samples.
    Window.PlugInError = false;
    Window.CancelRequested = false;
    plat::CloseCDHandle(Drive);
    // With Drive 0 no frame can be read. One read-error box is expected, a WAV whose data chunk is
    // empty is written, and PlugInError stays false.
    Drive = 0;
    ScriptedMessages Boxes;
    Boxes.Expect(ReadError, plat::mrOk);
    const QString Empty = TestDir() + QStringLiteral("/empty.wav");
    RipDisc(Empty, 16);
    EXPECT_TRUE(WavSamples(ReadFileBytes(Empty)).isEmpty());
    EXPECT_FALSE(Window.PlugInError);
}

}  // namespace
