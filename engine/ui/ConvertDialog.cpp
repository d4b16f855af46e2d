#include "engine/ui/ConvertDialog.h"

#include "engine/DocumentState.h"
#include "engine/ui/OkCancelFrame.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

TConvertForm::TConvertForm(QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Convert"));

    GroupBox1 = new QGroupBox(QStringLiteral("Select channel:"), this);
    ComboBox1 = new QComboBox(GroupBox1);
    auto* List = new QVBoxLayout(GroupBox1);
    List->addWidget(ComboBox1);

    LayOutOkCancelFrame(*this, GroupBox1, OKButton, CancelButton);
}

void TConvertForm::FormShow()
{
    if (!ListPrepared) {
        ComboBox1->clear();
        if (ChannelCount == 1) {
            setWindowTitle(QStringLiteral("Convert to stereo"));
            ComboBox1->addItem(QStringLiteral("Mono to stereo"));
            ComboBox1->setCurrentIndex(0);
        } else {
            setWindowTitle(QStringLiteral("Convert to mono"));
            ComboBox1->addItems({QStringLiteral("Use Left Channel"), QStringLiteral("Use Right Channel"),
                                 QStringLiteral("Mix Channels")});
            ComboBox1->setCurrentIndex(ChannelChoice);
        }
    }
    if (RestoreCursorColumn)
        RestoreCursorColumn(1);
    OKButton->setFocus();
}

void TConvertForm::showEvent(QShowEvent* Event)
{
    FormShow();
    QDialog::showEvent(Event);
}
