#pragma once
// TelWizard: a dialog that shows one page at a time from its page list, with Back, Next (Finish on a
// page without a next page) and Cancel. TelWizardPageList is its list of pages. Main thread only; a
// wizard is created for one run, run with Execute and deleted by its caller.
//
// A run: Execute(StartPage) clears every page's entered flag and shows the wizard modally. Its first
// showing runs FormShow, which enters the start page (the first page of the list when none is given).
// Next runs the current page's OnNext (and, on the last page, the wizard's OnFinish, after which the
// wizard closes with OK), enters the page's NextPage and makes the page it came from that page's
// BackPage. Back runs OnBack and enters BackPage. Cancel (the button, Escape, the window's close)
// runs CancelHook and then OnCancel; either may keep the wizard open by raising EAbort.

#include "platform/rtl/SysUtils.h"
#include "shell/ComponentList.h"
#include "shell/WizardPage.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QPushButton;
class QStackedWidget;
class TelWizard;

// Raised by a cancel hook or OnCancel to keep the wizard open; never shown.
class EAbort : public plat::Exception {
public:
    EAbort();
};

class TelWizardPageList : public TelComponentList {
public:
    explicit TelWizardPageList(TelWizard* Wizard);

    TelWizardPage* Page(int Index) const;
    // A page also goes into the wizard's page area, before OnInsert fires.
    void Insert(int Index, QObject* Component) override;
    // Setting either also sets the wizard's event of that name.
    void SetOnCancel(std::function<void(QObject* Sender)> Event);
    void SetOnFinish(std::function<void(QObject* Sender)> Event);
    const std::function<void(QObject* Sender)>& OnCancel() const { return FOnCancel; }
    const std::function<void(QObject* Sender)>& OnFinish() const { return FOnFinish; }

private:
    TelWizard* FWizard;
    std::function<void(QObject* Sender)> FOnCancel;
    std::function<void(QObject* Sender)> FOnFinish;
};

class TelWizard : public QDialog {
    Q_OBJECT
public:
    explicit TelWizard(QWidget* Owner = nullptr);
    // Runs OnDestroy.
    ~TelWizard() override;

    // A page is added to Pages (and to the page area) with Pages->Add.
    TelWizardPageList* Pages;
    QPushButton* BBack;
    QPushButton* BNext;
    QPushButton* BCancel;

    // Runs the wizard modally from StartPage (null: the first page) through the host dialog runner;
    // true when it closed with OK (Finish).
    bool Execute(TelWizardPage* StartPage = nullptr);

    // The caption is Caption with "%s" replaced by the current page's title.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Format);

    TelWizardPage* CurrentPage() const { return FCurrentPage; }
    // Entry 0 of the page list, looked up on first use.
    TelWizardPage* FirstPage();
    // Shows Page as the current page without running its enter events.
    void ShowPage(TelWizardPage* Page);
    // Next's text and action and Back's state for the current page.
    void RefreshButtons();
    // Next enabled exactly when the current page's input is complete.
    void ValidateCurrentPage();

    void BNextClick();
    void BBackClick();

    std::function<void(QObject* Sender)> OnCancel;
    std::function<void(QObject* Sender)> OnFinish;
    std::function<void(QObject* Sender)> OnDestroy;

    // Cancel is refused (the wizard stays open) when this raises EAbort; otherwise the wizard closes.
    void reject() override;

protected:
    // First showing of a run: the first step of Next, then every page gets the refresh routine.
    // Descendants extend it and call this first.
    virtual void FormShow();
    // Runs before OnCancel; may raise EAbort. Does nothing here.
    virtual void CancelHook();
    virtual QString BackText() const;
    virtual QString FinishText() const;
    virtual QString NextText() const;
    virtual QString CancelText() const;

    void showEvent(QShowEvent* Event) override;

private:
    friend class TelWizardPageList;

    void EnterPage(TelWizardPage* Page);
    void MakeCurrent(TelWizardPage* Page);
    void FocusPastCancel();
    void PageGoing(TelWizardPage* Page);
    void AddToPageArea(QObject* Component);

    QStackedWidget* FPageArea;
    QPointer<TelWizardPage> FCurrentPage;
    QPointer<TelWizardPage> FFirstPage;
    bool FFirstPageLookedUp = false;
    bool FShownOnce = false;
    bool FFirstStep = false;
    bool FNextCloses = false;
    QString FCaption = QStringLiteral("Wizard");
};
