#pragma once
// The "Change bars and beats" dialog: the bars and beats of the loop, typed into BarsEdit and BeatsEdit.
//
// Main thread. The Edit menu's "Show Tempo" and the bars and beats panels create it with the main window
// as owner, run it modally and delete it. Keys are seen by the form first: Enter in either edit closes
// with OK when both are whole numbers; Esc closes with Cancel. However it closes, valid numbers are
// applied to the main window's bars and beats and the result becomes OK.

#include <QDialog>

class QLineEdit;
class TMainForm;

// The edits' values and whether both are whole numbers; kept between showings, recomputed from the edits.
extern qint32 TempoBars;
extern qint32 TempoBeats;
extern bool TempoValid;

class TTpoForm : public QDialog {
    Q_OBJECT

public:
    TTpoForm(TMainForm& Window, QWidget* Owner);

    QLineEdit* BarsEdit;  // bars
    QLineEdit* BeatsEdit;  // beats

    // The edits show the main window's bars and beats.
    void FormShow();
    // Either edit.
    void EditChange(QObject* Sender);
    void EditKeyPress(QObject* Sender, QChar Key);
    void FormKeyPress(QObject* Sender, QChar Key);
    // Every close: applies valid numbers and makes the result OK.
    void FormClose();

    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TMainForm& FWindow;
};
