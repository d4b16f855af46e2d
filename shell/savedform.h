#pragma once
// Host of the save dialogs (wave files, sound banks, MIDI templates, track files).
// One long-lived instance, created by the program body and reached through SaveForm; owned by the
// program body, used on the main thread only.

#include <QDialog>

class TSaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveForm(QWidget* Parent = nullptr);
};

extern TSaveForm* SaveForm;
