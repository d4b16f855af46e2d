/*
 * Builds the Normalise dialog: a percentage field, two ticked boxes, and OK and Cancel, centred on
 * its screen. Each edit of the field enables OK only for a whole number. An event filter on the
 * field turns Return and Enter into PercentEditKeyPress, which accepts only while OK is enabled.
 * Neither button is auto-default, so Enter presses nothing else.
 */
#include "engine/ui/NormaliseDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

TNormForm::TNormForm(QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Normalise"));
    // F1 asks for the help topic of the processing dialogs.
    setProperty("HelpContext", 35);

    PercentEdit = new QLineEdit(QStringLiteral("100"), this);
    RecutBox = new QCheckBox(QStringLiteral("Re-cut sample"), this);
    RecutBox->setChecked(true);
    DCCentreBox = new QCheckBox(QStringLiteral("D.C. center"), this);
    DCCentreBox->setChecked(true);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter belongs to PercentEditKeyPress alone.
    OKButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);

    auto* EditRow = new QHBoxLayout;
    EditRow->addWidget(new QLabel(QStringLiteral("Normalise to:"), this));
    EditRow->addWidget(PercentEdit);
    EditRow->addWidget(new QLabel(QStringLiteral("%"), this));
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(OKButton);
    Buttons->addWidget(CancelButton);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(EditRow);
    Layout->addWidget(RecutBox);
    Layout->addWidget(DCCentreBox);
    Layout->addLayout(Buttons);

    // textChanged also fires when the command fills PercentEdit, so OK already matches the preset
    // value when the dialog opens.
    connect(PercentEdit, &QLineEdit::textChanged, this, [this] { PercentEditChange(PercentEdit); });
    PercentEdit->installEventFilter(this);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    adjustSize();
    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

// toInt fails on empty text and on values beyond a 32-bit int, and the digit test rejects anything
// else toInt takes, such as a sign. "150" passes; "-5" and "99999999999" fail.
bool TNormForm::IsWholeNumber(const QString& Text)
{
    bool Fits = false;
    Text.toInt(&Fits);
    return Fits && std::all_of(Text.begin(), Text.end(), [](QChar C) { return C >= u'0' && C <= u'9'; });
}

void TNormForm::PercentEditChange(QObject* Sender)
{
    OKButton->setEnabled(IsWholeNumber(PercentEdit->text()));
}

void TNormForm::PercentEditKeyPress(QObject* Sender, QChar Key)
{
    if (Key == u'\r' && OKButton->isEnabled())
        done(QDialog::Accepted);
}

void TNormForm::showEvent(QShowEvent* Event)
{
    if (RestoreCursorColumn)
        RestoreCursorColumn(0);
    QDialog::showEvent(Event);
}

bool TNormForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == PercentEdit && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            PercentEditKeyPress(PercentEdit, u'\r');
            // The key is consumed even when OK is disabled, so Enter then does nothing and the
            // dialog stays open.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
