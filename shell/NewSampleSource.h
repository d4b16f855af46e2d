#pragma once
// TNewSampleForm: the "New Sample" dialog, where the rate and channel count of a new recording are
// chosen (the bits are always 16). Main thread only. Created for one use, given the format in force
// with SetFormat, run with Execute and deleted; ChooseNewSampleFormat does all of it.

#include <QDialog>
#include <QtGlobal>

class QComboBox;
class QGroupBox;
class QPushButton;
class QShowEvent;

class TNewSampleForm : public QDialog {
    Q_OBJECT

public:
    explicit TNewSampleForm(QWidget* Owner);

    QGroupBox* GroupBox1;
    QComboBox* RateCombo;     // "11025" "22050" "44100" "48000", or a rate typed in
    QComboBox* ChannelCombo;  // "1" "2"
    QComboBox* BitCombo;      // "16", disabled
    QPushButton* OKButton;
    QPushButton* CancelButton;

    void FormShow();
    // Selects the rate item reading Rate ("44100" when there is none) and channel item Channels - 1.
    void SetFormat(quint16 Bits, quint32 Rate, quint8 Channels);
    // Shows the dialog modally (through RunHostDialog). After OK: Bits 16, Rate the number in the rate
    // box, Channels the channel item chosen, and true; after Cancel false, the arguments untouched.
    bool Execute(quint16& Bits, quint32& Rate, quint8& Channels);
    // Each change of the rate text: a text that is not a whole number is refused with a box and
    // "44100" comes back; a number is written back in its plain form.
    void RateComboChange();

protected:
    void showEvent(QShowEvent* Event) override;
};

// The recording dialog's Change: the new-sample dialog over Owner, set to the format given; true with
// the format chosen, false (arguments untouched) when cancelled.
bool ChooseNewSampleFormat(QWidget* Owner, quint16& Bits, quint32& Rate, quint8& Channels);
