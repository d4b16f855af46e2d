#pragma once
// The progress window of one long operation: the operation's message, a gauge 0..100 and Cancel.
//
// Main thread only. A command creates one with the main window as owner (the CD extractor with itself),
// keeps it in DocWindow->ProgressForm, calls SetOperation, shows it (not modally) and starts the worker;
// the operation's completion handler frees it (delete, or deleteLater). Creating it resets
// ProcessProgress; the worker reports through ProcessProgress (engine/ProgressState.h) and never
// touches this window, which polls the record with a timer.

#include <QWidget>

#include <functional>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;

namespace plat {
class TThread;
}

class TProcessForm : public QWidget {
    Q_OBJECT

public:
    explicit TProcessForm(QWidget* Owner);

    QLabel* CoolLabel1;
    QProgressBar* Gauge;
    QPushButton* epEfButton12;

    // Records Index in ProcessProgress and shows its message; "Undoing..." and "Saving..." hide Cancel;
    // an index past the table keeps the label's text. Called before the window is shown.
    void SetOperation(quint8 Index);
    void SetMessageText(const QString& Text);
    // The operation index in force (a worker may have switched it).
    quint8 Operation() const;

    // Cancel: what it does depends on the operation index in force, unless OnCancel is set. Also run
    // by Esc and by closing the window.
    void CoolBtn1Click(QObject* Sender);
    void FormKeyPress(QObject* Sender, QChar Key);

    // When set, Cancel runs this in place of the operation's own action (the command that shows the
    // window handles its Cancel itself).
    std::function<void()> OnCancel;

protected:
    // Shown over the main window, it asks the window manager for the keyboard: the user who started
    // the command from the keyboard cancels it with Esc, with no click on this window first.
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    // Closing the window is Cancel; the window stays until the operation's completion releases it.
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormCreate();
    // Places the message, the gauge and Cancel, and sizes the window, from their fonts.
    void LayOut();
    // Timer: takes the record's gauge position, and an operation a worker switched to, onto the window.
    void ShowProgress();
    void ShowOperation(quint8 Index);
    void StopWorker(plat::TThread* Worker);
    void HoldAndAsk(const QString& Warning);

    QTimer* FPollTimer;
    quint8 FShownOperation = 0;
};
