/*
 * Each showing fills PercentEdit with the slider's current percentage. Every text change
 * recomputes SensitivityValue and SensitivityValid from the edit. Enter with a valid value turns
 * the percentage back into a slider position and accepts; Esc rejects and changes nothing. The
 * dialog's own key handler stops Return and Enter from closing it, so only the edit's handler acts
 * on them.
 */
#include "shell/SensitivityDialog.h"

#include "engine/DocumentState.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/KeyChars.h"
#include "shell/MainWindow.h"
#include "shell/SensitivitySlider.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

qint32 SensitivityValue = 0;
bool SensitivityValid = false;

TSForm::TSForm(TMainForm& Window, QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
    , FWindow(Window)
{
    setWindowTitle(QStringLiteral("Sensitivity"));
    PercentEdit = new QLineEdit(this);
    PercentEdit->setMaxLength(3);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(PercentEdit);

    connect(PercentEdit, &QLineEdit::textChanged, this, [this] { PercentEditChange(PercentEdit); });
    connect(PercentEdit, &QLineEdit::returnPressed, this, [this] { PercentEditKeyPress(PercentEdit, plat::EnterKey); });

    adjustSize();
    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TSForm::FormShow()
{
    // The percentage counts down from the threshold: a threshold of 0 shows 100, and one of
    // SensitivityMaximum shows 0.
    const double Percent = double(SensitivityMaximum - SensitivityThreshold) / SensitivityMaximum * 100;
    PercentEdit->setText(QString::number(qint64(std::nearbyint(Percent))));
    // setText emits no change when the text is the same, so the flags are recomputed here as well.
    PercentEditChange(PercentEdit);
}

void TSForm::PercentEditChange(QObject*)
{
    bool IsNumber = false;
    SensitivityValue = PercentEdit->text().toInt(&IsNumber);
    // The unsigned cast turns a negative value into a huge one, so one comparison keeps the range
    // to 0..100.
    SensitivityValid = IsNumber && quint32(SensitivityValue) <= 100;
}

void TSForm::PercentEditKeyPress(QObject*, QChar Key)
{
    Q_ASSERT(plat::IsMainThread());
    if (Key != plat::EnterKey || !SensitivityValid)
        return;
    // For example, 50 gives 32767.5, which nearbyint rounds to 32768 under the default rounding to
    // even.
    const double Position = double(SensitivityValue) / 100 * SensitivityMaximum;
    SetSensitivityPosition(FWindow, int(std::nearbyint(Position)));
    accept();
}

void TSForm::FormKeyPress(QObject*, QChar Key)
{
    if (Key == plat::EscapeKey)
        reject();
}

void TSForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TSForm::keyPressEvent(QKeyEvent* Event)
{
    // Enter reaches the edit's handler through returnPressed; it must not close the dialog by itself.
    if (Event->key() == Qt::Key_Escape)
        FormKeyPress(this, plat::EscapeKey);
    else if (Event->key() != Qt::Key_Return && Event->key() != Qt::Key_Enter)
        QDialog::keyPressEvent(Event);
}
