#pragma once
// The "Sensitivity" dialog: the sensitivity slider set by a percentage typed into PercentEdit.
//
// Main thread. The Edit menu's "Show Sensitivity" creates it with the main window as owner, runs it
// modally and deletes it. Keys are seen by the form first: Enter in the edit applies a valid
// percentage (0..100) to the slider and closes with OK; Esc closes with Cancel and changes nothing.

#include <QDialog>

class QLineEdit;
class TMainForm;

// The edit's value and whether it is a percentage; kept between showings, recomputed from the edit.
extern qint32 SensitivityValue;
extern bool SensitivityValid;

class TSForm : public QDialog {
    Q_OBJECT

public:
    TSForm(TMainForm& Window, QWidget* Owner);

    QLineEdit* PercentEdit;  // at most 3 characters

    // The edit shows the percentage the slider stands at now.
    void FormShow();
    void PercentEditChange(QObject* Sender);
    void PercentEditKeyPress(QObject* Sender, QChar Key);
    void FormKeyPress(QObject* Sender, QChar Key);

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TMainForm& FWindow;
};
