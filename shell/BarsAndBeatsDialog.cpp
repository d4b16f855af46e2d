/*
 * Runs the bars and beats dialog and keeps its two numbers in file-level globals. Each change to
 * either edit parses both through EditChange, so TempoValid is true only while both parse as whole
 * numbers. Enter in an edit accepts only then, and Esc rejects. Every close passes through done,
 * which calls FormClose to apply valid numbers to the main window and then reports Accepted
 * whenever they were valid, even after Esc.
 */
#include "shell/BarsAndBeatsDialog.h"

#include "platform/threads/MainThread.h"
#include "platform/ui/KeyChars.h"
#include "shell/BarsAndBeatsFields.h"
#include "shell/MainWindow.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

qint32 TempoBars = 0;
qint32 TempoBeats = 0;
bool TempoValid = false;

TTpoForm::TTpoForm(TMainForm& Window, QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
    , FWindow(Window)
{
    setWindowTitle(QStringLiteral("Change bars and beats"));
    BarsEdit = new QLineEdit(this);
    BeatsEdit = new QLineEdit(this);
    auto* Layout = new QFormLayout(this);
    Layout->addRow(QStringLiteral("Bars:"), BarsEdit);
    Layout->addRow(QStringLiteral("Beats:"), BeatsEdit);

    for (QLineEdit* Edit : {BarsEdit, BeatsEdit}) {
        // Each lambda captures its own edit, so one handler serves both.
        connect(Edit, &QLineEdit::textChanged, this, [this, Edit] { EditChange(Edit); });
        connect(Edit, &QLineEdit::returnPressed, this, [this, Edit] { EditKeyPress(Edit, plat::EnterKey); });
    }

    // The size must be final before the rect is centred on the screen's available area.
    adjustSize();
    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TTpoForm::FormShow()
{
    // setText emits textChanged only when the text differs, so the explicit EditChange below still
    // recomputes the values when the text is unchanged.
    BarsEdit->setText(BarsText(FWindow));
    BeatsEdit->setText(BeatsText(FWindow));
    EditChange(BarsEdit);
}

void TTpoForm::EditChange(QObject*)
{
    bool BarsValid = false;
    bool BeatsValid = false;
    // A failed toInt gives 0 and clears its flag; with "4" and "x", TempoBars is 4, TempoBeats 0
    // and TempoValid false.
    TempoBars = BarsEdit->text().toInt(&BarsValid);
    TempoBeats = BeatsEdit->text().toInt(&BeatsValid);
    TempoValid = BarsValid && BeatsValid;
}

void TTpoForm::EditKeyPress(QObject*, QChar Key)
{
    // An invalid pair keeps the dialog open, with no message.
    if (Key == plat::EnterKey && TempoValid)
        accept();
}

void TTpoForm::FormKeyPress(QObject*, QChar Key)
{
    if (Key == plat::EscapeKey)
        reject();
}

void TTpoForm::FormClose()
{
    Q_ASSERT(plat::IsMainThread());
    if (TempoValid)
        SetBarsAndBeats(FWindow, TempoBars, TempoBeats);
}

void TTpoForm::done(int Result)
{
    FormClose();
    // Valid numbers have just been applied, so the result is Accepted even when Result was
    // Rejected.
    QDialog::done(TempoValid ? int(QDialog::Accepted) : Result);
}

void TTpoForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

// Esc goes through FormKeyPress and then reject and done. Keys other than Return, Enter and Esc
// get QDialog's usual handling.
void TTpoForm::keyPressEvent(QKeyEvent* Event)
{
    // Enter reaches the edits' handler through returnPressed; it must not close the dialog by itself.
    if (Event->key() == Qt::Key_Escape)
        FormKeyPress(this, plat::EscapeKey);
    else if (Event->key() != Qt::Key_Return && Event->key() != Qt::Key_Enter)
        QDialog::keyPressEvent(Event);
}
