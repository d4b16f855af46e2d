// The wave image on the system clipboard: the header a copy writes, a copy pasted into another
// document, Cut through the clipboard, the channel choice of a paste, and images refused before
// anything is moved.

#include "tests/shell/EditDocumentFixture.h"

#include <QMimeData>

using namespace edittest;

namespace {

// Builds bytes from hex text written in spaced groups, so a header can be laid out field by field;
// the spaces are removed before decoding.
QByteArray Hex(const char* Text)
{
    return QByteArray::fromHex(QByteArray(Text).replace(' ', ""));
}

}  // namespace

using ClipboardTest = EditCommandTest;

TEST_F(ClipboardTest, CopyWritesTheHeaderFieldByFieldAndTheSelectedSamples)
{
    LoadSound(1, false, 20000, 0, 22050);
    // Selection bounds here are byte offsets, as the checks below show: 1000 to 5000 is 4000
    // bytes, which is 2000 mono 16-bit frames.
    MainForm->SetupSelections(1000, 5000);
    MainForm->mnuCopyAllClick(CoolEditOstrelPopup->mnuCopyAll);
    ASSERT_TRUE(WaitIdle());

    const QByteArray Image = ClipboardWave();
    // The 46 header bytes are the 12 of the RIFF/WAVE preamble, 8 for the "fmt " chunk head, 18
    // for its body (the extra-size field included) and 8 for the "data" chunk head.
    ASSERT_EQ(Image.size(), 46 + 4000);
    EXPECT_EQ(Image.left(46), Hex("52494646 c60f0000 57415645"  // "RIFF", 4000 + 38, "WAVE"
                                  "666d7420 12000000"           // "fmt ", 18
                                  "0100 0100 22560000 44ac0000"  // PCM, 1 channel, 22050 Hz, 44100 bytes/s
                                  "0200 1000 0000"               // block align 2, 16 bits, extra 0
                                  "64617461 a00f0000"));         // "data", 4000
    EXPECT_TRUE(Image.mid(46) == Sound().mid(1000, 4000));
    EXPECT_EQ(Sound().size(), 20000) << "copy leaves the document alone";
    // A caption with no '*' means the document still counts as unmodified after the copy.
    EXPECT_FALSE(MainForm->windowTitle().contains('*'));
}

TEST_F(ClipboardTest, CopyOfTheRightChannelIsAMonoImageOfTheRightSamples)
{
    LoadSound(2, false, 40000, 0, 48000);
    // The 4000 bytes from 4000 to 8000 are 1000 stereo frames; the right channel alone gives 1000
    // samples, or 2000 bytes.
    MainForm->SetupSelections(4000, 8000);
    MainForm->ChannelMode = 2;
    MainForm->mnuCopyAllClick();
    ASSERT_TRUE(WaitIdle());

    const QByteArray Image = ClipboardWave();
    ASSERT_EQ(Image.size(), 46 + 2000);
    EXPECT_EQ(Image.left(46), WaveImageHeader(1, 48000, 16, 2000));
    // 0x00017700 is 96000, which is 48000 frames a second times 2 bytes a mono frame.
    EXPECT_EQ(Image.mid(28, 4), Hex("00770100")) << "byte rate = rate x 2";
    const QByteArray Stereo = Sound().mid(4000, 4000);
    QByteArray Right;
    // Each 4-byte stereo frame holds the left sample, then the right one, so the right sample
    // starts at offset 2 of every frame.
    for (int i = 2; i < Stereo.size(); i += 4)
        Right += Stereo.mid(i, 2);
    EXPECT_TRUE(Image.mid(46) == Right);
}

TEST_F(ClipboardTest, ACopyPastesIntoTheDocumentThatReplacedItsSource)
{
    LoadSound(2, true, 80000, 0);
    MainForm->SetupSelections(8000, 24000);
    MainForm->mnuCopyAllClick();
    ASSERT_TRUE(WaitIdle());
    const QByteArray Copied = Sound().mid(8000, 16000);

    // Another document in place of the first: stereo again, then mono with the channels mixed.
    LoadSound(2, true, 60000, 5000);
    const QByteArray Other = Sound();
    // An empty selection at 4000 makes the paste an insertion, so every byte of the other document
    // is kept on both sides of the copy.
    MainForm->SetupSelections(4000, 4000);
    MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteAllKeep);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Sound() == Other.left(4000) + Copied + Other.mid(4000));

    LoadSound(1, false, 30000, 9000);
    const QByteArray Mono = Sound();
    QStringList Shown;
    // Answer 2 picks the third choice, Mix Channels, counting from 0; the expected sound below is
    // the mix.
    AnswerChannelDialog(2, &Shown);
    MainForm->SetupSelections(2000, 2000);
    MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteAllKeep);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Shown, QStringList({"Paste (Stereo to Mono):", "Use Left Channel", "Use Right Channel",
                                  "Mix Channels", "2"}));
    QByteArray Mixed;
    // The average of each frame is taken in int, so L + R cannot overflow qint16, and it is
    // truncated toward zero: L = -3 and R = 0 give -1, while 32767 and 32767 give 32767.
    for (int i = 0; i < Copied.size(); i += 4) {
        const int L = qFromLittleEndian<qint16>(Copied.constData() + i);
        const int R = qFromLittleEndian<qint16>(Copied.constData() + i + 2);
        uchar Sample[2];
        qToLittleEndian<qint16>(qint16((L + R) / 2), Sample);
        Mixed.append(reinterpret_cast<const char*>(Sample), 2);
    }
    // The 16000 copied stereo bytes become 8000 mono bytes, inserted at byte 2000 (frame 1000).
    EXPECT_TRUE(Sound() == Mono.left(2000) + Mixed + Mono.mid(2000));
}

TEST_F(ClipboardTest, CutPutsTheSelectionOnTheClipboardAndTakesItOut)
{
    LoadSound(1, false, 50000);
    MainForm->SetupSelections(10000, 30000);
    const QByteArray Before = Sound();
    MainForm->mnuCutclick(CoolEditOstrelPopup->Cut1);
    ASSERT_TRUE(WaitIdle());
    // The 20000 bytes from 10000 to 30000 reach the clipboard as a mono image, and the document
    // shrinks from 50000 to 30000 bytes.
    EXPECT_TRUE(ClipboardWave() == WaveImage(1, Before.mid(10000, 20000)));
    EXPECT_TRUE(Sound() == Before.left(10000) + Before.mid(30000));
    EXPECT_EQ(UndoKind, 19);

    // Clear / Delete leaves the clipboard alone.
    MainForm->SetupSelections(0, 2000);
    // The Clear item goes through the same handler as Cut, but it only removes bytes: 30000 less
    // 2000 leaves 28000, and the clipboard keeps the image of the cut.
    MainForm->mnuCutclick(CoolEditOstrelPopup->ClearItem);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(ClipboardWave() == WaveImage(1, Before.mid(10000, 20000)));
    EXPECT_EQ(SampleDataLength, 28000);
}

TEST_F(ClipboardTest, MonoIntoStereoOffersTheDestinationAndCancelChangesNothing)
{
    LoadSound(2, true, 40000);
    SetClipboardWave(WaveImage(1, Staircase(4000, 100)));
    const QByteArray Before = Sound();
    const QByteArray Image = ClipboardWave();
    QStringList Shown;
    // Answer -1 cancels the channel dialog.
    AnswerChannelDialog(-1, &Shown);
    MainForm->SetupSelections(400, 800);
    MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteAllKeep);
    // No WaitIdle follows, because the cancelled paste returns with no worker started; the checks
    // below show that no state and no undo were touched.
    EXPECT_EQ(Shown, QStringList({"Paste (Mono to Stereo):", "Use Left Channel", "Use Right Channel",
                                  "Use Both Channels", "2"}));
    EXPECT_FALSE(MainForm->IsBusy());
    EXPECT_EQ(MainForm->CurrentThread, nullptr);
    EXPECT_TRUE(Sound() == Before);
    EXPECT_EQ(UndoKind, 0);
    EXPECT_TRUE(ClipboardWave() == Image);
}

TEST_F(ClipboardTest, TheOlderWaveTypeIsReadToo)
{
    LoadSound(1, false, 10000);
    auto* Data = new QMimeData;
    // The image is offered under the "audio/x-wav" type, not through SetClipboardWave, so this
    // checks that the paste reads that MIME type as well.
    Data->setData(QStringLiteral("audio/x-wav"), WaveImage(1, Staircase(600, 300)));
    QGuiApplication::clipboard()->setMimeData(Data);
    ASSERT_TRUE(ClipboardHasWave());
    MainForm->mnuPasteToNewClick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Sound() == Staircase(600, 300));
    EXPECT_EQ(MainForm->DocumentName, "Untitled.wav") << "the new document is not the file open before";
}

// The new document is as long as the clip, counted in the clip's own frames: a mono clip of an odd
// number of samples over a stereo document keeps its last sample.
TEST_F(ClipboardTest, PasteToNewKeepsTheWholeClipWhateverTheDocumentBefore)
{
    const struct {
        int DocumentChannels;
        quint16 ClipChannels;
        qint32 ClipBytes;
    } Cases[] = {{2, 1, 2}, {2, 1, 6}, {2, 1, 1358}, {1, 2, 4000}, {2, 2, 4000}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.ClipChannels << "-channel clip of " << Case.ClipBytes
                                        << " bytes over a " << Case.DocumentChannels << "-channel document");
        LoadSound(Case.DocumentChannels, true, 40000);
        const QByteArray Clip = Staircase(Case.ClipBytes, 500);
        SetClipboardWave(WaveImage(Case.ClipChannels, Clip));
        // Refreshes the edit items from the clipboard just set, so the Paste to New action
        // reflects it before it is triggered.
        MainForm->UpdateEditItems();
        EditItem(&TCoolEditOstrelPopup::PasteToNewItem)->trigger();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(ChannelCount, Case.ClipChannels);
        EXPECT_EQ(SampleDataLength, Case.ClipBytes);
        EXPECT_TRUE(Sound() == Clip);
    }
}

TEST_F(ClipboardTest, PasteToNewWithoutADocumentMakesOneAndLeavesTheWindowIdle)
{
    // Clearing FileLoaded has Paste to New start with no open document.
    FileLoaded = false;
    SetClipboardWave(WaveImage(2, Staircase(8000, 40), 32000));
    MainForm->mnuPasteToNewClick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(FileLoaded);
    EXPECT_EQ(ChannelCount, 2);
    EXPECT_EQ(SampleRate, 32000u);
    EXPECT_EQ(SampleDataLength, 8000);
    EXPECT_TRUE(Sound() == Staircase(8000, 40));
    EXPECT_EQ(MainForm->DocumentName, "Untitled.wav");
    EXPECT_TRUE(MainForm->isEnabled());
    EXPECT_FALSE(MainForm->UndoItemEnabled()) << "nothing to undo";
}

TEST_F(ClipboardTest, BadImagesAreRefusedBeforeAnythingMoves)
{
    const QByteArray Data = Staircase(400, 7);
    const QByteArray Good = WaveImage(1, Data);
    // Returns a copy of the valid image with Bytes written over it at Offset. Offsets follow the
    // header layout: 4 RIFF size, 8 "WAVE", 12 "fmt ", 20 format, 22 channels, 24 rate, 32 block
    // align, 34 bits, 42 data size.
    auto Patched = [&Good](int Offset, const QByteArray& Bytes) {
        QByteArray Image = Good;
        Image.replace(Offset, Bytes.size(), Bytes);
        return Image;
    };
    struct TCase {
        const char* Name;
        QByteArray Image;
        bool Message;  // "Pasted sample must be 16 bit!"
    };
    // The valid image up to the "data" chunk is 38 bytes; a 12-byte "LIST" chunk with a 4-byte
    // body follows it, for a total of 50.
    QByteArray NoData = Good.left(38) + Hex("4c495354 04000000 00000000");  // a "LIST" chunk, no "data"
    // The RIFF size is set to 0x2a = 42, that is 50 bytes less the 8 of the RIFF head, so the
    // missing "data" chunk is the only fault in this image.
    NoData.replace(4, 4, Hex("2a000000"));
    const TCase Cases[] = {
        {"not RIFF", Patched(0, "RIFX"), false},
        {"not WAVE", Patched(8, "AVI "), false},
        {"no fmt chunk", Patched(12, "junk"), false},
        {"fmt chunk cut short", Good.left(30), false},
        {"not PCM", Patched(20, Hex("0300")), false},
        {"8 bits", Patched(34, Hex("0800")), true},
        {"24 bits", Patched(34, Hex("1800")), true},
        {"three channels", Patched(22, Hex("0300")), false},
        {"block align not two bytes a channel", Patched(32, Hex("0400")), false},
        {"rate 0", Patched(24, Hex("00000000")), false},
        {"no data chunk", NoData, false},
        {"data chunk with no frame present", Good.left(46), false},
        {"RIFF size too small for the chunks", Patched(4, Hex("04000000")), false},
        {"empty", QByteArray(), false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        LoadSound(1, false, 20000);
        MainForm->SetupSelections(1000, 3000);
        const TDocState Before = State();
        SetClipboardWave(Case.Image);
        // Each image is tried through three paste commands in turn: paste at the selection, paste
        // into a segment, and paste to a new document.
        for (int Paste = 0; Paste < 3; ++Paste) {
            ScriptedMessages Boxes;
            // Only the two wrong-bit-depth images expect the error box; the other images are
            // refused with no box expected.
            if (Case.Message)
                Boxes.Expect("Pasted sample must be 16 bit!", plat::mtError, plat::mbOK, plat::mrOk);
            if (Paste == 0)
                MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteAllKeep);
            else if (Paste == 1)
                MainForm->PasteIntoSegment2Click();
            else
                MainForm->mnuPasteToNewClick();
            EXPECT_FALSE(MainForm->IsBusy());
            EXPECT_EQ(MainForm->CurrentThread, nullptr);
        }
        // An empty difference between the state snapshots means none of the three attempts changed
        // the document.
        EXPECT_EQ(Difference(State(), Before), "");
        EXPECT_EQ(UndoKind, 0);
        // Nothing read from a refused image is left in the clipboard stream.
        EXPECT_EQ(ClipboardStream->GetSize(), 0);
    }
}

TEST_F(ClipboardTest, ADataChunkLongerThanTheImagePastesTheFramesPresent)
{
    LoadSound(1, false, 20000);
    // 601 bytes are 300 whole frames and one odd byte.
    QByteArray Image = WaveImage(1, Staircase(601, 11));  // an odd byte at the end
    Image.replace(42, 4, Hex("40420f00"));                // claims 1,000,000 bytes
    SetClipboardWave(Image);
    const QByteArray Before = Sound();
    MainForm->SetupSelections(100, 100);
    MainForm->mnuPasteAllKeepClick(CoolEditOstrelPopup->mnuPasteAllKeep);
    ASSERT_TRUE(WaitIdle());
    // Only the 300 whole frames present, 600 bytes, are inserted at byte 100; the odd byte and the
    // claimed length past the end of the image are dropped.
    EXPECT_TRUE(Sound() == Before.left(100) + Staircase(600, 11) + Before.mid(100));
}
