#pragma once
// The sample-rate dialog: a rate picked from RateBox or typed into it.
//
// Main thread. Adjust Sample Rate creates it with the main window as owner, sets RestoreCursorColumn,
// shows it modally, and after OK takes RateOfText(RateBox->currentText()) as the new rate; then it
// deletes it. OK is enabled only while the text is a rate in LowestRate..HighestRate, so the rate read
// after OK is never 0.

#include "engine/WavParser.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;

class TConRateForm : public QDialog {
    Q_OBJECT

public:
    explicit TConRateForm(QWidget* Owner);

    // The rates a sound may have: those the sound file reader accepts.
    static constexpr quint32 LowestRate = LowestSampleRate;
    static constexpr quint32 HighestRate = HighestSampleRate;

    QGroupBox* RateGroup;  // " Select sample rate: "
    QComboBox* RateBox;  // editable: "48000", "44100", "22050", "11025"; nothing selected as built
    QPushButton* OKButton;
    QPushButton* CancelButton;

    // Set by the command: copies the wave view's pixel column under the play cursor back from the clean
    // view image, rows Margin to the view's height - Margin. Run when the dialog is shown.
    std::function<void(int Margin)> RestoreCursorColumn;

    // The rate Text names: decimal digits only, within LowestRate..HighestRate; 0 for anything else.
    static quint32 RateOfText(const QString& Text);

    // Selects the item of the document's rate (compared in hundreds of hertz), restores the cursor
    // column, checks the entry and focuses OK.
    void FormShow();
    // OK enabled only while RateBox's text is a rate. Runs on every change of the list.
    void CheckEntryIsNumeric();

protected:
    void showEvent(QShowEvent* Event) override;
};
