#include "engine/ui/SampleRateDialog.h"

#include "engine/DocumentState.h"
#include "engine/ui/OkCancelFrame.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TConRateForm::TConRateForm(QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Sample rate"));

    GroupBox1 = new QGroupBox(QStringLiteral(" Select sample rate: "), this);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems({QStringLiteral("48000"), QStringLiteral("44100"), QStringLiteral("22050"),
                         QStringLiteral("11025")});
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QString());
    auto* List = new QVBoxLayout(GroupBox1);
    List->addWidget(ComboBox1);

    LayOutOkCancelFrame(*this, GroupBox1, OKButton, CancelButton);

    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] { CheckEntryIsNumeric(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { CheckEntryIsNumeric(); });
    CheckEntryIsNumeric();
}

quint32 TConRateForm::RateOfText(const QString& Text)
{
    if (Text.isEmpty() || !std::all_of(Text.begin(), Text.end(), [](QChar C) { return C >= u'0' && C <= u'9'; }))
        return 0;
    bool Fits = false;
    const quint32 Rate = Text.toUInt(&Fits);
    return Fits && Rate >= LowestRate && Rate <= HighestRate ? Rate : 0;
}

void TConRateForm::FormShow()
{
    for (int i = ComboBox1->count() - 1; i >= 0; --i)
        if (ComboBox1->itemText(i).toUInt() / 100 == SampleRate / 100) {
            ComboBox1->setCurrentIndex(i);
            break;
        }
    if (RestoreCursorColumn)
        RestoreCursorColumn(1);
    CheckEntryIsNumeric();
    OKButton->setFocus();
}

void TConRateForm::CheckEntryIsNumeric()
{
    OKButton->setEnabled(RateOfText(ComboBox1->currentText()) != 0);
}

void TConRateForm::showEvent(QShowEvent* Event)
{
    FormShow();
    QDialog::showEvent(Event);
}
