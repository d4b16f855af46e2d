/*
 * Builds the Quantise dialog: a slider of levels 0 to 8 starting at 4, between "High" and "Low"
 * labels, with OK and Cancel, centred on its screen. Showing the dialog, and every move of the
 * slider, restores the cursor column and gives focus back to OK.
 */
#include "engine/ui/bit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

TBitForm::TBitForm(QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Quantise"));

    auto* Group = new QGroupBox(QStringLiteral("Quantise level:"), this);
    TrackBar1 = new QSlider(Qt::Horizontal, Group);
    TrackBar1->setRange(0, 8);
    TrackBar1->setPageStep(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    TrackBar1->setValue(4);
    auto* Bar = new QHBoxLayout(Group);
    Bar->addWidget(new QLabel(QStringLiteral("High"), Group));
    Bar->addWidget(TrackBar1);
    Bar->addWidget(new QLabel(QStringLiteral("Low"), Group));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(OKButton);
    Buttons->addWidget(CancelButton);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Group);
    Layout->addLayout(Buttons);

    // FormShow runs on every value change, by mouse or keyboard, so the cursor column is redrawn
    // and focus returns to OK after each move.
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { FormShow(); });
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    adjustSize();
    // Centring uses the size set by adjustSize. When the dialog has no screen, it keeps its
    // default position.
    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TBitForm::FormShow()
{
    if (RestoreCursorColumn)
        RestoreCursorColumn(1);
    OKButton->setFocus();
}

void TBitForm::showEvent(QShowEvent* Event)
{
    FormShow();
    QDialog::showEvent(Event);
}
