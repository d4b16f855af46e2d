#pragma once
// TelWizardPage: one page of a TelWizard, a plain panel that fills the wizard's page area. Pages are
// linked by NextPage and BackPage; the wizard follows NextPage forward and, once a page was reached
// by Next, sets its BackPage to the page it came from, so Back retraces the path taken. Main thread.
//
// The events, in the order the wizard runs them when it enters a page: OnFirstEnter (only the first
// time the page is entered in a run), OnValidate (Next is enabled exactly when it returns true; a page
// without it is always complete), OnEnter. OnNext runs when the page is left with Next, OnBack when it
// is left with Back.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class TelWizardPage : public QWidget {
    Q_OBJECT
public:
    explicit TelWizardPage(QWidget* Parent = nullptr);
    // Tells the pages and the wizard that refer to this page that it goes (PageGoing).
    ~TelWizardPage() override;

    TelWizardPage* NextPage() const { return FNextPage; }
    TelWizardPage* BackPage() const { return FBackPage; }
    // Each runs the wizard's refresh routine. When the page named here is destroyed, the reference
    // moves on to that page's own next (respectively back) page.
    void SetNextPage(TelWizardPage* Page);
    void SetBackPage(TelWizardPage* Page);

    QString Title;

    std::function<void(QObject* Sender)> OnFirstEnter;
    std::function<void(QObject* Sender)> OnEnter;
    std::function<void(QObject* Sender)> OnNext;
    std::function<void(QObject* Sender)> OnBack;
    // True when the page's input is complete; Message may say what is missing.
    std::function<bool(QObject* Sender, QString& Message)> OnValidate;

    // Runs OnValidate; true without it.
    bool Validate(QString& Message);

    // Set when the page is entered; the wizard clears it when a run starts.
    bool Entered = false;
    // The owning wizard's refresh routine (Next and Back for the current page); set by the wizard.
    std::function<void()> Refresh;

signals:
    // The page is being destroyed; its links can still be read.
    void PageGoing(TelWizardPage* Page);

private:
    void Link(QPointer<TelWizardPage>& Slot, QMetaObject::Connection& Watch, TelWizardPage* Page, bool Next);

    QPointer<TelWizardPage> FNextPage;
    QPointer<TelWizardPage> FBackPage;
    QMetaObject::Connection FNextWatch;
    QMetaObject::Connection FBackWatch;
};
