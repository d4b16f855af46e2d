#pragma once
// The keymap settings: how a run of samples is spread over a sampler's keyboard. The main window holds
// one TKeymapSettings (loaded from and saved to its settings); the "Keymap settings" dialog TForm6, one
// long-lived instance created by the program body and reached through Form6, edits it. Main thread.

#include <QDialog>
#include <QString>
#include <QtGlobal>

struct TKeymapSettings {
    QString Name = QStringLiteral("Ostrel");  // bank or track name, at most 255 characters
    QString NoteName = QStringLiteral("C");   // base note as shown, at most 2 characters
    quint8 NoteIndex = 1;                     // 1..12, position of NoteName among the twelve names
    qint16 Octave = 2;                        // -2..8
    qint16 Interval = 0;                      // 0..12
    bool WhiteKeysOnly = false;
    bool BaseNoteOnly = false;
    bool ReverseNotes = false;
    bool SmoothEndPoints = true;  // sends from the Sampler Transfer dialog and segment saves
    bool SmoothBatch = false;     // the same for the batch transfer
    qint32 SmoothingLevel = 30;   // 0..60
};

class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* Parent = nullptr);
};

extern TForm6* Form6;

// Derived from the keymap settings, read by the senders: the MIDI note of the base note and the
// interval between samples.
extern quint8 MapBaseNote;
extern quint8 MapNoteStep;
