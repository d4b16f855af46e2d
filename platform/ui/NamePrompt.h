#pragma once
// The "Name Profile:" prompt: asks for the name under which settings are stored (a sampler profile,
// an effect preset). Made for one Store by the dialog that asks, which owns it and runs it through
// RunModalDialog. Main thread.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TPreNameF : public QDialog {
    Q_OBJECT

public:
    explicit TPreNameF(QWidget* Parent = nullptr);

    QLineEdit* NameEdit;
    QPushButton* OKButton;      // default, closes with Accepted
    QPushButton* CancelButton;  // closes with Rejected

protected:
    void showEvent(QShowEvent* Event) override;
};
