#pragma once
// Host of the "Open Waveform" dialog for sound files. One long-lived instance, created by the program
// body and reached through OdForm; main thread only.

#include <QDialog>

class QCheckBox;

class TOdForm : public QDialog {
    Q_OBJECT
public:
    explicit TOdForm(QWidget* Parent = nullptr);

    QCheckBox* Chek = nullptr;  // "Auto Play", checked at start; its state is saved as a setting
};

extern TOdForm* OdForm;
