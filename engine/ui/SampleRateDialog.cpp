/*
 * Builds the sample-rate dialog and keeps its OK button enabled only while the combo box text
 * names an accepted rate. Showing the dialog preselects the item matching the document's rate,
 * restores the cursor column and moves focus to OK.
 */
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

    RateGroup = new QGroupBox(QStringLiteral(" Select sample rate: "), this);
    RateBox = new QComboBox(RateGroup);
    RateBox->setEditable(true);
    RateBox->setInsertPolicy(QComboBox::NoInsert);
    RateBox->addItems({QStringLiteral("48000"), QStringLiteral("44100"), QStringLiteral("22050"),
                         QStringLiteral("11025")});
    // With no item selected and the edit text cleared, the box starts empty and OK starts disabled
    // until FormShow finds a matching item.
    RateBox->setCurrentIndex(-1);
    RateBox->setEditText(QString());
    auto* List = new QVBoxLayout(RateGroup);
    List->addWidget(RateBox);

    LayOutOkCancelFrame(*this, RateGroup, OKButton, CancelButton);

    connect(RateBox, &QComboBox::editTextChanged, this, [this] { CheckEntryIsNumeric(); });
    connect(RateBox, &QComboBox::currentIndexChanged, this, [this] { CheckEntryIsNumeric(); });
    CheckEntryIsNumeric();
}

quint32 TConRateForm::RateOfText(const QString& Text)
{
    // Any character other than 0-9, a sign or a space included, gives 0 even where toUInt alone
    // would accept the text.
    if (Text.isEmpty() || !std::all_of(Text.begin(), Text.end(), [](QChar C) { return C >= u'0' && C <= u'9'; }))
        return 0;
    // Fits is false when the digits overflow quint32, and that also gives 0.
    bool Fits = false;
    const quint32 Rate = Text.toUInt(&Fits);
    return Fits && Rate >= LowestRate && Rate <= HighestRate ? Rate : 0;
}

void TConRateForm::FormShow()
{
    // Items are compared in hundreds of hertz: a document at 44123 Hz gives 441, which matches
    // "44100". When no item matches, the box keeps whatever text it had.
    for (int i = RateBox->count() - 1; i >= 0; --i)
        if (RateBox->itemText(i).toUInt() / 100 == SampleRate / 100) {
            RateBox->setCurrentIndex(i);
            break;
        }
    if (RestoreCursorColumn)
        RestoreCursorColumn(1);
    CheckEntryIsNumeric();
    OKButton->setFocus();
}

void TConRateForm::CheckEntryIsNumeric()
{
    OKButton->setEnabled(RateOfText(RateBox->currentText()) != 0);
}

void TConRateForm::showEvent(QShowEvent* Event)
{
    FormShow();
    QDialog::showEvent(Event);
}
