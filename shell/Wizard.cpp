/*
 * Runs a modal multi-page wizard dialog. Inserting a page through TelWizardPageList adds it to the
 * stacked page area and connects its PageGoing signal, so a removed page leaves the wizard.
 * Execute sets the button texts, resets each page's Entered flag and runs the dialog; the first
 * show then runs BNextClick in first-step mode to enter the start page. Next runs OnNext, then
 * moves to NextPage, or calls OnFinish and accepts when there is none; it records the page it came
 * from with SetBackPage, and Back follows BackPage.
 */
#include "shell/Wizard.h"

#include "shell/HostDialogRunner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Format with one "%s" argument; "%%" stands for "%".
QString FormatCaption(const QString& Format, const QString& Argument)
{
    // Only the first "%s" takes Argument; later ones, other pairs and a trailing lone "%" are
    // copied as they are. Example: "Step %s of 100%%" with "Two" gives "Step Two of 100%".
    QString Result;
    bool Used = false;
    for (qsizetype I = 0; I < Format.size(); ++I) {
        if (Format[I] == u'%' && I + 1 < Format.size()) {
            if (Format[I + 1] == u'%') {
                Result += u'%';
                ++I;
                continue;
            }
            if (Format[I + 1] == u's' && !Used) {
                Result += Argument;
                Used = true;
                ++I;
                continue;
            }
        }
        Result += Format[I];
    }
    return Result;
}

}  // namespace

EAbort::EAbort()
    : plat::Exception(QStringLiteral("Operation aborted"))
{
}

// ---- the page list --------------------------------------------------------------------------------------

TelWizardPageList::TelWizardPageList(TelWizard* Wizard)
    : TelComponentList(Wizard)
    , FWizard(Wizard)
{
}

// Null when the item is not a TelWizardPage.
TelWizardPage* TelWizardPageList::Page(int Index) const
{
    return qobject_cast<TelWizardPage*>(Item(Index));
}

void TelWizardPageList::Insert(int Index, QObject* Component)
{
    // The page joins the stack before the list; components that are not pages are only listed.
    FWizard->AddToPageArea(Component);
    TelComponentList::Insert(Index, Component);
}

void TelWizardPageList::SetOnCancel(std::function<void(QObject*)> Event)
{
    // The list keeps a copy, but the wizard is what fires the event.
    FOnCancel = Event;
    FWizard->OnCancel = std::move(Event);
}

void TelWizardPageList::SetOnFinish(std::function<void(QObject*)> Event)
{
    FOnFinish = Event;
    FWizard->OnFinish = std::move(Event);
}

// ---- the wizard -----------------------------------------------------------------------------------------

TelWizard::TelWizard(QWidget* Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("Wizard"));
    setWindowTitle(FCaption);
    setModal(true);

    Pages = new TelWizardPageList(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    FPageArea = new QStackedWidget(this);

    auto* Line = new QFrame(this);
    Line->setFrameShape(QFrame::HLine);
    Line->setFrameShadow(QFrame::Sunken);

    BBack = new QPushButton(this);
    BBack->setObjectName(QStringLiteral("BBack"));
    BNext = new QPushButton(this);
    BNext->setObjectName(QStringLiteral("BNext"));
    BCancel = new QPushButton(this);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    // Enter presses Next.
    BNext->setDefault(true);
    for (QPushButton* Button : {BBack, BNext, BCancel})
        Button->setMinimumWidth(75);
    connect(BBack, &QPushButton::clicked, this, [this] { BBackClick(); });
    connect(BNext, &QPushButton::clicked, this, [this] { BNextClick(); });
    // Cancel goes through reject so CancelHook and OnCancel run.
    connect(BCancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(BBack);
    Buttons->addWidget(BNext);
    Buttons->addSpacing(12);
    Buttons->addWidget(BCancel);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(FPageArea, 1);
    Layout->addWidget(Line);
    Layout->addLayout(Buttons);
    resize(500, 360);
}

TelWizard::~TelWizard()
{
    // OnDestroy runs while the pages are still listed.
    if (OnDestroy)
        OnDestroy(this);
    // Pages go with the page area; nothing is to be shown in their place any more.
    for (int I = 0; I < Pages->Count(); ++I)
        if (TelWizardPage* Page = Pages->Page(I)) {
            // Cuts the pages' links so a page that outlives the wizard calls nothing in it.
            disconnect(Page, &TelWizardPage::PageGoing, this, nullptr);
            Page->Refresh = nullptr;
        }
}

bool TelWizard::Execute(TelWizardPage* StartPage)
{
    // The button texts are virtual: set them here, where a descendant's are in place.
    BBack->setText(BackText());
    BNext->setText(NextText());
    BCancel->setText(CancelText());
    // With no start page, the first show enters FirstPage().
    FCurrentPage = StartPage;
    for (int I = 0; I < Pages->Count(); ++I)
        if (TelWizardPage* Page = Pages->Page(I))
            Page->Entered = false;
    if (StartPage != nullptr)
        FPageArea->setCurrentWidget(StartPage);
    // Stays Rejected unless BNextClick accepts on finishing.
    setResult(QDialog::Rejected);
    const bool Finished = RunHostDialog(*this);
    // Reset so the next Execute's first show runs FormShow again.
    FShownOnce = false;
    return Finished;
}

void TelWizard::SetCaption(const QString& Format)
{
    FCaption = Format;
    // Applies at once to the current title; MakeCurrent reformats on each page change.
    setWindowTitle(FormatCaption(FCaption, FCurrentPage != nullptr ? FCurrentPage->Title : QString()));
}

TelWizardPage* TelWizard::FirstPage()
{
    // Cached; PageGoing clears the cache when the first page leaves.
    if (!FFirstPageLookedUp) {
        FFirstPage = Pages->Page(0);
        FFirstPageLookedUp = true;
    }
    return FFirstPage;
}

void TelWizard::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Only the first showEvent of each run enters a page.
    if (FShownOnce)
        return;
    FShownOnce = true;
    FormShow();
}

void TelWizard::FormShow()
{
    // FFirstStep makes BNextClick enter the current or first page without OnNext or a back link.
    // It is cleared even when that throws.
    FFirstStep = true;
    try {
        BNextClick();
    } catch (...) {
        FFirstStep = false;
        throw;
    }
    FFirstStep = false;
    FocusPastCancel();
    // Set after the first step; a page calls Refresh to update the buttons.
    for (int I = 0; I < Pages->Count(); ++I)
        if (TelWizardPage* Page = Pages->Page(I))
            Page->Refresh = [this] { RefreshButtons(); };
}

void TelWizard::BNextClick()
{
    try {
        TelWizardPage* From = FCurrentPage;
        TelWizardPage* Target = nullptr;
        bool Finishing = false;
        if (FFirstStep) {
            Target = FCurrentPage != nullptr ? FCurrentPage.data() : FirstPage();
        } else if (From != nullptr) {
            // OnNext may change NextPage, so NextPage is read after it.
            if (From->OnNext)
                From->OnNext(From);
            if (From->NextPage() == nullptr) {
                Finishing = true;
                if (OnFinish)
                    OnFinish(this);
            }
            // Read again after OnFinish.
            Target = From->NextPage();
        } else {
            Target = FirstPage();
        }

        if (Target != nullptr) {
            FPageArea->setCurrentWidget(Target);
            FocusPastCancel();
            EnterPage(Target);
            MakeCurrent(Target);
        }
        RefreshButtons();
        // The back link is kept only for real forward moves to a different page.
        if (Target != nullptr && !FFirstStep && From != nullptr && From != Target)
            Target->SetBackPage(From);
        if (Finishing)
            accept();
    } catch (...) {
        // 0 is QDialog::Rejected; the exception still propagates.
        setResult(0);
        throw;
    }
}

void TelWizard::BBackClick()
{
    TelWizardPage* From = FCurrentPage;
    if (From == nullptr || From->BackPage() == nullptr)
        return;
    // OnBack may change BackPage, so it is read again.
    if (From->OnBack)
        From->OnBack(From);
    TelWizardPage* Target = From->BackPage();
    if (Target == nullptr)
        return;
    MakeCurrent(Target);
    FPageArea->setCurrentWidget(Target);
    FocusPastCancel();
    EnterPage(Target);
    RefreshButtons();
}

void TelWizard::ShowPage(TelWizardPage* Page)
{
    if (Page == nullptr)
        return;
    FPageArea->setCurrentWidget(Page);
    MakeCurrent(Page);
    FocusPastCancel();
    // Validates without the enter hooks.
    ValidateCurrentPage();
    RefreshButtons();
}

void TelWizard::RefreshButtons()
{
    const bool HasNext = FCurrentPage != nullptr && FCurrentPage->NextPage() != nullptr;
    // The last page shows Finish; Back is enabled only with a back page.
    BNext->setText(HasNext ? NextText() : FinishText());
    BBack->setEnabled(FCurrentPage != nullptr && FCurrentPage->BackPage() != nullptr);
}

void TelWizard::ValidateCurrentPage()
{
    if (FCurrentPage == nullptr)
        return;
    QString Message;
    // The validation message is dropped.
    BNext->setEnabled(FCurrentPage->Validate(Message));
}

void TelWizard::reject()
{
    try {
        // EAbort from CancelHook or OnCancel keeps the dialog open; any other exception is ignored
        // and the dialog closes.
        CancelHook();
        if (OnCancel)
            OnCancel(this);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    QDialog::reject();
}

void TelWizard::CancelHook() {}

QString TelWizard::BackText() const
{
    return QStringLiteral("< &Back");
}

QString TelWizard::FinishText() const
{
    return QStringLiteral("&Finish");
}

QString TelWizard::NextText() const
{
    return QStringLiteral("&Next >");
}

QString TelWizard::CancelText() const
{
    return QStringLiteral("&Cancel");
}

void TelWizard::EnterPage(TelWizardPage* Page)
{
    // Execute clears Entered, so OnFirstEnter runs once per page per run.
    if (!Page->Entered && Page->OnFirstEnter)
        Page->OnFirstEnter(Page);
    QString Message;
    BNext->setEnabled(Page->Validate(Message));
    if (Page->OnEnter)
        Page->OnEnter(Page);
    Page->Entered = true;
}

void TelWizard::MakeCurrent(TelWizardPage* Page)
{
    FCurrentPage = Page;
    setWindowTitle(FormatCaption(FCaption, Page->Title));
}

void TelWizard::FocusPastCancel()
{
    // Walks the focus chain from Cancel to the first visible, enabled, tab-focusable widget of
    // this dialog. Next gets focus instead when the walk finds none, comes back to Cancel, or
    // lands on Back.
    QWidget* Next = BCancel->nextInFocusChain();
    while (Next != nullptr && Next != BCancel) {
        if (isAncestorOf(Next) && Next->isVisibleTo(this) && Next->isEnabled() && (Next->focusPolicy() & Qt::TabFocus))
            break;
        Next = Next->nextInFocusChain();
    }
    if (Next == nullptr || Next == BCancel || Next == BBack)
        Next = BNext;
    Next->setFocus();
}

void TelWizard::AddToPageArea(QObject* Component)
{
    auto* Page = qobject_cast<TelWizardPage*>(Component);
    // Non-page components get no page-area slot.
    if (Page == nullptr)
        return;
    FPageArea->addWidget(Page);
    connect(Page, &TelWizardPage::PageGoing, this, [this](TelWizardPage* Gone) { PageGoing(Gone); });
}

void TelWizard::PageGoing(TelWizardPage* Page)
{
    // If the leaving page was current, its NextPage, or else the first page, is shown; with
    // neither, or only itself, just the buttons refresh.
    Pages->Remove(Page);
    FPageArea->removeWidget(Page);
    if (Page == FFirstPage) {
        FFirstPage = nullptr;
        FFirstPageLookedUp = false;
    }
    if (Page != FCurrentPage)
        return;
    FCurrentPage = nullptr;
    TelWizardPage* Successor = Page->NextPage() != nullptr ? Page->NextPage() : FirstPage();
    if (Successor != nullptr && Successor != Page)
        ShowPage(Successor);
    else
        RefreshButtons();
}
