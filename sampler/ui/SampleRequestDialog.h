#pragma once
// The "Request sample" dialog: lists the samples of a SCSI sampler to receive one.
// One long-lived instance, created by the program body and reached through SReqForm; owned by the
// program body, used on the main thread only.

#include <QDialog>

class TSReqForm : public QDialog {
    Q_OBJECT
public:
    explicit TSReqForm(QWidget* Parent = nullptr);
};

extern TSReqForm* SReqForm;
