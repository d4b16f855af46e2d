#include "shell/BarsAndBeatsDialog.h"

#include "platform/threads/MainThread.h"
#include "shell/ProcessCommandParts.h"
#include "shell/MainWindow.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

qint32 TempoBars = 0;
qint32 TempoBeats = 0;
bool TempoValid = false;

namespace {

constexpr QChar EnterKey = QChar(13);
constexpr QChar EscapeKey = QChar(27);

}  // namespace

TTpoForm::TTpoForm(TMainForm& Window, QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
    , FWindow(Window)
{
    setWindowTitle(QStringLiteral("Change bars and beats"));
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    auto* Layout = new QFormLayout(this);
    Layout->addRow(QStringLiteral("Bars:"), Edit1);
    Layout->addRow(QStringLiteral("Beats:"), Edit2);

    for (QLineEdit* Edit : {Edit1, Edit2}) {
        connect(Edit, &QLineEdit::textChanged, this, [this, Edit] { Edit1Change(Edit); });
        connect(Edit, &QLineEdit::returnPressed, this, [this, Edit] { Edit1KeyPress(Edit, EnterKey); });
    }

    adjustSize();
    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TTpoForm::FormShow()
{
    Edit1->setText(BarsText(FWindow));
    Edit2->setText(BeatsText(FWindow));
    Edit1Change(Edit1);
}

void TTpoForm::Edit1Change(QObject*)
{
    bool BarsValid = false;
    bool BeatsValid = false;
    TempoBars = Edit1->text().toInt(&BarsValid);
    TempoBeats = Edit2->text().toInt(&BeatsValid);
    TempoValid = BarsValid && BeatsValid;
}

void TTpoForm::Edit1KeyPress(QObject*, QChar Key)
{
    if (Key == EnterKey && TempoValid)
        accept();
}

void TTpoForm::FormKeyPress(QObject*, QChar Key)
{
    if (Key == EscapeKey)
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
    QDialog::done(TempoValid ? int(QDialog::Accepted) : Result);
}

void TTpoForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TTpoForm::keyPressEvent(QKeyEvent* Event)
{
    // Enter reaches the edits' handler through returnPressed; it must not close the dialog by itself.
    if (Event->key() == Qt::Key_Escape)
        FormKeyPress(this, EscapeKey);
    else if (Event->key() != Qt::Key_Return && Event->key() != Qt::Key_Enter)
        QDialog::keyPressEvent(Event);
}
