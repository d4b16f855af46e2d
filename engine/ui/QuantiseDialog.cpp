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

    LayOutOkCancelFrame(*this, Group, OKButton, CancelButton);

    connect(TrackBar1, &QSlider::valueChanged, this, [this] { FormShow(); });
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
