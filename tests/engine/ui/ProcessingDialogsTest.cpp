// The processing parameter dialogs, driven directly (never run modally): what they offer as built and
// for the document, which entries enable OK, and the Remove silence dialog's run from OK to its
// completion on a real worker.

#include "engine/ui/SampleRateDialog.h"
#include "engine/ui/NormaliseDialog.h"
#include "engine/ui/ProgressWindow.h"
#include "engine/ui/QuantiseDialog.h"
#include "engine/ui/ConvertDialog.h"
#include "engine/ui/StripSilenceDialog.h"

#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/FileAndMemoryStream.h"
#include "platform/messages/MessageService.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// These strings are compared with the scripted message boxes, so the text, including the \r\n
// breaks, must match the dialog's own exactly.
const QString BothChannelsQuestion = QStringLiteral("Process will be applied to both channels.\r\n\r\nContinue?");
const QString NoFileMessage = QStringLiteral("Cannot create file to perform task;\r\nNot enough disk space?");

// Records, in order, what the dialogs asked of the main window.
class FakeMainWindow : public THeadlessDocumentWindow {
public:
    // Each logging override appends one line to Log, so tests can check both which calls the
    // dialogs made and their order.
    void SetStatusText(int Panel, const QString& Text) override
    {
        Log << QStringLiteral("status %1: %2").arg(Panel).arg(Text);
    }
    // Returns the flag SetCaptionModified last set, which tests also set directly before a run.
    bool CaptionModified() override { return Modified; }
    void SetCaptionModified(bool Value) override
    {
        Modified = Value;
        Log << (Value ? QStringLiteral("caption *") : QStringLiteral("caption"));
    }
    // Undo state is stored but not logged, and tests read it after the run.
    void EnableUndoItem(bool Enabled) override { UndoEnabled = Enabled; }
    void SetUndoItemCaption(const QString& Caption) override { UndoCaption = Caption; }
    void RequestRepaint() override { Log << QStringLiteral("repaint"); }

    QStringList Log;
    bool Modified = false;
    bool UndoEnabled = false;
    QString UndoCaption;
};

// Each test starts from reset document globals, with the sound and undo globals pointing at two
// streams this fixture owns.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetDocumentState();
        Window = std::make_unique<FakeMainWindow>();
        // Scratch files go under the test folder. One test swaps in a missing folder to make their
        // creation fail.
        Window->TempFolder = TestDir() + QStringLiteral("/tmp");
        Sound = std::make_unique<TFileAndMemoryStream>(true, 0, QString());
        Undo = std::make_unique<TFileAndMemoryStream>(true, 0, QString());
        SampleStore = Sound.get();
        UndoStore = Undo.get();
    }
    void TearDown() override
    {
        // The worker thread uses the stores, so teardown first waits for it to end. The stream
        // members are destroyed only after TearDown returns, which is why the global pointers are
        // cleared here first.
        EXPECT_TRUE(WaitUntil([&] { return Window->CurrentThread == nullptr; }));
        // Deletes any progress window still left; deleting null does nothing.
        delete Window->ProgressForm;
        EditScratchStream = nullptr;
        SampleStore = nullptr;
        UndoStore = nullptr;
        Window.reset();
        ResetDocumentState();
    }

    void LoadSamples(const std::vector<qint16>& Samples, int Channels)
    {
        // Each sample is stored as a little-endian 16-bit value, two bytes per sample.
        QByteArray Bytes(int(2 * Samples.size()), '\0');
        for (size_t i = 0; i < Samples.size(); ++i)
            qToLittleEndian<qint16>(Samples[i], Bytes.data() + 2 * i);
        // Truncates and rewinds first, so a reload inside a looping test replaces the previous
        // sound instead of overwriting only its start.
        Sound->SetSize(0);
        Sound->SetPosition(0);
        Sound->WriteBuffer(Bytes.constData(), Bytes.size());
        SampleDataLength = Bytes.size();
        ChannelCount = quint16(Channels);
        // Stereo sounds start with linked channels. The loop covers the whole sound, and the
        // selection list gets three default boundaries.
        LinkedChannels = Channels == 2;
        FileLoaded = true;
        LoopStart = 0;
        LoopEnd = quint32(SampleDataLength);
        Window->SelectionList.assign(3, TSelectionBoundary{});
    }

    // Reads Count bytes from the start of the stream and returns Count / 2 samples; an odd Count
    // drops its last byte.
    static std::vector<qint16> Samples(TFileAndMemoryStream& Store, qint32 Count)
    {
        QByteArray Bytes(Count, '\0');
        Store.SetPosition(0);
        Store.ReadBuffer(Bytes.data(), Count);
        std::vector<qint16> Found(Count / 2);
        for (size_t i = 0; i < Found.size(); ++i)
            Found[i] = qFromLittleEndian<qint16>(Bytes.constData() + 2 * i);
        return Found;
    }

    // Parent for every dialog under test.
    QWidget Owner;  // the main window
    std::unique_ptr<FakeMainWindow> Window;
    std::unique_ptr<TFileAndMemoryStream> Sound;
    std::unique_ptr<TFileAndMemoryStream> Undo;
};

// Counts the dialog's endings and keeps the last result.
struct Endings {
    // Hooks QDialog::finished, which fires on accept and reject alike. Last stays -1 while the
    // dialog has not finished.
    explicit Endings(QDialog& Dialog)
    {
        QObject::connect(&Dialog, &QDialog::finished, [this](int Result) {
            ++Count;
            Last = Result;
        });
    }
    int Count = 0;
    int Last = -1;
};

TEST_F(DialogsTest, EachDialogStartsAsDesigned)
{
    // Dialogs are built and inspected without being run.
    TNormForm Norm(&Owner);
    EXPECT_EQ(Norm.windowTitle(), QStringLiteral("Normalise"));
    EXPECT_EQ(Norm.PercentEdit->text(), QStringLiteral("100"));
    EXPECT_TRUE(Norm.OKButton->isEnabled());
    EXPECT_TRUE(Norm.RecutBox->isChecked());
    EXPECT_TRUE(Norm.DCCentreBox->isChecked());
    EXPECT_TRUE(Norm.windowFlags() & Qt::Tool);

    TBitForm Bit(&Owner);
    EXPECT_EQ(Bit.windowTitle(), QStringLiteral("Quantise"));
    EXPECT_EQ(Bit.LevelBar->minimum(), 0);
    EXPECT_EQ(Bit.LevelBar->maximum(), 8);
    EXPECT_EQ(Bit.LevelBar->value(), 4);

    TConvertForm Convert(&Owner);
    EXPECT_EQ(Convert.windowTitle(), QStringLiteral("Convert"));
    EXPECT_EQ(Convert.ChannelGroup->title(), QStringLiteral("Select channel:"));
    EXPECT_EQ(Convert.ChannelChoice, 2);
    EXPECT_FALSE(Convert.ListPrepared);

    TConRateForm Rate(&Owner);
    EXPECT_EQ(Rate.windowTitle(), QStringLiteral("Sample rate"));
    EXPECT_EQ(Rate.RateGroup->title(), QStringLiteral(" Select sample rate: "));
    const QStringList Rates{"48000", "44100", "22050", "11025"};
    ASSERT_EQ(Rate.RateBox->count(), Rates.size());
    for (int i = 0; i < Rates.size(); ++i)
        EXPECT_EQ(Rate.RateBox->itemText(i), Rates[i]);
    // With reset state no rate matches, so nothing is preselected and OK starts disabled.
    EXPECT_EQ(Rate.RateBox->currentIndex(), -1);
    EXPECT_EQ(Rate.RateBox->currentText(), QString());
    EXPECT_FALSE(Rate.OKButton->isEnabled());

    TStripForm Strip(&Owner);
    EXPECT_EQ(Strip.windowTitle(), QStringLiteral("Remove silence"));
    EXPECT_EQ(Strip.thresh->minimum(), 1);
    EXPECT_EQ(Strip.thresh->maximum(), 5000);
    EXPECT_EQ(Strip.thresh->value(), 1);
    EXPECT_EQ(Strip.gap->minimum(), 10);
    EXPECT_EQ(Strip.gap->maximum(), 15000);
    EXPECT_EQ(Strip.gap->value(), 2000);
    const QStringList Points{"Set between 'stripped' samples", "Keep old", "Recut"};
    ASSERT_EQ(Strip.PointsBox->count(), Points.size());
    for (int i = 0; i < Points.size(); ++i)
        EXPECT_EQ(Strip.PointsBox->itemText(i), Points[i]);
    EXPECT_EQ(Strip.CancelButton->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(Strip.OKButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(Strip.CoolBtn1->text(), QStringLiteral("Help"));
}

TEST_F(DialogsTest, NormaliseTakesOnlyAWholeNumberAndEnterOnlyWhileOkIsEnabled)
{
    // Only plain decimal digits are taken. A sign, a leading space, a decimal point or a dollar
    // prefix each refuses the text, as do the empty string and the eleven-digit 99999999999.
    struct Case {
        const char* Text;
        bool Accepted;
    } Cases[] = {
        {"80", true},   {"0", true},     {"100", true},  {"", false},    {"abc", false},
        {"5a", false},  {"-5", false},   {"+5", false},  {" 50", false}, {"50.5", false},
        {"$10", false}, {"99999999999", false},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Text);
        TNormForm Form(&Owner);
        Endings Ended(Form);
        Form.PercentEdit->setText(QString::fromLatin1(Row.Text));
        EXPECT_EQ(Form.OKButton->isEnabled(), Row.Accepted);

        // Return goes to the line edit itself. The dialog finishes, accepted, only while OK is
        // enabled; otherwise the key does nothing and Last stays -1.
        QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(Form.PercentEdit, &Enter);
        EXPECT_EQ(Ended.Count, Row.Accepted ? 1 : 0);
        EXPECT_EQ(Ended.Last, Row.Accepted ? QDialog::Accepted : -1);
    }
}

// The cursor column is restored over the whole height for Normalise, inside a one-row margin for the
// others, whenever each is shown and, for Quantise, whenever its level moves; OK gets the focus.
TEST_F(DialogsTest, ShowingRestoresTheCursorColumnFirst)
{
    // Collects the margin passed on each call of a dialog's RestoreCursorColumn hook.
    std::vector<int> Margins;
    const auto Record = [&](int Margin) { Margins.push_back(Margin); };

    TNormForm Norm(&Owner);
    Norm.RestoreCursorColumn = Record;
    Norm.show();
    EXPECT_EQ(Margins, std::vector<int>{0});

    Margins.clear();
    TBitForm Bit(&Owner);
    Bit.RestoreCursorColumn = Record;
    Bit.show();
    Bit.LevelBar->setValue(7);
    Bit.LevelBar->setValue(0);
    // One call comes from showing and one from each change of level: 1, 1, 1.
    EXPECT_EQ(Margins, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(Bit.focusWidget(), Bit.OKButton);

    Margins.clear();
    TConvertForm Convert(&Owner);
    Convert.RestoreCursorColumn = Record;
    Convert.show();
    // At 44100 the rate dialog finds an item to preselect, so its OK is enabled and can take the
    // focus.
    SampleRate = 44100;  // OK takes the focus only while enabled
    TConRateForm Rate(&Owner);
    Rate.RestoreCursorColumn = Record;
    Rate.show();
    // Convert and Sample rate each call the hook once, when shown.
    EXPECT_EQ(Margins, (std::vector<int>{1, 1}));
    EXPECT_EQ(Convert.focusWidget(), Convert.OKButton);
    EXPECT_EQ(Rate.focusWidget(), Rate.OKButton);
}

TEST_F(DialogsTest, ConvertOffersWhatTheDocumentCanBecome)
{
    // Channels sets the document's channel count and Choice the dialog's remembered choice. A
    // prepared list keeps its caption and items even though the document here is mono.
    struct Case {
        const char* Name;
        quint16 Channels;
        int Choice;
        bool Prepared;
        const char* Caption;
        QStringList Items;
        int Selected;
    } Cases[] = {
        {"mono", 1, 2, false, "Convert to stereo", {"Mono to stereo"}, 0},
        {"stereo, new dialog", 2, 2, false, "Convert to mono",
         {"Use Left Channel", "Use Right Channel", "Mix Channels"}, 2},
        {"stereo, remembered left", 2, 0, false, "Convert to mono",
         {"Use Left Channel", "Use Right Channel", "Mix Channels"}, 0},
        {"a list the paste prepared", 1, 2, true, "Paste (Stereo to Mono):",
         {"Use Left Channel", "Use Right Channel", "Mix Channels"}, 2},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        ChannelCount = Row.Channels;
        TConvertForm Form(&Owner);
        // For stereo the remembered choice picks the selected item. Mono offers one item, selected
        // whatever the choice.
        Form.ChannelChoice = Row.Choice;
        if (Row.Prepared) {
            Form.ListPrepared = true;
            Form.setWindowTitle(QString::fromLatin1(Row.Caption));
            Form.ChannelBox->addItems(Row.Items);
            Form.ChannelBox->setCurrentIndex(Row.Selected);
        }
        Form.show();
        EXPECT_EQ(Form.windowTitle(), QString::fromLatin1(Row.Caption));
        QStringList Items;
        for (int i = 0; i < Form.ChannelBox->count(); ++i)
            Items << Form.ChannelBox->itemText(i);
        EXPECT_EQ(Items, Row.Items);
        EXPECT_EQ(Form.ChannelBox->currentIndex(), Row.Selected);
    }
}

TEST_F(DialogsTest, SampleRateDialogPicksTheDocumentRateByHundreds)
{
    // Document rate and items are compared in hundreds. 44150 and 44100 both give 441, and 48099
    // gives 480 as 48000 does, but 44099 gives 440 and matches nothing.
    struct Case {
        quint32 Rate;
        int Selected;
        const char* Text;
    } Cases[] = {
        {22050, 2, "22050"}, {44150, 1, "44100"}, {48099, 0, "48000"}, {11025, 3, "11025"},
        {44099, -1, ""},  // 440 hundreds: no item
        {32000, -1, ""},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Rate);
        SampleRate = Row.Rate;
        TConRateForm Form(&Owner);
        Form.show();
        EXPECT_EQ(Form.RateBox->currentIndex(), Row.Selected);
        EXPECT_EQ(Form.RateBox->currentText(), QString::fromLatin1(Row.Text));
        // OK is enabled exactly when an item was preselected.
        EXPECT_EQ(Form.OKButton->isEnabled(), Row.Selected >= 0);
    }
}

TEST_F(DialogsTest, SampleRateEntryMustBeAWholeNumberInTheReadersRange)
{
    // RateOfText takes whole numbers from 1000 to 768000 and returns 0 for anything refused. That
    // covers out-of-range values, 4294967296 (one past the largest 32-bit unsigned value), signs,
    // decimals, a leading space and a dollar prefix.
    struct Case {
        const char* Text;
        quint32 Rate;  // 0: refused
    } Cases[] = {
        {"44100", 44100}, {"1000", 1000}, {"768000", 768000}, {"32000", 32000}, {"0", 0},
        {"999", 0},       {"768001", 0},  {"4294967296", 0},  {"", 0},          {"abc", 0},
        {"-44100", 0},    {"44.1", 0},    {" 44100", 0},      {"$AC44", 0},
    };
    SampleRate = 44100;
    TConRateForm Form(&Owner);
    Form.show();
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Text);
        EXPECT_EQ(TConRateForm::RateOfText(QString::fromLatin1(Row.Text)), Row.Rate);
        // Each edit re-evaluates OK, and the same form serves every row.
        Form.RateBox->setEditText(QString::fromLatin1(Row.Text));
        EXPECT_EQ(Form.OKButton->isEnabled(), Row.Rate != 0);
    }
    // Choosing the 11025 item after the last refused text enables OK again.
    Form.RateBox->setCurrentIndex(3);
    EXPECT_TRUE(Form.OKButton->isEnabled());
}

// ---- Remove silence -------------------------------------------------------------------------------

enum TKind { Silent, Loud };
// A run of frames that is either silent or loud.
struct TStretch {
    qint32 Frames;
    TKind Kind;
};

// Silent frames are 0; loud frames count up from 200 (left) and down from -200 (right).
std::vector<qint16> Compose(const std::vector<TStretch>& Layout, int Channels)
{
    // The frame counter runs across all stretches, so loud values depend on absolute position: in
    // Pause the second loud stretch starts at 200 + 3500 = 3700. A stereo frame holds the value
    // and its negation, so both channels are loud or silent together.
    std::vector<qint16> Samples;
    qint32 Frame = 0;
    for (const TStretch& Stretch : Layout)
        for (qint32 i = 0; i < Stretch.Frames; ++i, ++Frame) {
            // Frame % 30000 keeps loud values between 200 and 30199, inside the qint16 range.
            const qint16 Value = Stretch.Kind == Silent ? 0 : qint16(200 + Frame % 30000);
            Samples.push_back(Value);
            if (Channels == 2)
                Samples.push_back(qint16(-Value));
        }
    return Samples;
}

// 500 loud, 3000 silent and 500 loud frames make 4000 frames: 8000 bytes mono, 16000 stereo.
const std::vector<TStretch> Pause = {{500, Loud}, {3000, Silent}, {500, Loud}};

class StripFormTest : public DialogsTest {
protected:
    // A Remove silence dialog as the command prepares it, whose steps log into the window's log.
    TStripForm* MakeForm()
    {
        // The form is heap-allocated so a test can delete it while the worker still runs. A
        // threshold of 100 lies below the smallest loud magnitude of 200.
        auto* Form = new TStripForm(&Owner);
        Form->thresh->setValue(100);
        // Each step hook only logs, so Log records the run's steps in order among the window's
        // calls.
        Form->Steps.Starting = [this] { Window->Log << QStringLiteral("starting"); };
        Form->Steps.Ending = [this] { Window->Log << QStringLiteral("ending"); };
        Form->Steps.Finished = [this](qint32 From, qint32 To) {
            Window->Log << QStringLiteral("finished %1..%2").arg(From).arg(To);
        };
        Form->Steps.Recut = [this] { Window->Log << QStringLiteral("recut"); };
        return Form;
    }
};

// The sound with the pause removed.
std::vector<qint16> WithoutPause(int Channels)
{
    // Keeps frames 0..499 and 3500..3999, 1000 frames in all: 2000 bytes mono, 4000 stereo. These
    // are the ends of the finished ranges expected below.
    const std::vector<qint16> All = Compose(Pause, Channels);
    std::vector<qint16> Kept(All.begin(), All.begin() + 500 * Channels);
    Kept.insert(Kept.end(), All.begin() + 3500 * Channels, All.end());
    return Kept;
}

TEST_F(StripFormTest, OkRunsStripSilenceAndItsCompletionAfterTheDialogIsGone)
{
    // ChannelMode 3 runs without asking, and any other mode expects the both-channels question,
    // answered OK. PointsMode indexes the three point choices.
    struct Case {
        const char* Name;
        int Channels;
        quint8 ChannelMode;
        bool Undo;
        int PointsMode;
        bool Selection;  // frames 400..4000 selected, else nothing
        QStringList Log;
        std::vector<qint32> Points;  // positions afterwards
    } Cases[] = {
        {"mono, undo, keep the old points", 1, 3, true, 1, false,
         {"starting", "status 1: Removing silence...", "ending", "finished 0..2000", "caption *", "repaint"},
         {1400}},
        {"mono selection without undo, recut", 1, 3, false, 2, true,
         {"starting", "status 1: Removing silence...", "ending", "finished 800..2000", "caption *", "recut"},
         {}},
        {"stereo in one-channel mode, confirmed; points where it cut", 2, 1, true, 0, false,
         {"starting", "status 1: Removing silence...", "ending", "finished 0..4000", "caption *", "repaint"},
         {2000}},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        const std::vector<qint16> Before = Compose(Pause, Row.Channels);
        LoadSamples(Before, Row.Channels);
        // Bytes per frame, 2 for mono or 4 for stereo, used to turn frame positions into byte
        // offsets.
        const qint32 FrameBytes = 2 * Row.Channels;
        Window->Log.clear();
        Window->Modified = false;
        Window->EnableUndo = Row.Undo;
        Window->ChannelMode = Row.ChannelMode;
        if (Row.Selection) {
            Window->SelectionList.assign(4, TSelectionBoundary{});
            // In the mono case the selection runs from byte 800 to byte 8000, and the finished
            // range then runs from 800 to the new length, 2000.
            Window->SelStart = 400 * FrameBytes;
            Window->SelEnd = 4000 * FrameBytes;
        }
        UndoKind = 0;
        WaveNeedsRedraw = false;
        SlicePointCount = 1;
        // In mono this is byte 7400; after 3000 frames go, Keep old moves it to frame 700, byte
        // 1400.
        SlicePoints[1].Position = 3700 * FrameBytes;  // in the loud part after the pause
        SlicePoints[1].Channel = 1;
        // The entry after the single point holds the data length.
        SlicePoints[2].Position = SampleDataLength;
        // Copied before the run so the undo points can be compared with it afterwards.
        const TSlicePointArray PointsBefore = SlicePoints;

        ScriptedMessages Boxes;
        if (Row.ChannelMode != 3)
            Boxes.Expect(BothChannelsQuestion, plat::mtWarning, plat::mbOKCancel, plat::mrOk);
        TStripForm* Form = MakeForm();
        Form->PointsBox->setCurrentIndex(Row.PointsMode);
        Endings Ended(*Form);
        // The click accepts the dialog at once, while the removal goes on in a worker thread.
        Form->OKButton->click();
        EXPECT_EQ(Ended.Last, QDialog::Accepted);

        ASSERT_NE(Window->ProgressForm, nullptr);
        EXPECT_TRUE(Window->ProgressForm->isWindow());
        // The scan comes first; the undo copy follows only when it found silence.
        EXPECT_EQ(Window->ProgressForm->CoolLabel1->text(), QStringLiteral("Removing silence..."));
        EXPECT_NE(Window->CurrentThread, nullptr);
        delete Form;  // as the command does once the modal dialog returns

        // The completion arrives asynchronously, so the test waits until the log has as many
        // entries as expected, then compares them in order.
        ASSERT_TRUE(WaitUntil([&] { return Window->Log.size() == Row.Log.size(); }));
        EXPECT_EQ(Window->Log, Row.Log);
        Boxes.VerifyAllShown();

        const std::vector<qint16> After = WithoutPause(Row.Channels);
        // The length drops by 3000 frames: from 8000 to 2000 bytes mono, or from 16000 to 4000
        // stereo.
        EXPECT_EQ(SampleDataLength, qint32(2 * After.size()));
        EXPECT_EQ(Samples(*Sound, SampleDataLength), After);
        // View and loop now span the whole shortened sound.
        EXPECT_EQ(ViewStart, 0);
        EXPECT_EQ(ViewEnd, quint32(SampleDataLength));
        EXPECT_EQ(ViewLength, SampleDataLength);
        EXPECT_EQ(LoopStart, 0u);
        EXPECT_EQ(LoopEnd, quint32(SampleDataLength));
        EXPECT_TRUE(WaveNeedsRedraw);
        EXPECT_EQ(Window->ProgressForm, nullptr);
        EXPECT_EQ(Window->CurrentThread, nullptr);
        EXPECT_FALSE(Window->CancelRequested);
        // The point copy for undo is taken in every case, whether undo is on or off.
        EXPECT_EQ(UndoPointCount, 1);
        EXPECT_EQ(UndoPoints[1].Position, PointsBefore[1].Position);
        std::vector<qint32> Points;
        for (qint32 i = 1; i <= SlicePointCount; ++i)
            Points.push_back(SlicePoints[i].Position);
        // Keep old gives 1400. The stereo Set-between case leaves one point at the cut, frame 500
        // × 4 bytes = 2000. Recut leaves none.
        EXPECT_EQ(Points, Row.Points);

        if (Row.Undo) {
            EXPECT_EQ(UndoKind, 11);
            EXPECT_EQ(UndoRangeStart, quint32(Window->EditStart));
            // The undo range ends at the new length plus the 3000 removed frames, which is the
            // original length, and the undo store holds the original samples.
            EXPECT_EQ(UndoRangeEnd, quint32(SampleDataLength + 3000 * FrameBytes));
            EXPECT_EQ(Samples(*Undo, qint32(UndoRangeEnd)), Before);
            EXPECT_TRUE(Window->UndoEnabled);
            EXPECT_EQ(Window->UndoCaption, QStringLiteral("&Undo"));
            // WasUnmodified is set because Modified was false before the run.
            EXPECT_TRUE(WasUnmodified);
        } else {
            EXPECT_FALSE(Window->UndoEnabled);
            EXPECT_EQ(UndoKind, 0);
            EXPECT_EQ(EditScratchStream, nullptr);
            // Without undo, no scratch stream is left open and the temp folder holds no file.
            EXPECT_TRUE(QDir(Window->TempFolder).entryList(QDir::Files).isEmpty());
        }
        // LoadSamples does not reset these globals, so they are cleared before the next row.
        ScanPending = false;
        KeepPoints = false;
    }
}

// Cancel stops the run before anything moved: the document keeps its length, view, locators and mark.
TEST_F(StripFormTest, ACancelledRunLeavesTheDocumentAsItWas)
{
    // The run is repeated with undo on and off, and cancel must leave the sound alike in both.
    for (const bool Undo : {true, false}) {
        SCOPED_TRACE(Undo ? "undo on" : "undo off");
        const std::vector<qint16> Before = Compose(Pause, 1);
        LoadSamples(Before, 1);
        Window->Log.clear();
        Window->Modified = false;
        Window->EnableUndo = Undo;
        Window->UndoEnabled = false;
        // Non-default view and loop values show that a cancelled run leaves them untouched.
        ViewStart = 2000;
        ViewEnd = 6000;
        LoopStart = 400;
        LoopEnd = 7000;
        // The cancel request is set before the click, so the run is cancelled from its start.
        Window->CancelRequested = true;

        std::unique_ptr<TStripForm> Form(MakeForm());
        Form->OKButton->click();
        ASSERT_TRUE(WaitUntil([&] { return Window->CurrentThread == nullptr; }));

        // The run still starts, ends and repaints, but logs no finished range and no caption
        // change.
        EXPECT_EQ(Window->Log, (QStringList{"starting", "status 1: Removing silence...", "ending", "repaint"}));
        EXPECT_FALSE(Window->Modified);
        EXPECT_FALSE(Window->UndoEnabled);
        // The request flag is cleared once the run stops.
        EXPECT_FALSE(Window->CancelRequested);
        EXPECT_EQ(Samples(*Sound, SampleDataLength), Before);
        EXPECT_EQ(ViewStart, 2000);
        EXPECT_EQ(ViewEnd, 6000u);
        EXPECT_EQ(LoopStart, 400u);
        EXPECT_EQ(LoopEnd, 7000u);
    }
}

TEST_F(StripFormTest, DecliningTheBothChannelsQuestionLeavesTheDocumentAlone)
{
    const std::vector<qint16> Before = Compose(Pause, 2);
    LoadSamples(Before, 2);
    // Mode 2 on a stereo sound asks the both-channels question, and the script answers Cancel.
    Window->ChannelMode = 2;
    Window->EnableUndo = true;
    // A non-zero undo kind that must survive, showing that no undo copy was started.
    UndoKind = 5;

    ScriptedMessages Boxes;
    Boxes.Expect(BothChannelsQuestion, plat::mtWarning, plat::mbOKCancel, plat::mrCancel);
    std::unique_ptr<TStripForm> Form(MakeForm());
    Endings Ended(*Form);
    Form->OKButton->click();

    // The dialog still finishes once, but nothing is logged and no worker or progress window is
    // made.
    EXPECT_EQ(Ended.Count, 1);
    EXPECT_TRUE(Window->Log.isEmpty());
    EXPECT_EQ(Window->CurrentThread, nullptr);
    EXPECT_EQ(Window->ProgressForm, nullptr);
    EXPECT_EQ(UndoKind, 5);
    EXPECT_EQ(Samples(*Sound, SampleDataLength), Before);
}

TEST_F(StripFormTest, NothingRunsWithoutADocumentOrWithALoopOfFiftyBytesOrLess)
{
    struct Case {
        const char* Name;
        bool Loaded;
        quint32 LoopStart;
        quint32 LoopEnd;
    } Cases[] = {
        {"no document", false, 0, 16000},
        {"a loop of 50 bytes", true, 100, 150},
        {"an empty loop", true, 400, 400},
        {"L after R", true, 400, 100},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        LoadSamples(Compose(Pause, 1), 1);
        // Only FileLoaded is cleared in the first case; the samples stay in the store.
        FileLoaded = Row.Loaded;
        LoopStart = Row.LoopStart;
        LoopEnd = Row.LoopEnd;
        Window->EnableUndo = true;
        UndoKind = 0;
        std::unique_ptr<TStripForm> Form(MakeForm());
        Endings Ended(*Form);
        Form->OKButton->click();
        // OK still accepts the dialog, but no step runs and the 8000-byte sound is unchanged.
        EXPECT_EQ(Ended.Last, QDialog::Accepted);
        EXPECT_TRUE(Window->Log.isEmpty());
        EXPECT_EQ(Window->CurrentThread, nullptr);
        EXPECT_EQ(UndoKind, 0);
        EXPECT_EQ(SampleDataLength, 8000);
    }
}

TEST_F(StripFormTest, AScratchFileThatCannotBeMadeIsReportedAndTheWindowUnlocked)
{
    LoadSamples(Compose(Pause, 1), 1);
    Window->EnableUndo = false;
    // A temp folder that does not exist makes the scratch file impossible to create.
    Window->TempFolder = TestDir() + QStringLiteral("/missing");

    ScriptedMessages Boxes;
    Boxes.Expect(NoFileMessage, plat::mtError, plat::mbOK, plat::mrOk);
    std::unique_ptr<TStripForm> Form(MakeForm());
    Form->OKButton->click();

    // The run starts and ends, but shows no finished range, caption change or repaint after the
    // error.
    EXPECT_EQ(Window->Log, (QStringList{"starting", "status 1: Removing silence...", "ending"}));
    EXPECT_EQ(Window->CurrentThread, nullptr);
    EXPECT_EQ(Window->ProgressForm, nullptr);
    EXPECT_EQ(EditScratchStream, nullptr);
    EXPECT_EQ(SampleDataLength, 8000);
}

TEST_F(StripFormTest, HelpShowsTopic52AndKeepsTheDialogOpen)
{
    std::unique_ptr<TStripForm> Form(MakeForm());
    std::vector<int> Topics;
    // Help calls the ShowHelp step with its context instead of ending the dialog.
    Form->Steps.ShowHelp = [&](int Context) { Topics.push_back(Context); };
    Endings Ended(*Form);
    Form->CoolBtn1->click();
    EXPECT_EQ(Topics, std::vector<int>{52});
    EXPECT_EQ(Ended.Count, 0);
}

}  // namespace
