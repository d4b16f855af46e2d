/*
 * Tests for the routines that move, copy, read and convert sample bytes inside plat::TStream
 * stores, run on the SampleStore, UndoStore and ClipboardStream of the EditDocumentTest fixture.
 * Each result is checked against a plain in-memory computation: memmove, byte slices, or a
 * per-sample formula for each conversion kind. The sizes are chosen to span several pieces,
 * because the routines work piece by piece, report progress and may stop only between pieces. The
 * tests also check where stream positions end and which bytes outside the target range stay as
 * they were.
 */
#include "engine/BlockRoutines.h"

#include "engine/ProgressState.h"
#include "tests/engine/EditFixtures.h"

#include <cstring>
#include <vector>

using namespace edittest;

namespace {

class BlockRoutinesTest : public EditDocumentTest {
protected:
    // Writes Bytes into the sample store from 0 and seeks back to 0.
    void Fill(const QByteArray& Bytes)
    {
        // Truncating first keeps bytes from an earlier, longer case from lingering past the end of
        // Bytes.
        SampleStore->SetSize(0);
        SampleStore->Seek(0, plat::soFromBeginning);
        SampleStore->WriteBuffer(Bytes.constData(), Bytes.size());
        // The routines read from the store's current position, so it is left at 0.
        SampleStore->Seek(0, plat::soFromBeginning);
    }
    // Reads the whole store from 0 and leaves its position at the end.
    QByteArray StoreBytes(plat::TStream* Store)
    {
        QByteArray Bytes(Store->GetSize(), '\0');
        Store->Seek(0, plat::soFromBeginning);
        Store->ReadBuffer(Bytes.data(), Bytes.size());
        return Bytes;
    }
};

QByteArray Noise(qint32 Size)
{
    QByteArray Bytes(Size, '\0');
    // A fixed seed gives the same bytes on every call; each linear congruential step keeps its top
    // 8 bits as the next byte.
    quint32 State = 12345;
    for (qint32 i = 0; i < Size; ++i) {
        State = State * 1664525u + 1013904223u;
        Bytes[i] = char(State >> 24);
    }
    return Bytes;
}

struct TMoveCase {
    const char* Name;
    qint32 From;
    qint32 To;
    qint32 Count;
};

// MoveStoreRange gives what memmove gives, over ranges larger than one 512,000-byte piece.
TEST_F(BlockRoutinesTest, MoveStoreRangeMatchesMemmove)
{
    // 1,600,000 bytes lets the moves span up to three 512,000-byte pieces, with overlap in both
    // directions; memmove defines the right result for overlapping ranges.
    const qint32 Size = 1600000;
    const TMoveCase Cases[] = {
        {"down, overlapping by more than a piece", 300000, 100000, 1200000},
        {"down, overlapping, far", 700000, 0, 900000},
        {"up, overlapping, 2 bytes", 100000, 100002, 1400000},
        {"up, overlapping, far", 0, 600000, 1000000},
        {"down, apart", 1000000, 0, 600000},
        {"up, apart", 0, 1000000, 600000},
        {"exactly one piece", 600000, 0, 512000},
        {"in place", 5000, 5000, 700000},
    };
    for (const TMoveCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QByteArray Expected = Noise(Size);
        Fill(Expected);
        std::memmove(Expected.data() + Case.To, Expected.constData() + Case.From, size_t(Case.Count));
        // The return value is the byte count moved, and ProcessProgress always ends at the first
        // progress argument, 90.
        EXPECT_EQ(MoveStoreRange(SampleStore, Case.From, Case.To, Case.Count, 90, 10), Case.Count);
        // EXPECT_TRUE on the comparison keeps a failure from printing both 1.6 MB arrays.
        EXPECT_TRUE(StoreBytes(SampleStore) == Expected);
        EXPECT_EQ(ProcessProgress.Position(), 90);
    }
}

TEST_F(BlockRoutinesTest, CancelStopsBetweenPiecesOnly)
{
    Fill(Noise(1200000));
    Window->CancelRequested = true;
    // With cancel already requested, a 1,100,000-byte move stops after its first piece and returns
    // exactly MovePieceBytes.
    EXPECT_EQ(MoveStoreRange(SampleStore, 100000, 0, 1100000, 90, 0), MovePieceBytes);

    // A single piece is never stopped; two pieces stop after the first.
    SampleStore->Seek(0, plat::soFromBeginning);
    EXPECT_EQ(CopyStoreBlocks(SampleStore, UndoStore, CopyPieceBytes, 1), CopyPieceBytes);
    SampleStore->Seek(0, plat::soFromBeginning);
    EXPECT_EQ(CopyStoreBlocks(SampleStore, UndoStore, 3 * CopyPieceBytes, 1), CopyPieceBytes);

    // A control decides instead of the abort flag.
    TBlockControl Control;
    // The abort flag is still set, but this control's StopRequested answers false, so all
    // 1,100,000 bytes move and Control.Done records them.
    Control.StopRequested = [] { return false; };
    EXPECT_EQ(MoveStoreRange(SampleStore, 0, 100000, 1100000, 90, 0, &Control), 1100000);
    EXPECT_EQ(Control.Done, 1100000);
}

TEST_F(BlockRoutinesTest, CopyStoreBlocksBothDirectionsFromThePositions)
{
    const QByteArray Bytes = Noise(300000);
    Fill(Bytes);
    SampleStore->Seek(1000, plat::soFromBeginning);
    UndoStore->Seek(0, plat::soFromBeginning);
    // Direction 1 copies from the first store into the second, each from its own position; the
    // first ends 200,000 bytes on, at 201,000.
    EXPECT_EQ(CopyStoreBlocks(SampleStore, UndoStore, 200000, 1), 200000);
    EXPECT_EQ(SampleStore->GetPosition(), 201000);
    EXPECT_TRUE(StoreBytes(UndoStore) == Bytes.mid(1000, 200000));

    // Direction 0 copies from the second store into the first.
    SampleStore->Seek(50000, plat::soFromBeginning);
    UndoStore->Seek(10, plat::soFromBeginning);
    EXPECT_EQ(CopyStoreBlocks(SampleStore, UndoStore, 150000, 0), 150000);
    QByteArray Expected = Bytes;
    // SampleStore bytes 50,000 to 199,999 now hold UndoStore bytes 10 onward, which Fill earlier
    // copied from Bytes 1000 onward, hence Bytes.mid(1010, 150000).
    Expected.replace(50000, 150000, Bytes.mid(1010, 150000));
    EXPECT_TRUE(StoreBytes(SampleStore) == Expected);
}

TEST_F(BlockRoutinesTest, ReadStoreChannelTakesOneChannelOrEverything)
{
    LoadStaircase(400000, 2);
    // One channel of a 4,000-byte stereo selection: 2,000 bytes of the right samples.
    std::vector<char> Buffer(200000);
    // Byte 1002 is sample 501, the right half of frame 250; the expected values show staircase
    // sample k holding k, so every second sample from there gives 500 + 2i + 1.
    SampleStore->Seek(1000 + 2, plat::soFromBeginning);
    EXPECT_EQ(ReadStoreChannel(SampleStore, Buffer.data(), 2000, 2, 100, 1), 2000);
    const std::vector<qint16> Right = ToSamples(QByteArray(Buffer.data(), 2000));
    for (size_t i = 0; i < Right.size(); ++i)
        ASSERT_EQ(Right[i], qint16(500 + 2 * i + 1)) << i;

    // The right channel up to the end of a store that ends with the sound.
    SampleStore->SetSize(400000);
    // The store is cut to end exactly with the sound, so the read of the last 4,000 bytes must
    // stop at its end; the expected values are the odd samples of those final 2,000 frames.
    SampleStore->Seek(400000 - 4000 + 2, plat::soFromBeginning);
    EXPECT_EQ(ReadStoreChannel(SampleStore, Buffer.data(), 2000, 2, 100, 1), 2000);
    const std::vector<qint16> Last = ToSamples(QByteArray(Buffer.data(), 2000));
    const std::vector<qint16> Frames = ToSamples(Sound().mid(400000 - 4000, 4000));
    for (size_t i = 0; i < Last.size(); ++i)
        ASSERT_EQ(Last[i], Frames[2 * i + 1]) << i;

    // Whole frames over several pieces, as stored.
    SampleStore->Seek(6000, plat::soFromBeginning);
    // With 1 in place of 2 the read takes every sample, 200,000 bytes over several pieces, equal
    // to the stored bytes.
    EXPECT_EQ(ReadStoreChannel(SampleStore, Buffer.data(), 200000, 1, 100, 1), 200000);
    EXPECT_TRUE(QByteArray(Buffer.data(), 200000) == Sound().mid(6000, 200000));
}

// KeptBytes is how many destination bytes keep their other channel; past that point the other
// channel is written as 0.
struct TConvertCase {
    const char* Name;
    int Kind;
    std::vector<qint16> Source;
    std::vector<qint16> Before;  // the destination's bytes before
    qint32 KeptBytes;
    std::vector<qint16> After;
};

TEST_F(BlockRoutinesTest, CopyConvertChannelsKinds)
{
    // Mixing truncates toward zero: (3 + 0) / 2 = 1, (-3 + 0) / 2 = -1, and (-32768 - 32767) / 2 =
    // -32767; 32767 + 32767 shows the sum does not wrap.
    const std::vector<qint16> Stereo = {3, 0, -3, 0, 32767, 32767, -32768, -32767};
    const std::vector<qint16> Mono = {7, 8, 9};
    const std::vector<qint16> Frames = {100, 101, 102, 103, 104, 105};
    // Stereo frames are 4 bytes, so 8 kept bytes keep the right samples 101 and 103 of two frames
    // and zero the third, while 4 keep only the left 100.
    const TConvertCase Cases[] = {
        {"as they are", ckCopy, Stereo, {}, 0, Stereo},
        {"left", ckLeft, Stereo, {}, 0, {3, -3, 32767, -32768}},
        {"right", ckRight, Stereo, {}, 0, {0, 0, 32767, -32767}},
        {"mix truncates toward zero", ckMix, Stereo, {}, 0, {1, -1, 32767, -32767}},
        {"into left, keeps two frames", ckIntoLeft, Mono, Frames, 8, {7, 101, 8, 103, 9, 0}},
        {"into right, keeps one frame", ckIntoRight, Mono, Frames, 4, {100, 7, 0, 8, 0, 9}},
        {"into both", ckIntoBoth, Mono, Frames, 12, {7, 7, 8, 8, 9, 9}},
    };
    for (const TConvertCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Fill(ToBytes(Case.Before));
        UndoStore->SetSize(0);
        UndoStore->Seek(0, plat::soFromBeginning);
        const QByteArray Source = ToBytes(Case.Source);
        UndoStore->WriteBuffer(Source.constData(), Source.size());
        UndoStore->Seek(0, plat::soFromBeginning);
        // The return value is the count of source bytes consumed, even when the output is half
        // (one channel) or double (into both) that size.
        EXPECT_EQ(CopyConvertChannels(UndoStore, SampleStore, Source.size(), Case.Kind, 90, 45, Case.KeptBytes),
                  Source.size());
        EXPECT_EQ(ToSamples(StoreBytes(SampleStore)), Case.After);
        EXPECT_EQ(ProcessProgress.Position(), 90);
    }
}

// The kept channel stays in step with the written one across pieces, and is 0 past the kept bytes.
TEST_F(BlockRoutinesTest, KeptChannelFollowsAcrossPieces)
{
    // Writing starts at byte 40,000, sample 20,000, the left of frame 10,000; 300,000 mono bytes
    // become 600,000 stereo bytes, more than one piece.
    LoadStaircase(800000, 2);
    const std::vector<qint16> Before = ToSamples(Sound());
    const std::vector<qint16> Mono = Staircase(150000, 70000);
    ClipboardStream->WriteBuffer(ToBytes(Mono).constData(), 300000);
    ClipboardStream->Seek(0, plat::soFromBeginning);
    SampleStore->Seek(40000, plat::soFromBeginning);
    CopyConvertChannels(ClipboardStream, SampleStore, 300000, ckIntoRight, 90, 0, 500000);

    const std::vector<qint16> After = ToSamples(Sound());
    for (size_t f = 0; f < Mono.size(); ++f) {
        const size_t Left = 20000 + 2 * f;
        ASSERT_EQ(After[Left + 1], Mono[f]) << f;
        // Frame f spans bytes 4f to 4f + 3 from the start, so the left channel is kept while 4f <
        // 500,000, frames 0 to 124,999, and is 0 after.
        ASSERT_EQ(After[Left], 4 * f < 500000 ? Before[Left] : 0) << f;
    }
    // The sample just before the start position is untouched.
    EXPECT_EQ(After[20000 - 1], Before[20000 - 1]);
}

TEST_F(BlockRoutinesTest, CopyConvertSegmentFitsTheSegmentAndKeepsTheOtherChannel)
{
    struct {
        const char* Name;
        int Kind;
        int ImageChannels;
        qint32 Written;  // bytes written into the 40,000-byte segment
    } const Cases[] = {
        {"mono as it is, longer than the segment", ckCopy, 1, 40000},
        {"stereo into mono, mixed", ckMix, 2, 40000},
        {"mono into the left of linked frames", ckIntoLeft, 1, 40000},
        {"stereo mixed into one channel", ckStereoMix, 2, 40000},
        {"stereo right into one channel", ckStereoRight, 2, 40000},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        LoadStaircase(200000, 2);
        const std::vector<qint16> Before = ToSamples(Sound());
        const std::vector<qint16> Image = Staircase(60000, 9000);  // 120,000 bytes, more than fits
        ClipboardStream->SetSize(0);
        ClipboardStream->Seek(0, plat::soFromBeginning);
        ClipboardStream->WriteBuffer(ToBytes(Image).constData(), 120000);
        ClipboardStream->Seek(0, plat::soFromBeginning);
        // The segment is bytes 10,002 to 50,002, exactly 40,000 bytes, while the image holds
        // 120,000, so every kind must stop at the segment end.
        Window->EditStart = 10002;
        Window->EditEnd = 50002;
        SampleStore->Seek(10002, plat::soFromBeginning);
        // Cancel is requested on purpose; CopyConvertSegment is expected to write the whole
        // segment regardless, and the flag is cleared afterwards for the next case.
        Window->CancelRequested = true;  // never stops it
        CopyConvertSegment(ClipboardStream, SampleStore, 120000, Case.Kind, 90, 0);
        Window->CancelRequested = false;
        // Every kind leaves the position at 50,002, the segment end.
        EXPECT_EQ(SampleStore->GetPosition(), 10002 + Case.Written);

        const std::vector<qint16> After = ToSamples(Sound());
        for (size_t i = 0; i < After.size(); ++i) {
            const qint32 Byte = qint32(2 * i);
            if (Byte < 10002 || Byte >= 50002) {
                ASSERT_EQ(After[i], Before[i]) << "outside the segment at byte " << Byte;
                continue;
            }
            // k counts samples from the segment start; since 10,002 is sample 5001, even k falls
            // on odd overall sample indices, and odd k keeps the sound's own sample in the kinds
            // that fill one channel.
            const size_t k = size_t(Byte - 10002) / 2;  // sample index within the segment
            qint16 Want = 0;
            switch (Case.Kind) {
            case ckCopy:
                Want = Image[k];
                break;
            case ckMix:
                Want = qint16((Image[2 * k] + Image[2 * k + 1]) / 2);
                break;
            case ckIntoLeft:
                Want = k % 2 ? Before[i] : Image[k / 2];
                break;
            case ckStereoMix:
                Want = k % 2 ? Before[i] : qint16((Image[k] + Image[k + 1]) / 2);
                break;
            case ckStereoRight:
                Want = k % 2 ? Before[i] : Image[k + 1];
                break;
            }
            ASSERT_EQ(After[i], Want) << "segment sample " << k;
        }
    }
}

}  // namespace
