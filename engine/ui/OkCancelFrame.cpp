/*
 * Gives the single-setting dialogs one frame: the group above an OK and Cancel row wired to accept
 * and reject. The dialog is then sized to its contents and centred on its screen's available area.
 */
#include "engine/ui/OkCancelFrame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

void LayOutOkCancelFrame(QDialog& Dialog, QWidget* Group, QPushButton*& OKButton, QPushButton*& CancelButton)
{
    OKButton = new QPushButton(QStringLiteral("OK"), &Dialog);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), &Dialog);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(OKButton);
    Buttons->addWidget(CancelButton);
    auto* Layout = new QVBoxLayout(&Dialog);
    Layout->addWidget(Group);
    Layout->addLayout(Buttons);

    QObject::connect(OKButton, &QPushButton::clicked, &Dialog, &QDialog::accept);
    QObject::connect(CancelButton, &QPushButton::clicked, &Dialog, &QDialog::reject);

    // Sizing takes the group as it is now, so a group filled after this call can be cut off.
    Dialog.adjustSize();
    if (QScreen* Screen = Dialog.screen())
        Dialog.move(Screen->availableGeometry().center() - Dialog.rect().center());
}
