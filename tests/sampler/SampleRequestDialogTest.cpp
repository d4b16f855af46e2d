// The "Request sample" dialog against the SMDI driver and a simulated SMDI sampler: the rows it shows,
// when "Receive" may be used, the boxes after failures, and Cancel while the listing is in flight.

#include "engine/DocumentState.h"
#include "sampler/ui/SampleRequestDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/SamplerDialogRunner.h"
#include "tests/peers/smdi/SmdiSampler.h"
#include "tests/sampler/SampleWords.h"
#include "tests/sampler/SamplerDialogFixture.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>

namespace {

ScsiPeers::TSmdiStoredSample Stored(const QByteArray& Name, const QByteArray& LittleEndian)
{
    ScsiPeers::TSmdiStoredSample Sample;
    Sample.Name = Name;
    Sample.Words = quint32(LittleEndian.size() / 2);
    Sample.Data = LittleEndian;
    for (qsizetype I = 0; I + 1 < Sample.Data.size(); I += 2)
        std::swap(Sample.Data[I], Sample.Data[I + 1]);  // SMDI carries the words big-endian
    return Sample;
}

QStringList RowTexts(const QTreeWidget& List, int Row)
{
    QStringList Texts;
    for (int Column = 0; Column < List.columnCount(); ++Column)
        Texts << List.topLevelItem(Row)->text(Column);
    return Texts;
}

class SampleRequestDialogTest : public SamplerDialogTest {
protected:
    void SetUp() override
    {
        SamplerDialogTest::SetUp();
        Gate = std::make_shared<TGatedTarget>(Sampler);
        Attach(Gate);
        StoreProfile(QStringLiteral("SMDI"), 1);
        Choose(QStringLiteral("SMDI"));
    }
    void TearDown() override
    {
        Gate->Release();
        Dialog.hide();
        SamplerDialogTest::TearDown();
    }

    // Shows the dialog as the Sampler Transfer dialog does and waits for the listing to end.
    void ListAndWait()
    {
        Dialog.PrepareRequest();
        Dialog.show();
        ASSERT_TRUE(WaitUntil([&] { return !Dialog.Listing(); }));
    }

    void Select(int Row) { Dialog.SampleList->setCurrentItem(Dialog.SampleList->topLevelItem(Row)); }

    std::shared_ptr<ScsiPeers::TSmdiSampler> Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
    std::shared_ptr<TGatedTarget> Gate;
    TSReqForm Dialog;
};

TEST_F(SampleRequestDialogTest, ShowsTheSamplersRowsAndAnswersTheChosenNumber)
{
    EXPECT_EQ(Dialog.windowTitle(), "Request sample");
    EXPECT_TRUE(Dialog.ReceiveButton->isDefault());
    Sampler->PutSample(0, Stored("NAME", StaircaseWords(1000, 1)));
    Sampler->PutSample(1, Stored("Snare", StaircaseWords(20, 2)));
    Sampler->PutSample(2, Stored("Hat", StaircaseWords(30, 3)));

    ListAndWait();
    ASSERT_EQ(Dialog.SampleList->topLevelItemCount(), 3);
    EXPECT_EQ(RowTexts(*Dialog.SampleList, 0), (QStringList{"0", "NAME", "2000 bytes", "16", "mono"}));
    EXPECT_TRUE(Dialog.ReceiveButton->isEnabled());
    EXPECT_EQ(Host.Panel.Text(), "Inactive");

    // Nothing is accepted without a selected row, or while the panel shows a transfer.
    Dialog.ReceiveButton->click();
    EXPECT_TRUE(Dialog.isVisible());
    Select(2);
    Host.Panel.SetText(QStringLiteral("Retrieving info #2"));
    Dialog.ReceiveButton->click();
    EXPECT_TRUE(Dialog.isVisible());
    Host.Panel.SetText(QStringLiteral("Inactive"));
    Dialog.ReceiveButton->click();
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dialog.ChosenSample(), 2);
}

TEST_F(SampleRequestDialogTest, AnEmptySamplerLeavesReceiveDisabledWithTheDriversText)
{
    ScriptedMessages Boxes;
    Boxes.Expect("No samples available for retrieval", plat::mtError, plat::mbOK, plat::mrOk);
    ListAndWait();
    Boxes.VerifyAllShown();
    EXPECT_EQ(Boxes.Shown().value(0).Caption, "Error");
    EXPECT_EQ(Dialog.SampleList->topLevelItemCount(), 0);
    EXPECT_FALSE(Dialog.ReceiveButton->isEnabled());
    Dialog.ReceiveClick();  // as a double click on the empty list
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Dialog.ChosenSample(), std::nullopt);
}

TEST_F(SampleRequestDialogTest, AFailedLinkIsReportedAsInformationAndListsNothing)
{
    Attach(nullptr);
    ScriptedMessages Boxes;
    Boxes.ExpectContaining("", plat::mrOk);
    ListAndWait();
    Boxes.VerifyAllShown();
    EXPECT_EQ(Boxes.Shown().value(0).Caption, "Information");
    EXPECT_FALSE(Boxes.Shown().value(0).Text.isEmpty());
    EXPECT_FALSE(Dialog.ReceiveButton->isEnabled());
}

TEST_F(SampleRequestDialogTest, CancelDuringTheListingDropsItsLateRowsWithoutABox)
{
    for (quint32 Number = 0; Number < 40; ++Number)
        Sampler->PutSample(Number, Stored("S" + QByteArray::number(Number), StaircaseWords(10, 1)));
    // Hold the bus once a few headers have gone: the listing is then in flight with rows shown.
    Gate->Hold([this] { return Sampler->Received().size() > 12; });
    Dialog.PrepareRequest();
    Dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return Gate->Holding() && Dialog.SampleList->topLevelItemCount() > 0; }));
    const int Shown = Dialog.SampleList->topLevelItemCount();

    ScriptedMessages Boxes;  // no box at all
    Dialog.CancelButton->click();
    EXPECT_TRUE(Dialog.isVisible()) << "the dialog waits for the driver's end";
    EXPECT_FALSE(Dialog.CancelButton->isEnabled());
    EXPECT_FALSE(Dialog.ReceiveButton->isEnabled());
    Gate->Release();
    ASSERT_TRUE(WaitUntil([&] { return !Dialog.isVisible(); }));
    // The driver has ended the listing; rows it reported before that may still be on their way.
    ASSERT_FALSE(Dialog.Listing());
    DeliverPostedEvents();
    EXPECT_EQ(Dialog.SampleList->topLevelItemCount(), Shown);
    EXPECT_FALSE(Dialog.ReceiveButton->isEnabled());
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Dialog.ChosenSample(), std::nullopt);
    EXPECT_EQ(Host.Panel.Text(), "Inactive");

    // The next listing starts afresh and lists everything.
    ListAndWait();
    EXPECT_EQ(Dialog.SampleList->topLevelItemCount(), 40);
    EXPECT_TRUE(Dialog.ReceiveButton->isEnabled());
}

// A sampler that answers every number fills the list to what a sampler holds, row for row, and the
// listing ends as any other.
TEST_F(SampleRequestDialogTest, ASamplerThatAnswersEveryNumberFillsTheListToWhatASamplerHolds)
{
    Sampler->SetFault(ScsiPeers::TSmdiFault::EveryNumber);
    ListAndWait();
    ASSERT_EQ(Dialog.SampleList->topLevelItemCount(), 1025);
    for (int Row = 0; Row < 1025; ++Row)
        ASSERT_EQ(Dialog.SampleList->topLevelItem(Row)->text(0), QString::number(Row));
    EXPECT_TRUE(Dialog.ReceiveButton->isEnabled());
    EXPECT_EQ(Host.Panel.Text(), "Inactive");
}

TEST_F(SampleRequestDialogTest, ReceivingTheSecondRowFromTheTransferDialogMakesThatSampleTheDocument)
{
    Sampler->PutSample(0, Stored("Kick", StaircaseWords(100, 1)));
    Sampler->PutSample(1, Stored("Snare", StaircaseWords(20, 2)));
    Sampler->PutSample(2, Stored("Hat", StaircaseWords(30, 3)));
    SReqForm = &Dialog;
    TSMDIForm Transfer;
    SMDIForm = &Transfer;
    Transfer.show();
    ASSERT_EQ(Transfer.ProfileCombo->currentText(), "SMDI");
    SetSamplerDialogRunner([this, &Transfer](QDialog& Shown) {
        EXPECT_EQ(&Shown, &Dialog);
        EXPECT_FALSE(Transfer.isVisible());
        Dialog.show();
        EXPECT_TRUE(WaitUntil([&] { return !Dialog.Listing(); }));
        Select(2);
        Dialog.ReceiveButton->click();
        return Dialog.result();
    });
    Transfer.ListClick();
    ASSERT_TRUE(WaitUntil([&] { return !Host.ReceivedNames.isEmpty(); }));
    SetSamplerDialogRunner({});
    EXPECT_EQ(Host.ReceivedNames, QStringList{"Hat.wav"});
    EXPECT_EQ(SampleDataLength, 60);
    QByteArray Document(60, '\0');
    Store->SetPosition(0);
    Store->ReadBuffer(Document.data(), 60);
    EXPECT_EQ(Document, StaircaseWords(30, 3));
    SMDIForm = nullptr;
    SReqForm = nullptr;
}

// The Sampler Transfer dialog, run modally as the program runs it, steps aside while "Request sample"
// is up and comes back after it without ending its own run.
TEST_F(SampleRequestDialogTest, TheTransferDialogStepsAsideWhileTheRequestDialogIsUp)
{
    Sampler->PutSample(0, Stored("Kick", StaircaseWords(100, 1)));
    SReqForm = &Dialog;
    TSMDIForm Transfer;
    SMDIForm = &Transfer;
    bool HiddenMeanwhile = false;
    bool ShownAfter = false;
    bool StillRunning = false;
    SetSamplerDialogRunner([&](QDialog&) {
        HiddenMeanwhile = !Transfer.isVisible();
        Dialog.show();
        EXPECT_TRUE(WaitUntil([&] { return !Dialog.Listing(); }));
        Dialog.CancelButton->click();
        return Dialog.result();
    });
    QTimer::singleShot(0, &Transfer, [&] {
        Transfer.ListClick();
        ShownAfter = Transfer.isVisible();
        // Closes the transfer dialog from its own run, unless that run has ended already.
        QTimer::singleShot(0, &Transfer, [&] {
            StillRunning = true;
            Transfer.reject();
        });
    });
    Transfer.exec();
    SetSamplerDialogRunner({});
    EXPECT_TRUE(HiddenMeanwhile);
    EXPECT_TRUE(ShownAfter);
    EXPECT_TRUE(StillRunning) << "hiding the dialog ended its modal run";
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    SMDIForm = nullptr;
    SReqForm = nullptr;
}

}  // namespace
