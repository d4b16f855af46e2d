#pragma once
// The "Sampler profile manager" dialog: stores how each sampler is reached.
// One long-lived instance, created by the program body and reached through GeneralProfileManagerForm; owned by the
// program body, used on the main thread only.

#include <QDialog>
#include <QtGlobal>

class TGeneralProfileManagerForm : public QDialog {
    Q_OBJECT
public:
    explicit TGeneralProfileManagerForm(QWidget* Parent = nullptr);
};

extern TGeneralProfileManagerForm* GeneralProfileManagerForm;

extern qint32 DidValue;  // the last MIDI output index chosen for a SCSI sampler (setting "Did")
