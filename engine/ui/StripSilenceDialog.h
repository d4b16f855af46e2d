#pragma once
// The Remove silence dialog: threshold, gap and what becomes of the points. Its OK starts the
// strip-silence run itself; StripSilenceDone is that run's completion.
//
// Main thread. The Strip Silence command creates the dialog with the main window as owner, sets the
// bars and the list, fills Steps with the main window's share of the run, shows it modally, reads the
// bars and the list back whatever the result, and deletes it. The run outlives the dialog: OK copies
// into the worker and its completion everything they need, so the dialog may be deleted at once.

#include "engine/ProcessThread.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QPushButton;
class QSlider;
class Silence;
class TFileAndMemoryStream;

// The main window's share of a strip-silence run; an empty step is skipped.
struct TStripSilenceSteps {
    // OK, before anything changes: keep the wave view's cursor and show the hourglass, keep the text of
    // status panel 1, disable the main window and set the busy flag.
    std::function<void()> Starting;
    // The completion, or OK when the run could not start: enable the main window, clear the busy flag,
    // give the wave view its kept cursor and status panel 1 its kept text.
    std::function<void()> Ending;
    // The completion, after the visible range and the locators were set to the whole sound: select
    // From..To, zoom factor 1.0, recompute the tempo, place the L and R buttons.
    std::function<void(qint32 From, qint32 To)> Finished;
    // The completion, when a slice scan is pending and the points are not to be kept: the Re-cut
    // command with the "R&andomise" item as its sender.
    std::function<void()> Recut;
    // The dialog's Help button: the help topic with this context number.
    std::function<void(int Context)> ShowHelp;
    // Read when the worker is made: the wave popup's "Add At Current Length" item and the Process
    // menu's "Smooth" item are checked.
    bool AddAtCurrentLengthChecked = false;
    bool SmoothChecked = false;
};

class TStripForm : public QDialog {
    Q_OBJECT

public:
    explicit TStripForm(QWidget* Owner);

    QSlider* thresh;        // "Threshold:" 1..5,000, position 1
    QSlider* gap;           // "Gap:" 10..15,000 frames, position 2,000
    QComboBox* PointsBox;   // "Points:" 0 set between the stripped samples, 1 keep old, 2 recut
    QPushButton* CancelButton;   // Cancel
    QPushButton* OKButton;   // OK
    QPushButton* CoolBtn1;  // Help

    TStripSilenceSteps Steps;

    void CoolBtn1Click(QObject* Sender);
    // OK: unless the user declines or there is nothing to do, fixes the edit range, makes a "CVRND"
    // scratch store when undo is off, shows the progress window and starts the Silence worker as
    // DocWindow->CurrentThread; the worker has the Undo item reset and the undo snapshot taken only
    // once it has found silence. The dialog then closes with the OK result either way.
    void OKButtonClick(QObject* Sender);
};

// The Silence worker's completion, on the main thread: frees the progress window and Scratch (the
// "CVRND" store of a run without undo; null with undo); once the worker took the snapshot, enables Undo
// only when undo is on and its data was taken. Silence removed: shows the whole shortened sound, marks
// the document modified and repaints, or re-cuts when the run asked for a new slice scan. No silence
// found, a stop, or a failure before the undo copy: nothing changed, so only the window is given back.
// A failure after the undo copy: shows the whole sound, marked modified.
void StripSilenceDone(const TStripSilenceSteps& Steps, TFileAndMemoryStream* Scratch, const Silence& Worker);
