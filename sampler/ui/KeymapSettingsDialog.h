#pragma once
// The "Keymap settings" dialog: edits the main window's TKeymapSettings and refuses a mapping whose
// keys leave the MIDI range. One long-lived instance, created by the program body and reached through
// KeymapSettingsDialog; main thread only.
//
// A caller loads the record with SetKeymap, shows the dialog modally and, only when it closes with OK,
// takes the values back with GetKeymap. Showing recomputes MapBaseNote and MapNoteStep and counts the
// samples to map: the files of the Batch sample transfer dialog while that dialog is visible, else the
// segments inside the loop (the slice points strictly between the locators, plus one).

#include "sampler/KeymapRule.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

class TKeymapSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit TKeymapSettingsDialog(QWidget* Parent = nullptr);

    QLineEdit* NameEdit;        // bank or track name
    QLineEdit* NoteEdit;        // read-only, the note name of NoteSpin
    QSpinBox* NoteSpin;         // 1..12
    QLineEdit* OctaveEdit;      // read-only, OctaveSpin - 2
    QSpinBox* OctaveSpin;       // 0..10
    QLineEdit* IntervalEdit;    // read-only, IntervalSpin
    QSpinBox* IntervalSpin;     // 0..12
    QCheckBox* SmoothBox;       // "Smooth sample end points"
    QSlider* SmoothBar;         // 0..60
    QCheckBox* WhiteKeysBox;    // "Use white keys only from C"
    QCheckBox* ReverseBox;      // "Reverse notes in midi file"
    QCheckBox* BaseNoteBox;     // "Use base note only"
    QLabel* WarningLabel;       // shown while the mapping is refused
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* ResetButton;

    // The number of files in the Batch sample transfer dialog's list; read when this dialog is shown
    // while that dialog is visible. Installed by whoever owns the batch dialog; unset counts none.
    std::function<int()> BatchFileCount;

    // Context 0: Sampler Transfer dialog, segment saves and track saving; 1: Batch sample transfer.
    // The context decides which of the record's two smoothing flags the smoothing box edits.
    void SetKeymap(const TKeymapSettings& Keymap, int Context);
    // Fills Keymap from the controls; the smoothing flag of the other context keeps its value.
    void GetKeymap(TKeymapSettings& Keymap) const;

    // The warning "WARNING! -  Samples exceed available notes" is set to show (whether or not the
    // dialog itself is on screen): the last range check refused the mapping.
    bool MappingRefused() const;

    void FormShow();
    void FormClose();
    // Any of the three spins changed by the user.
    void UpDownClick();
    void ResetClick();
    void WhiteKeysClick();
    void BaseNoteClick();
    void SmoothClick();
    void SmoothBarChange();

    // Every way of closing (OK, Cancel, the title bar) runs FormClose first.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void ShowSpins();
    void RecomputeMapValues();
    void CheckRange();

    int FContext = 0;
    bool FSmoothChoice = true;   // the Sampler Transfer dialog's last smoothing choice
    int FSampleCount = 0;        // samples the mapping covers
    int FSavedNoteIndex = 1;     // note and interval spins kept while white keys only is ticked
    int FSavedInterval = 0;
};

extern TKeymapSettingsDialog* KeymapSettingsDialog;

// Derived from the dialog's note, octave and interval, read by the senders: the MIDI note of the base
// note and the interval between samples. Main thread.
extern quint8 MapBaseNote;
extern quint8 MapNoteStep;
