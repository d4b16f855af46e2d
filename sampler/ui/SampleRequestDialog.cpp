/*
 * Lists a sampler's samples through CurrentDriver and lets the user pick one to receive. Each show
 * starts a listing: BeginSamplerOperation readies the link, ListingStep then runs on the main
 * thread and asks the driver to fill the rows of a TListing, and ListDone ends it. FListing holds
 * the listing in flight, and each callback carries its own shared pointer to that listing. This
 * keeps the rows alive past the dialog and lets a completion tell whether it still belongs to the
 * current listing. Closing without OK during a listing only marks it cancelled and aborts the
 * driver; ListDone then closes the dialog.
 */
#include "sampler/ui/SampleRequestDialog.h"

#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "sampler/SampleListView.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/SamplerOperation.h"
#include "sampler/StatusPanel.h"
#include "sampler/ui/SamplerDialogRunner.h"
#include "sampler/ui/SamplerHost.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TSReqForm* SReqForm = nullptr;

// One listing: the rows the driver fills (kept alive until the driver has ended, whatever happens to
// the dialog) and whether the user cancelled it.
struct TSReqForm::TListing {
    TSampleListView Rows;
    bool Cancelled = false;

    // Changed is called as the driver adds or clears rows, so the view can follow the listing
    // before it ends.
    explicit TListing(TSampleListView::TChanged Changed)
        : Rows(std::move(Changed))
    {
    }
};

TSReqForm::TSReqForm(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SReqForm"));
    setWindowTitle(QStringLiteral("Request sample"));

    SampleList = new QTreeWidget;
    SampleList->setObjectName(QStringLiteral("SampleList"));
    SampleList->setRootIsDecorated(false);
    SampleList->setSelectionMode(QAbstractItemView::SingleSelection);
    SampleList->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Size"),
                                 QStringLiteral("Bits"), QStringLiteral("Type")});
    // Pixel widths of "#", "Name", "Size", "Bits" and "Type"; the last three headers are centred,
    // as their cells are in ShowRows.
    const int Widths[] = {27, 241, 70, 40, 46};
    for (int Column = 0; Column < 5; ++Column) {
        SampleList->setColumnWidth(Column, Widths[Column]);
        if (Column >= 2)
            SampleList->headerItem()->setTextAlignment(Column, Qt::AlignCenter);
    }

    ReceiveButton = new QPushButton(QStringLiteral("Receive"));
    ReceiveButton->setObjectName(QStringLiteral("ReceiveButton"));
    ReceiveButton->setDefault(true);
    // Receive stays off until a listing has ended with at least one row (ListDone).
    ReceiveButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* Group = new QGroupBox(QStringLiteral("Available samples:"));
    auto* GroupLayout = new QVBoxLayout(Group);
    GroupLayout->addWidget(SampleList);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(ReceiveButton);
    Buttons->addWidget(CancelButton);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Group, 1);
    Layout->addLayout(Buttons);
    resize(480, 300);

    connect(ReceiveButton, &QPushButton::clicked, this, [this] { ReceiveClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelClick(); });
    // A double click goes through the same checks as the button, so it does nothing while a
    // listing runs.
    connect(SampleList, &QTreeWidget::itemDoubleClicked, this, [this] { ReceiveClick(); });
}

TSReqForm::~TSReqForm() = default;

std::optional<qint32> TSReqForm::RequestSample()
{
    // The list is emptied before the show, so the listing the show starts fills an empty view.
    PrepareRequest();
    if (RunSamplerDialog(*this) != QDialog::Accepted)
        return std::nullopt;
    return ChosenSample();
}

void TSReqForm::PrepareRequest()
{
    ReceiveButton->setEnabled(false);
    SampleList->clear();
}

std::optional<qint32> TSReqForm::ChosenSample() const
{
    // Reading result() here means a row left selected after Cancel yields no number.
    if (result() != QDialog::Accepted)
        return std::nullopt;
    const QTreeWidgetItem* Row = SampleList->currentItem();
    if (Row == nullptr)
        return std::nullopt;
    bool Ok = false;
    // The number is taken from the "#" column's text; text that is not a whole number gives
    // nothing.
    const qint32 Number = Row->text(0).toInt(&Ok);
    return Ok ? std::optional<qint32>(Number) : std::nullopt;
}

void TSReqForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Runs on every show; FormShow's own guard keeps a second show from starting a second listing.
    FormShow();
}

// Starts a listing: the link first, then the listing step.
void TSReqForm::FormShow()
{
    Q_ASSERT(plat::IsMainThread());
    // No new listing while one is in flight or when no driver is chosen.
    if (FListing != nullptr || CurrentDriver == nullptr)
        return;
    ReceiveButton->setEnabled(false);
    CancelButton->setEnabled(true);
    // The rows are shown as they arrive, while the listing is not cancelled.
    const auto Listing = std::make_shared<TListing>([Form = QPointer<TSReqForm>(this)] {
        if (Form != nullptr && Form->FListing != nullptr && !Form->FListing->Cancelled)
            Form->ShowRows(*Form->FListing);
    });
    // Set before the link is started, so Listing() is true and the show guard holds from this
    // point on.
    FListing = Listing;
    BeginSamplerOperation(*CurrentDriver, [this, Listing] {
        // The link's completion is moved to the main thread; the captured Listing keeps the rows
        // alive until ListingStep runs.
        plat::PostToMainThread(this, [this, Listing] { ListingStep(Listing); });
    });
}

// The link is ready (or failed): list, unless it failed or the user cancelled meanwhile.
void TSReqForm::ListingStep(const std::shared_ptr<TListing>& Listing)
{
    TSamplerClass* Driver = CurrentDriver;
    // A cancel during the link step, or a driver that went away, still ends through ListDone,
    // which then closes the dialog.
    if (Listing->Cancelled || Driver == nullptr) {
        ListDone(Listing);
        return;
    }
    QString Text;
    if (SamplerOperationFailed(*Driver, Text)) {
        // A failed link ends the listing here without ListDone: the dialog stays open with Receive
        // disabled, and a box appears only when the driver gave a text.
        FListing.reset();
        if (!Text.isEmpty())
            plat::ShowMessageBox(Text, QStringLiteral("Information"), plat::mtInformation, plat::mbOK);
        return;
    }
    // The driver fills Listing->Rows and reports its end; that report is moved to the main thread
    // as ListDone.
    Driver->ListSamples([this, Listing] { plat::PostToMainThread(this, [this, Listing] { ListDone(Listing); }); },
                        &Listing->Rows);
}

void TSReqForm::ListDone(const std::shared_ptr<TListing>& Listing)
{
    // A completion for any listing other than the one in flight does nothing.
    if (Listing != FListing)
        return;
    FListing.reset();
    // The status panel returns to InactiveText, which ReceiveClick requires before it accepts.
    if (SamplerHost != nullptr)
        SamplerHost->StatusPanel().SetText(InactiveText);
    if (Listing->Cancelled) {
        // The base done is called so that the override does not abort the driver a second time.
        QDialog::done(QDialog::Rejected);
        return;
    }
    ShowRows(*Listing);
    ReceiveButton->setEnabled(SampleList->topLevelItemCount() > 0);
    QString Text;
    // A failure the driver reports at the end of the listing is shown as an error; the rows that
    // arrived stay listed.
    if (CurrentDriver != nullptr && SamplerOperationFailed(*CurrentDriver, Text) && !Text.isEmpty())
        plat::ShowMessageBox(Text, QStringLiteral("Error"), plat::mtError, plat::mbOK);
}

// Brings the list view up to the driver's rows: new rows are appended; a list the driver cleared is
// shown anew.
void TSReqForm::ShowRows(const TListing& Listing)
{
    const QList<TSampleListRow> Rows = Listing.Rows.Rows();
    // Fewer rows than shown means the driver cleared its list: the view is rebuilt. With 3 rows
    // shown and 5 held, only rows 3 and 4 are appended; with 2 held, the view is cleared and rows
    // 0 and 1 are added.
    if (Rows.size() < SampleList->topLevelItemCount())
        SampleList->clear();
    for (qsizetype Index = SampleList->topLevelItemCount(); Index < Rows.size(); ++Index) {
        const TSampleListRow& Row = Rows[Index];
        auto* Item = new QTreeWidgetItem({Row.Number, Row.Name, Row.Size, Row.Bits, Row.Type});
        for (int Column = 2; Column < 5; ++Column)
            Item->setTextAlignment(Column, Qt::AlignCenter);
        SampleList->addTopLevelItem(Item);
    }
}

bool TSReqForm::StatusInactive() const
{
    // With no host there is no panel to check, so the status counts as inactive.
    return SamplerHost == nullptr || SamplerHost->StatusPanel().Text() == InactiveText;
}

void TSReqForm::ReceiveClick()
{
    // Refuses while a listing runs, with no rows, with no selected row, or while the status panel
    // shows an operation.
    if (FListing != nullptr || CurrentDriver == nullptr || SampleList->topLevelItemCount() == 0
        || SampleList->currentItem() == nullptr || !SampleList->currentItem()->isSelected() || !StatusInactive())
        return;
    accept();
}

void TSReqForm::CancelClick()
{
    reject();
}

void TSReqForm::done(int Result)
{
    // A close during a listing is deferred: the first one marks it cancelled, disables both
    // buttons and aborts the driver; further closes are ignored until ListDone closes with
    // Rejected.
    if (Result != QDialog::Accepted && FListing != nullptr) {
        // The dialog closes when the driver has ended the listing (ListDone).
        if (!FListing->Cancelled) {
            FListing->Cancelled = true;
            ReceiveButton->setEnabled(false);
            CancelButton->setEnabled(false);
            if (CurrentDriver != nullptr)
                CurrentDriver->Abort();
        }
        return;
    }
    // A close without OK after the listing has ended still aborts the driver.
    if (Result != QDialog::Accepted && CurrentDriver != nullptr)
        CurrentDriver->Abort();
    QDialog::done(Result);
    // The document redraws after every close; after OK, the wave display is also marked for a
    // redraw.
    if (Result == QDialog::Accepted)
        WaveNeedsRedraw = true;
    if (DocWindow != nullptr)
        DocWindow->RequestRepaint();
}
