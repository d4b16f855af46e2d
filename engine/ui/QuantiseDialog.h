#pragma once
// The Quantise dialog: the quantise level, 0 (high) to 8 (low) on LevelBar.
//
// Main thread. The Quantise command creates it with the main window as owner, sets LevelBar and
// RestoreCursorColumn, shows it modally, reads LevelBar's position after OK and deletes it.

#include <QDialog>

#include <functional>

class QPushButton;
class QSlider;

class TBitForm : public QDialog {
    Q_OBJECT

public:
    explicit TBitForm(QWidget* Owner);

    QSlider* LevelBar;  // 0..8, position 4
    QPushButton* OKButton;
    QPushButton* CancelButton;

    // Set by the command: copies the wave view's pixel column under the play cursor back from the clean
    // view image, rows Margin to the view's height - Margin. Run when the dialog is shown and whenever
    // the level changes.
    std::function<void(int Margin)> RestoreCursorColumn;

    // Also runs on every change of LevelBar.
    void FormShow();

protected:
    void showEvent(QShowEvent* Event) override;
};
