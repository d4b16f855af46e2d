/*
 * Builds the Quantise dialog: a slider from 0 to 8 in steps of one between "High" and "Low", in
 * the shared OK and Cancel frame. Showing the dialog, and every slider move, restores the cursor
 * column with margin 1 and gives OK the focus.
 */
#include "engine/ui/QuantiseDialog.h"

#include "engine/ui/OkCancelFrame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

TBitForm::TBitForm(QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Quantise"));
    // F1 asks for the help topic of the processing dialogs.
    setProperty("HelpContext", 35);

    auto* Group = new QGroupBox(QStringLiteral("Quantise level:"), this);
    LevelBar = new QSlider(Qt::Horizontal, Group);
    LevelBar->setRange(0, 8);
    LevelBar->setPageStep(1);
    LevelBar->setTickPosition(QSlider::TicksBelow);
    LevelBar->setTickInterval(1);
    LevelBar->setValue(4);
    auto* Bar = new QHBoxLayout(Group);
    Bar->addWidget(new QLabel(QStringLiteral("High"), Group));
    Bar->addWidget(LevelBar);
    Bar->addWidget(new QLabel(QStringLiteral("Low"), Group));

    LayOutOkCancelFrame(*this, Group, OKButton, CancelButton);

    // Each change reruns FormShow, so focus returns to OK after every move of the slider.
    connect(LevelBar, &QSlider::valueChanged, this, [this] { FormShow(); });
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
