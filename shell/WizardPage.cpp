/*
 * Keeps each page's NextPage and BackPage links current: setting a link watches the named page's
 * PageGoing signal, so when that page is destroyed the link moves on to that page's own next or
 * back page, and every change runs the wizard's Refresh routine.
 */
#include "shell/WizardPage.h"

TelWizardPage::TelWizardPage(QWidget* Parent)
    : QWidget(Parent)
{
    setAutoFillBackground(false);
}

TelWizardPage::~TelWizardPage()
{
    emit PageGoing(this);
}

void TelWizardPage::SetNextPage(TelWizardPage* Page)
{
    Link(FNextPage, FNextWatch, Page, true);
}

void TelWizardPage::SetBackPage(TelWizardPage* Page)
{
    Link(FBackPage, FBackWatch, Page, false);
}

void TelWizardPage::Link(QPointer<TelWizardPage>& Slot, QMetaObject::Connection& Watch, TelWizardPage* Page, bool Next)
{
    // Setting the page already linked returns here, so neither the watch nor Refresh is touched.
    if (Page == Slot)
        return;
    disconnect(Watch);
    Slot = Page;
    if (Page != nullptr)
        Watch = connect(Page, &TelWizardPage::PageGoing, this, [this, Next](TelWizardPage* Gone) {
            TelWizardPage* Successor = Next ? Gone->NextPage() : Gone->BackPage();
            // A gone page that pointed back at this page clears the link instead of making it
            // refer to itself.
            if (Successor == this)
                Successor = nullptr;
            // The slot still names Gone; SetNextPage/SetBackPage move it on.
            Next ? SetNextPage(Successor) : SetBackPage(Successor);
        });
    if (Refresh)
        Refresh();
}

bool TelWizardPage::Validate(QString& Message)
{
    return OnValidate ? OnValidate(this, Message) : true;
}
