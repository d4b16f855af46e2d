#pragma once
// The Normalise dialog: the target percentage and the "Re-cut sample" and "D.C. center" choices.
//
// Main thread. The Normalise command creates it with the main window as owner, fills PercentEdit and the two
// boxes, sets RestoreCursorColumn, shows it modally, reads the three values back when the result is
// Accepted, and deletes it. OK is enabled only while PercentEdit holds a whole number.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TNormForm : public QDialog {
    Q_OBJECT

public:
    explicit TNormForm(QWidget* Owner);

    QLineEdit* PercentEdit;           // the percentage, "100"
    QCheckBox* RecutBox;        // "Re-cut sample"
    QCheckBox* DCCentreBox;     // "D.C. center"
    QPushButton* OKButton;
    QPushButton* CancelButton;

    // Set by the command: copies the wave view's pixel column under the play cursor back from the clean
    // view image, rows Margin to the view's height - Margin, so that no cursor line stands behind the
    // dialog. Run when the dialog is shown.
    std::function<void(int Margin)> RestoreCursorColumn;

    // A text of decimal digits only that fits a 32-bit integer.
    static bool IsWholeNumber(const QString& Text);

    void PercentEditChange(QObject* Sender);
    // Enter closes the dialog with the OK result while OK is enabled.
    void PercentEditKeyPress(QObject* Sender, QChar Key);

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
