/*
 * Builds the name prompt: a labelled line edit above OK and Cancel, where OK accepts the dialog
 * and Cancel rejects it. Each time the dialog is shown, OK becomes the default button again and
 * the edit takes focus, so the user can type at once and Enter accepts.
 */
#include "platform/ui/NamePrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPreNameF::TPreNameF(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("PreNameF"));
    setWindowTitle(QStringLiteral("Name Profile:"));

    NameEdit = new QLineEdit;
    OKButton = new QPushButton(QStringLiteral("OK"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* NameRow = new QHBoxLayout;
    NameRow->addWidget(new QLabel(QStringLiteral("Name:")));
    NameRow->addWidget(NameEdit);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OKButton);
    Buttons->addWidget(CancelButton);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(NameRow);
    Layout->addLayout(Buttons);
}

void TPreNameF::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Done again on every show, not only in the constructor, so each run of the dialog starts the
    // same way.
    OKButton->setDefault(true);
    NameEdit->setFocus();
}
