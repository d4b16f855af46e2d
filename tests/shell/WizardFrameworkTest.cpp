// The page framework under the configuration wizard: the order of the page events on Next, Back and
// Finish, the caption format, the cancel hook, pages removed while linked or shown, and the component
// list's names.

#include "tests/support/TestSupport.h"

#include "shell/HostDialogRunner.h"
#include "shell/Wizard.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A wizard of Count pages "P0".."P<n>" linked in order, logging every event.
class LoggingWizard : public TelWizard {
public:
    // Each page's handlers append "<name>.<event>" to Log, so one list shows the whole order of
    // events. OnValidate returns Complete when it is called, so a test can flip Complete to make
    // the shown page incomplete.
    explicit LoggingWizard(int Count)
    {
        // The %s takes the shown page's Title, as the checks of "Set up - P0" and "Set up - P3"
        // show.
        SetCaption(QStringLiteral("Set up - %s"));
        for (int I = 0; I < Count; ++I) {
            auto* Page = new TelWizardPage;
            Page->setObjectName(QStringLiteral("P%1").arg(I));
            Page->Title = Page->objectName();
            const QString N = Page->objectName();
            Page->OnFirstEnter = [this, N](QObject*) { Log << N + ".first"; };
            Page->OnEnter = [this, N](QObject*) { Log << N + ".enter"; };
            Page->OnNext = [this, N](QObject*) { Log << N + ".next"; };
            Page->OnBack = [this, N](QObject*) { Log << N + ".back"; };
            Page->OnValidate = [this, N](QObject*, QString&) {
                Log << N + ".validate";
                return Complete;
            };
            Pages->Add(Page);
        }
        // Links each page to the next one; the last page has no next page, and there Next reads
        // "&Finish".
        for (int I = 0; I + 1 < Count; ++I)
            Pages->Page(I)->SetNextPage(Pages->Page(I + 1));
        OnFinish = [this](QObject*) { Log << "finish"; };
    }

    QStringList Log;
    bool Complete = true;
    bool RefuseCancel = false;

protected:
    // Logs every cancel request; throwing EAbort when RefuseCancel is set stops the cancel, and
    // the wizard stays open.
    void CancelHook() override
    {
        Log << "cancel";
        if (RefuseCancel)
            throw EAbort();
    }
};

// Runs Wizard with Play acting on it, shown.
bool Play(TelWizard& Wizard, const std::function<void()>& Acts, TelWizardPage* Start = nullptr)
{
    // Swaps the runner so Execute shows the dialog, runs Acts while it is up, and returns whether
    // it was accepted; the previous runner is put back afterwards.
    const THostDialogRunner Previous = SetHostDialogRunner([&](QDialog& Dialog) {
        Dialog.show();
        Acts();
        const bool Ok = Dialog.result() == QDialog::Accepted;
        Dialog.hide();
        return Ok;
    });
    const bool Ok = Wizard.Execute(Start);
    SetHostDialogRunner(Previous);
    return Ok;
}

}  // namespace

TEST(WizardFramework, PageEventsRunInOrderAndBackRetracesThePathTaken)
{
    LoggingWizard W(4);
    TelWizardPage* P0 = W.Pages->Page(0);
    TelWizardPage* P1 = W.Pages->Page(1);
    TelWizardPage* P2 = W.Pages->Page(2);
    TelWizardPage* P3 = W.Pages->Page(3);
    // P1 jumps over P2; P3's own back link points elsewhere.
    P1->SetNextPage(P3);
    P3->SetBackPage(P2);
    const bool Finished = Play(W, [&] {
        EXPECT_EQ(W.Log, (QStringList{"P0.first", "P0.validate", "P0.enter"}));
        EXPECT_EQ(W.windowTitle(), "Set up - P0");
        EXPECT_FALSE(W.BBack->isEnabled());
        EXPECT_EQ(W.BBack->text(), "< &Back");
        EXPECT_EQ(W.BCancel->text(), "&Cancel");
        EXPECT_EQ(W.BNext->text(), "&Next >");
        // Clearing here leaves in the expected log below only the events the clicks cause.
        W.Log.clear();
        W.BNext->click();
        W.BNext->click();
        EXPECT_EQ(W.CurrentPage(), P3);
        EXPECT_EQ(W.BNext->text(), "&Finish");
        EXPECT_EQ(W.windowTitle(), "Set up - P3");
        W.BBack->click();
        EXPECT_EQ(W.CurrentPage(), P1) << "back along the path, not the page's own back link";
        W.BBack->click();
        // With Complete false, P1 validates as incomplete on entry and Next is disabled.
        // ValidateCurrentPage asks the page again, logging a second P1.validate, and Next is
        // usable again.
        W.Complete = false;
        W.BNext->click();
        EXPECT_FALSE(W.BNext->isEnabled());
        W.Complete = true;
        W.ValidateCurrentPage();
        W.BNext->click();
        W.BNext->click();
    });
    EXPECT_TRUE(Finished);
    // OnFirstEnter fires only at a page's first entry in a run, so revisits log just validate and
    // enter; each entry validates before it enters.
    EXPECT_EQ(W.Log, (QStringList{"P0.next", "P1.first", "P1.validate", "P1.enter",         //
                                  "P1.next", "P3.first", "P3.validate", "P3.enter",         //
                                  "P3.back", "P1.validate", "P1.enter",                     //
                                  "P1.back", "P0.validate", "P0.enter",                     //
                                  "P0.next", "P1.validate", "P1.enter", "P1.validate",      //
                                  "P1.next", "P3.validate", "P3.enter",                     //
                                  "P3.next", "finish"}));
    // After the run the back links follow the path taken: P3's link, set to P2, now points to P1,
    // from which P3 was reached.
    EXPECT_EQ(P0->BackPage(), nullptr);
    EXPECT_EQ(P3->BackPage(), P1);

    // A second run enters every page afresh.
    W.Log.clear();
    // Rejecting at once still logs P0.first, so a new run calls OnFirstEnter again.
    Play(W, [&] { W.reject(); });
    EXPECT_EQ(W.Log.mid(0, 1), QStringList{"P0.first"});
}

TEST(WizardFramework, TheCancelHookCanKeepTheWizardOpen)
{
    LoggingWizard W(2);
    int Cancels = 0;
    // OnCancel is the page list's event; counting it shows that it fires only after the hook lets
    // the cancel through.
    W.Pages->SetOnCancel([&](QObject*) { ++Cancels; });
    const bool Finished = Play(W, [&] {
        W.RefuseCancel = true;
        W.BCancel->click();
        EXPECT_TRUE(W.isVisible());
        EXPECT_EQ(Cancels, 0) << "the hook refused before the event";
        W.RefuseCancel = false;
        W.BCancel->click();
        EXPECT_FALSE(W.isVisible());
    });
    EXPECT_FALSE(Finished);
    EXPECT_EQ(Cancels, 1);
    // The hook ran for both clicks, while the event fired once.
    EXPECT_EQ(W.Log.count("cancel"), 2);
}

TEST(WizardFramework, RemovedPagesLeaveTheLinksAndTheListAndTheShownPageMovesOn)
{
    LoggingWizard W(4);
    TelWizardPage* P0 = W.Pages->Page(0);
    TelWizardPage* P1 = W.Pages->Page(1);
    TelWizardPage* P2 = W.Pages->Page(2);
    TelWizardPage* P3 = W.Pages->Page(3);
    P2->SetBackPage(P1);
    P3->SetBackPage(P2);
    // Deleting a linked page splices it out: its predecessor's next link and its successor's back
    // link skip over it, and its name leaves the component list.
    delete P2;
    EXPECT_EQ(P1->NextPage(), P3);
    EXPECT_EQ(P3->BackPage(), P1);
    EXPECT_EQ(W.Pages->Components(), (QStringList{"P0", "P1", "P3"}));

    Play(W, [&] {
        W.BNext->click();
        ASSERT_EQ(W.CurrentPage(), P1);
        // Deleting the shown page shows its next page in its place and retitles the window.
        delete P1;
        EXPECT_EQ(W.CurrentPage(), P3);
        EXPECT_EQ(W.windowTitle(), "Set up - P3");
        EXPECT_EQ(P0->NextPage(), P3);
        W.reject();
    });
    // Deleting the first page makes the next remaining page the first.
    delete P0;
    EXPECT_EQ(W.FirstPage(), P3) << "a removed first page is forgotten";
    EXPECT_EQ(W.Pages->Count(), 1);
}

TEST(WizardFramework, TheComponentListResolvesNamesOfItsOwnersComponents)
{
    QObject Owner;
    auto* A = new QObject(&Owner);
    A->setObjectName(QStringLiteral("A"));
    auto* B = new QObject(&Owner);
    B->setObjectName(QStringLiteral("B"));
    TelComponentList List(&Owner);
    QStringList Inserted;
    List.OnInsert = [&](QObject*, QObject* Component) { Inserted << Component->objectName(); };
    // Names are looked up among Owner's children. A name with no such child is skipped; the rest
    // keep the given order, and each one fires OnInsert.
    List.SetComponents({"B", "Missing", "A"});
    EXPECT_EQ(List.Components(), (QStringList{"B", "A"}));
    EXPECT_EQ(Inserted, (QStringList{"B", "A"}));
    EXPECT_EQ(List.Item(2), nullptr);
    // A deleted component drops out of the list by itself.
    delete B;
    EXPECT_EQ(List.Components(), QStringList{"A"});
    // With A already listed, inserting it again and then removing it leaves one entry, so Remove
    // takes out a single entry.
    List.Insert(0, A);
    List.Remove(A);
    EXPECT_EQ(List.Count(), 1);
    List.Delete(0);
    EXPECT_EQ(List.Count(), 0);
}
