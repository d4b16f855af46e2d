/*
 * Builds the fixed-size "New Sample" dialog, with a rate box that can be edited, a channel box and
 * a disabled bits box, and returns the format chosen. ChooseNewSampleFormat creates the form, and
 * SetFormat selects the items for the format in force. Execute then runs the dialog modally,
 * repeating until the rate lies within LowestSampleRate..HighestSampleRate or the user cancels.
 * While the user types, RateComboChange resets text that is not a whole number and rewrites
 * numbers in plain form. The bits returned are always 16.
 */
#include "shell/NewSampleSource.h"

#include "engine/WavParser.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"
#include "shell/HostDialogRunner.h"

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace {

// Index into the rate list, used when the given rate has no item and after a rate is refused.
constexpr int DefaultRateItem = 2;  // "44100"

QComboBox* MakeCombo(QWidget* Parent, const QString& Caption, int Top, const QStringList& Items)
{
    auto* Label = new QLabel(Caption, Parent);
    Label->setGeometry(12, Top + 3, 56, 16);
    auto* Combo = new QComboBox(Parent);
    Combo->setGeometry(72, Top, 100, 21);
    Combo->addItems(Items);
    return Combo;
}

// A whole number as the rate box accepts it.
bool ReadRate(const QString& Text, int& Rate)
{
    // A negative number counts as not whole, so "-5" fails here, just like text that TryStrToInt
    // rejects.
    return plat::TryStrToInt(Text, Rate) && Rate >= 0;
}

}  // namespace

TNewSampleForm::TNewSampleForm(QWidget* Owner)
    : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("New Sample"));
    QFont FormFont(QStringLiteral("Tahoma"));
    FormFont.setPixelSize(11);
    setFont(FormFont);
    setFixedSize(200, 166);

    GroupBox1 = new QGroupBox(QStringLiteral("Sample Information"), this);
    GroupBox1->setGeometry(8, 8, 184, 112);
    RateCombo = MakeCombo(GroupBox1, QStringLiteral("Rate:"), 22,
                          {QStringLiteral("11025"), QStringLiteral("22050"), QStringLiteral("44100"),
                           QStringLiteral("48000")});
    RateCombo->setEditable(true);
    ChannelCombo = MakeCombo(GroupBox1, QStringLiteral("Channels:"), 52, {QStringLiteral("1"), QStringLiteral("2")});
    BitCombo = MakeCombo(GroupBox1, QStringLiteral("Bits:"), 82, {QStringLiteral("16")});
    BitCombo->setEnabled(false);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(20, 131, 75, 25);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(105, 131, 75, 25);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(RateCombo, &QComboBox::editTextChanged, this, [this] { RateComboChange(); });
}

void TNewSampleForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A show caused by the window system, such as a restore, leaves the bits box as it is; only a
    // show the program causes runs FormShow.
    if (!Event->spontaneous())
        FormShow();
}

void TNewSampleForm::FormShow()
{
    BitCombo->setCurrentIndex(BitCombo->findText(QStringLiteral("16")));
}

void TNewSampleForm::SetFormat(quint16, quint32 Rate, quint8 Channels)
{
    const int Item = RateCombo->findText(plat::IntToStr(Rate), Qt::MatchExactly);
    // An exact match only: Rate 32000 has no item, so item 2, "44100", is chosen.
    RateCombo->setCurrentIndex(Item >= 0 ? Item : DefaultRateItem);
    // Channels 1 selects item 0 ("1") and Channels 2 selects item 1 ("2").
    ChannelCombo->setCurrentIndex(int(Channels) - 1);
}

bool TNewSampleForm::Execute(quint16& Bits, quint32& Rate, quint8& Channels)
{
    // Each pass shows the dialog again, after a rate outside the document's range was refused.
    for (;;) {
        if (!RunHostDialog(*this))
            return false;
        int Typed = 0;
        const bool Whole = ReadRate(RateCombo->currentText(), Typed);
        // The box takes any whole number while it is typed in (the first digits of a valid rate are
        // below the lowest); OK refuses a rate the document cannot hold and shows the dialog again.
        if (Whole && (quint32(Typed) < LowestSampleRate || quint32(Typed) > HighestSampleRate)) {
            plat::MessageDlg(QStringLiteral("This sample rate is invalid!"), plat::mtError, plat::mbOK);
            RateCombo->setCurrentIndex(DefaultRateItem);
            // When item 2 is already current, setCurrentIndex leaves the typed text alone, so the
            // text is also set explicitly.
            RateCombo->setEditText(RateCombo->itemText(DefaultRateItem));
            continue;
        }
        Bits = 16;
        // Text that is not a whole number falls back to 44100.
        Rate = Whole ? quint32(Typed) : 44100;
        // Item 0 means 1 channel and item 1 means 2 channels.
        Channels = quint8(ChannelCombo->currentIndex() + 1);
        return true;
    }
}

void TNewSampleForm::RateComboChange()
{
    int Rate = 0;
    // Keeps the setEditText calls below from firing editTextChanged and running this method again.
    const QSignalBlocker Quiet(RateCombo);
    if (!ReadRate(RateCombo->currentText(), Rate)) {
        plat::MessageDlg(QStringLiteral("This sample rate is invalid!"), plat::mtError, plat::mbOK);
        RateCombo->setCurrentIndex(DefaultRateItem);
        RateCombo->setEditText(RateCombo->itemText(DefaultRateItem));
    } else {
        const QString Plain = plat::IntToStr(Rate);
        // Writing back only on a difference leaves the text untouched when it is already plain;
        // "044100", for example, becomes "44100".
        if (Plain != RateCombo->currentText())
            RateCombo->setEditText(Plain);
    }
}

bool ChooseNewSampleFormat(QWidget* Owner, quint16& Bits, quint32& Rate, quint8& Channels)
{
    TNewSampleForm Form(Owner);
    // Rate and Channels carry the current format in and, after OK, the chosen one out.
    Form.SetFormat(16, Rate, Channels);
    return Form.Execute(Bits, Rate, Channels);
}
