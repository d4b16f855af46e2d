// A process command that fails leaves the document, its modified mark and its undo as they were, and
// its progress window has gone before the error box shows.

#include "tests/shell/EditDocumentFixture.h"

#include "engine/FileAndMemoryStream.h"
#include "engine/ProcessThread.h"
#include "engine/ui/NormaliseDialog.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace edittest;

namespace {

// Reads the whole undo store from position 0 into one array, so the store's bytes can be compared
// before and after the command; it leaves the store's position at its end.
QByteArray UndoBytes()
{
    QByteArray Bytes(qint32(UndoStore->GetSize()), Qt::Uninitialized);
    UndoStore->SetPosition(0);
    UndoStore->ReadBuffer(Bytes.data(), Bytes.size());
    return Bytes;
}

}  // namespace

using ProcessFailureTest = EditCommandTest;

// Normalise with "D.C. center" on has nothing to scale in one sample or in a range of equal samples.
TEST_F(ProcessFailureTest, NormaliseWithNothingToScaleLeavesTheEarlierEditUndoable)
{
    const struct {
        const char* Name;
        bool SavedSinceTheEdit;
        qint32 From;
        qint32 To;
    } Cases[] = {
        {"one sample, document modified", false, 3000, 3002},
        {"equal samples, document saved since the edit", true, 6000, 6400},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A fresh sound for each case, so no edit or saved caption carries over from the case
        // before.
        LoadSound(1, false, 10000);
        const TDocState Original = State();
        MainForm->SetupSelections(0, 4000);
        // Inverting 0..4000 puts an undo entry in place, which the failing command must leave
        // untouched.
        MainForm->Invert1Click();
        ASSERT_TRUE(WaitIdle());
        SampleStore->SetPosition(6000);
        // 400 bytes of one value give the range 6000..6400 of the second case nothing to scale.
        SampleStore->WriteBuffer(QByteArray(400, '\x11').constData(), 400);  // 200 equal samples
        // A caption without the modified mark is how this case shows the document as saved after
        // the edit.
        if (Case.SavedSinceTheEdit)
            MainForm->setWindowTitle(QStringLiteral("song.wav - Ostrel"));
        MainForm->SetupSelections(Case.From, Case.To);

        const TDocState Before = State();
        const QString Caption = MainForm->windowTitle();
        const QByteArray UndoData = UndoBytes();
        const quint8 Kind = UndoKind;
        const QString UndoCaption = MainForm->UndoItemCaption();
        ASSERT_TRUE(MainForm->UndoItemEnabled());

        SetHostDialogRunner([](QDialog& Dialog) {
            auto* Form = qobject_cast<TNormForm*>(&Dialog);
            if (Form != nullptr)
                Form->DCCentreBox->setChecked(true);
            return Form != nullptr;
        });
        ScriptedMessages Boxes;
        Boxes.Expect(ProcessingErrorMessage, plat::mtError, plat::mbOK, plat::mrOk);
        std::vector<bool> ProgressShownWithBox;
        // Setting an empty handler returns the scripted one, which the wrapper below forwards to
        // after noting whether the progress window still exists.
        const plat::TMessageHandler Scripted = plat::SetMessageHandler({});
        plat::SetMessageHandler([&](const plat::TMessageRequest& Request) {
            ProgressShownWithBox.push_back(MainForm->ProgressForm != nullptr);
            return Scripted(Request);
        });
        MainForm->Normalise1Click();
        ASSERT_TRUE(WaitIdle());
        // The scripted handler goes back before the check, so later boxes do not reach the
        // wrapper.
        plat::SetMessageHandler(Scripted);
        Boxes.VerifyAllShown();

        // Exactly one box, and it came up with no progress window open.
        EXPECT_EQ(ProgressShownWithBox, std::vector<bool>{false}) << "the progress window closes first";
        EXPECT_EQ(Difference(State(), Before), "");
        EXPECT_EQ(MainForm->windowTitle(), Caption);
        EXPECT_TRUE(UndoBytes() == UndoData);
        EXPECT_EQ(UndoKind, Kind);
        EXPECT_EQ(MainForm->UndoItemCaption(), UndoCaption);
        EXPECT_TRUE(MainForm->UndoItemEnabled());

        // The undo entry still works: undoing restores the first 4000 bytes as loaded.
        Undo();
        EXPECT_EQ(State().Sound.left(4000), Original.Sound.left(4000)) << "the inversion is undone";
    }
}
