#pragma once
// The "Batch sample transfer" dialog: sends a list of sound files to a sampler.
// One long-lived instance, created by the program body and reached through BatchTrans; owned by the
// program body, used on the main thread only.

#include <QDialog>

class TBatchTrans : public QDialog {
    Q_OBJECT
public:
    explicit TBatchTrans(QWidget* Parent = nullptr);
};

extern TBatchTrans* BatchTrans;
