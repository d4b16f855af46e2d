#pragma once
// The "Request sample" dialog: lists the samples a SCSI sampler holds, through the driver of the chosen
// profile (CurrentDriver), and lets the user pick one to receive. One long-lived instance, created by
// the program body and reached through SReqForm; main thread only.
//
// The Sampler Transfer dialog's "List samples" calls RequestSample (it hides itself meanwhile and
// shows itself again afterwards). The listing starts when the dialog is shown and runs until the
// driver's list done; "Receive" stays disabled until then and is enabled only when rows arrived.
// Cancel during the listing aborts the driver and closes the dialog once the driver has ended the
// listing, so no operation is left running when RequestSample returns; the rows and the failure of a
// cancelled listing are dropped without a box.

#include <QDialog>
#include <QtGlobal>

#include <memory>
#include <optional>

class QPushButton;
class QTreeWidget;
class TSampleListView;

class TSReqForm : public QDialog {
    Q_OBJECT
public:
    explicit TSReqForm(QWidget* Parent = nullptr);
    ~TSReqForm() override;

    // Shows the dialog modally, lists the samples and answers the number of the sample chosen with
    // "Receive" (or a double click); nothing after Cancel. The caller then receives it.
    std::optional<qint32> RequestSample();

    // The steps RequestSample runs, for a caller that shows the dialog itself: before showing,
    // "Receive" disabled and the list emptied; after the dialog closed with OK, the chosen number.
    void PrepareRequest();
    std::optional<qint32> ChosenSample() const;
    // The listing started by the show has not ended yet.
    bool Listing() const { return FListing != nullptr; }

    QTreeWidget* SampleList;     // "Available samples:": "#", "Name", "Size", "Bits", "Type"
    QPushButton* ReceiveButton;  // "Receive", the default button
    QPushButton* CancelButton;   // "Cancel"

    void FormShow();
    void ReceiveClick();
    void CancelClick();
    // Every way of closing (OK, Cancel, Escape, the title bar) goes through here.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    struct TListing;
    void ListingStep(const std::shared_ptr<TListing>& Listing);
    void ListDone(const std::shared_ptr<TListing>& Listing);
    void ShowRows(const TListing& Listing);
    bool StatusInactive() const;

    std::shared_ptr<TListing> FListing;  // the listing in flight
};

extern TSReqForm* SReqForm;
